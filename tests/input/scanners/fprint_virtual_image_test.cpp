// The libfprint layer against libfprint's virtual_image driver, which reads images from a
// Unix socket named by FP_VIRTUAL_IMAGE: two native int32 values (width, height), then the
// grey bytes row by row. Skips where libfprint or the driver is missing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/scanners/virtual_image_feed.h"
#include "lorix/parts/fprint_backend.h"
#include "lorix/parts/uareu_scanner.h"

namespace lorix {
namespace {

using testing::ridgePattern;
using testing::sendImage;

// Runs CUareUScanner on the real libfprint backend and feeds it pictures through the driver's
// socket. The fixture points the driver at a socket path of its own and skips unless the first
// listed device is the virtual one. Delivered images reach keepImage, which copies them into
// Delivered, while the test polls the counter there and then compares the pixels under the mutex.
struct Delivered {
    std::mutex mutex;
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    std::atomic<int> count{0};
};

// Keeps just the latest image. The counter rises last and under the mutex, so a test that sees it
// and then takes the lock finds the size and pixels complete.
int32_t keepImage(const UareUImage& image, void* userData) {
    auto& delivered = *static_cast<Delivered*>(userData);
    std::lock_guard lock(delivered.mutex);
    delivered.width = image.width;
    delivered.height = image.height;
    delivered.pixels.clear();
    for (int y = 0; y < image.height; ++y)
        delivered.pixels.insert(delivered.pixels.end(), image.rows[y], image.rows[y] + image.width);
    ++delivered.count;
    return 0;
}

class FprintVirtualImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time off each other's socket.
        socketPath = "/tmp/lorix-vi-" + std::to_string(getpid()) + ".sock";
        // Set before the library is loaded and the devices are listed, so that the driver can find
        // the path.
        setenv("FP_VIRTUAL_IMAGE", socketPath.c_str(), 1);
        if (scanner.loadUareULibrary() != 1) GTEST_SKIP() << "libfprint 2 cannot be loaded here";
        int32_t count = 0;
        // A null array asks just for the number of devices.
        if (scanner.listUareUDevices(nullptr, count) != 1 || count < 1)
            GTEST_SKIP() << "libfprint lists no device that can capture (virtual_image missing?)";
        UareUDevice first;
        count = 1;
        ASSERT_EQ(scanner.listUareUDevices(&first, count), 1);
        // A real reader could be listed first, and the tests would then wait for a finger.
        if (first.driver != "virtual_image") GTEST_SKIP() << "the first device is " << first.driver;
        device = first;
    }
    void TearDown() override {
        // Also runs after a skipped SetUp, when no capture was started.
        scanner.stopUareUCapture();
        unlink(socketPath.c_str());
    }
    bool waitFor(int images) {
        // At most 500 waits of 10 ms, about five seconds.
        for (int i = 0; i < 500 && delivered.count.load() < images; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return delivered.count.load() >= images;
    }

    std::string socketPath;
    // Declared before the scanner and so destroyed after it, since the callback writes here.
    Delivered delivered;
    CUareUScanner scanner{makeFprintBackend()};
    UareUDevice device;
};

TEST_F(FprintVirtualImageTest, DeliversTheSentImageUnchangedAndKeepsWaitingAfterAPoorOne) {
    ASSERT_EQ(scanner.startUareUCapture(device.id, keepImage, &delivered, 0), 1);
    // A flat image has no minutiae: libfprint rejects it and the capture waits for the next.
    ASSERT_TRUE(sendImage(socketPath, 64, 64, std::vector<uint8_t>(64 * 64, 200)));
    const std::vector<uint8_t> pattern = ridgePattern(200, 240);
    ASSERT_TRUE(sendImage(socketPath, 200, 240, pattern));
    ASSERT_TRUE(waitFor(1));
    std::lock_guard lock(delivered.mutex);
    // A count of 1 with the size of the second picture shows that the flat one was not delivered.
    EXPECT_EQ(delivered.count.load(), 1);
    EXPECT_EQ(delivered.width, 200);
    EXPECT_EQ(delivered.height, 240);
    EXPECT_TRUE(delivered.pixels == pattern) << "grey values or row order changed";
}

TEST_F(FprintVirtualImageTest, StopReturnsPromptlyWithoutAFinger) {
    ASSERT_EQ(scanner.startUareUCapture(device.id, keepImage, &delivered, 0), 1);
    // Gives the capture time to start waiting, so that the stop has to interrupt it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    scanner.stopUareUCapture();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(scanner.capturing(device.id));
    // The device opens again after the stop.
    EXPECT_EQ(scanner.startUareUCapture(device.id, keepImage, &delivered, 0), 1);
}

TEST(FprintLibraryLoading, AMissingLibraryLeavesTheScannerUnavailable) {
    // A name that cannot be resolved makes loading fail even where libfprint is installed, so this
    // test needs neither the fixture nor a skip.
    CUareUScanner scanner{makeFprintBackend("liblorix-no-such-library.so.9")};
    EXPECT_EQ(scanner.loadUareULibrary(), 0);
    int32_t count = 0;
    EXPECT_EQ(scanner.listUareUDevices(nullptr, count), 0);
    // The count of -1 tells a failure from a listing with no devices.
    EXPECT_EQ(count, -1);
}

}  // namespace
}  // namespace lorix
