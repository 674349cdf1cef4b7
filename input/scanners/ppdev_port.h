// The parallel port through Linux ppdev: /dev/parportN, claimed for this process.
#pragma once

#include <memory>
#include <string>

#include "lorix/parts/parallel_port.h"

namespace lorix {

// The /dev/parportN whose base address, as the kernel lists it in
// PROC/sys/dev/parport/parportN/base-addr, equals base; empty when none does.
std::string findParportDevice(uint16_t base, const std::string& procRoot = "/proc",
                              const std::string& devRoot = "/dev");

// Opens and claims the device; null with the error number in *error on failure.
std::unique_ptr<ParallelPort> openPpdevPort(const std::string& device, int* error);

}  // namespace lorix
