// Access to the three registers of a PC parallel port at a base address B: data (B),
// status (B + 1) and control (B + 2). Values are the raw register bytes.
//
// Three implementations: Linux ppdev (/dev/parportN, no root needed for members of the
// device's group, usually lp), direct port I/O after ioperm on x86 (needs CAP_SYS_RAWIO), and
// a simulated scanner for tests and demonstrations, chosen by LORIX_SIMULATED_SCANNER=DIR.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lorix {

inline constexpr uint16_t kPortBase278 = 0x278;       // 632
inline constexpr uint16_t kPortBase378 = 0x378;       // 888
inline constexpr uint8_t kControlReverseData = 0x20;  // control bit 5: the data lines read

enum class PortRegister : uint8_t { Data = 0, Status = 1, Control = 2 };

class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    virtual uint8_t read(PortRegister reg) = 0;
    virtual void write(PortRegister reg, uint8_t value) = 0;
};

// The environment variable that selects the simulated scanner, and its image folder.
inline constexpr const char* kSimulatedScannerVariable = "LORIX_SIMULATED_SCANNER";

// Opens the port at base for this process: the simulated scanner when the variable is set,
// otherwise ppdev, otherwise ioperm. Null on failure, with errno-style code in *error.
std::unique_ptr<ParallelPort> openParallelPort(uint16_t base, int* error = nullptr);

// 0 when the process can afterwards read and write the scanner's port registers at 278h or
// 378h (or the simulated scanner is chosen); an error number otherwise. The directory is the
// start-up directory (length > 0: its first length characters); Linux needs no driver file.
int32_t bringUpPortDriver(const std::string& directory, int length = 0);

}  // namespace lorix
