#include "input/scanners/ioperm_port.h"

#include <cerrno>

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/io.h>)
#include <sys/io.h>
#define LORIX_HAVE_IOPERM 1
#endif

namespace lorix {

#ifdef LORIX_HAVE_IOPERM

namespace {

class IopermPort final : public ParallelPort {
public:
    explicit IopermPort(uint16_t base) : base_(base) {}
    ~IopermPort() override { ::ioperm(base_, 3, 0); }

    uint8_t read(PortRegister reg) override { return ::inb(uint16_t(base_ + uint16_t(reg))); }
    void write(PortRegister reg, uint8_t value) override { ::outb(value, uint16_t(base_ + uint16_t(reg))); }

private:
    uint16_t base_;
};

}  // namespace

std::unique_ptr<ParallelPort> openIopermPort(uint16_t base, int* error) {
    if (::ioperm(base, 3, 1) != 0) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::make_unique<IopermPort>(base);
}

#else

std::unique_ptr<ParallelPort> openIopermPort(uint16_t, int* error) {
    if (error) *error = ENOSYS;
    return nullptr;
}

#endif

}  // namespace lorix
