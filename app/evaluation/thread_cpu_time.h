// The CPU time of the calling thread: evaluation figures measured so do not depend on how busy
// the machine is.
#pragma once

namespace lorix {

// In seconds, from an arbitrary start; only differences mean anything.
double threadCpuSeconds();

}  // namespace lorix
