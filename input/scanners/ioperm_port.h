// The parallel port by direct port input and output after ioperm (x86 only, needs the
// CAP_SYS_RAWIO capability): the fallback when no ppdev device serves the base address.
#pragma once

#include <memory>

#include "lorix/parts/parallel_port.h"

namespace lorix {

std::unique_ptr<ParallelPort> openIopermPort(uint16_t base, int* error);

}  // namespace lorix
