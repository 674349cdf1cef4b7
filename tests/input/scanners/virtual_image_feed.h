// Feeding libfprint's virtual_image driver from a test: it listens on the Unix socket named by
// FP_VIRTUAL_IMAGE once the device is open and reads two native int32 values (width, height),
// then the grey bytes row by row.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace lorix::testing {

// A striped pattern with breaks in its stripes: libfprint's own minutiae check accepts it.
inline std::vector<uint8_t> ridgePattern(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int ridgeIndex = (x + (y / 25) * 3) / 5;
            const bool ridge = ridgeIndex % 2 == 0;
            const bool gap = (y / 12 + ridgeIndex) % 7 == 0;
            pixels[size_t(y) * size_t(width) + size_t(x)] = ridge && !gap ? 30 : 220;
        }
    return pixels;
}

// Connects to the driver's socket (it listens once the device is open) and sends one image.
inline bool sendImage(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            const int32_t size[2] = {width, height};
            bool ok = write(fd, size, sizeof(size)) == ssize_t(sizeof(size));
            size_t sent = 0;
            while (ok && sent < pixels.size()) {
                const ssize_t n = write(fd, pixels.data() + sent, pixels.size() - sent);
                ok = n > 0;
                sent += ok ? size_t(n) : 0;
            }
            // The driver reads the image before the connection may close.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            close(fd);
            return ok;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace lorix::testing
