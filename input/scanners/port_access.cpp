// Choosing how this process reaches the scanner's port, and the start-up check that it can.
#include <cerrno>
#include <cstdlib>

#include "input/scanners/ioperm_port.h"
#include "input/scanners/ppdev_port.h"
#include "input/scanners/simulated_port.h"
#include "lorix/parts/parallel_port.h"

namespace lorix {

std::unique_ptr<ParallelPort> openParallelPort(uint16_t base, int* error) {
    if (const char* dir = std::getenv(kSimulatedScannerVariable); dir && *dir) return makeSimulatedScanner(dir);
    int ppdevError = 0;
    std::string device = findParportDevice(base);
    if (!device.empty()) {
        if (auto port = openPpdevPort(device, &ppdevError)) return port;
    }
    int iopermError = 0;
    if (auto port = openIopermPort(base, &iopermError)) return port;
    // The ppdev failure says more (a permission on /dev/parportN) than ioperm's.
    if (error) *error = !device.empty() ? ppdevError : iopermError == ENOSYS ? ENODEV : iopermError;
    return nullptr;
}

int32_t bringUpPortDriver(const std::string& directory, int length) {
    // Linux needs no driver file: the directory is kept for the caller's contract only.
    std::string startupDirectory = length > 0 ? directory.substr(0, size_t(length)) : directory;
    (void)startupDirectory;
    int error = 0;
    for (uint16_t base : {kPortBase278, kPortBase378}) {
        int thisError = 0;
        if (openParallelPort(base, &thisError)) return 0;
        if (error == 0) error = thisError;
    }
    return error != 0 ? error : ENODEV;
}

}  // namespace lorix
