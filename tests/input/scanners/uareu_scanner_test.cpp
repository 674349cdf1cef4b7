/*
 * Tests CUareUScanner against the fake library, with no reader attached. A test loads the library,
 * starts a capture and pushes outcomes; the scanner's capture threads take them and hand images to
 * recordImage, which copies them into Received. The test waits for the image count or for a state
 * of the fake, then checks results and call counters. Listing and starting need a loaded library,
 * so nearly all tests load it first. Many stop the capture before checking, so that its thread no
 * longer changes what they read.
 */
#include "lorix/parts/uareu_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "input/scanners/fake_capture_backend.h"

namespace lorix {
namespace {

using testing::FakeCaptureBackend;
using testing::FakeLibrary;

// What the image callback saw, copied while the rows were valid.
struct Received {
    std::mutex mutex;
    std::vector<UareUImage> headers;
    std::vector<std::vector<uint8_t>> pixels;  // top row first
    std::atomic<int> count{0};
};

// Runs on a capture thread. The count rises after both vectors have grown, so once a test sees n
// images their entries are there. The rows of a stored header must not be followed later; pixels
// holds the copy.
int32_t recordImage(const UareUImage& image, void* userData) {
    auto& received = *static_cast<Received*>(userData);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < image.height; ++y) pixels.insert(pixels.end(), image.rows[y], image.rows[y] + image.width);
    std::lock_guard lock(received.mutex);
    received.headers.push_back(image);
    received.pixels.push_back(std::move(pixels));
    ++received.count;
    return 0;
}

class CUareUScannerTest : public ::testing::Test {
protected:
    // received outlives the scanner, whose capture threads write to it.
    Received received;
    // Shared with the backend, so a test can script the library and read its counters while the
    // scanner owns the backend.
    std::shared_ptr<FakeLibrary> lib = std::make_shared<FakeLibrary>();
    CUareUScanner scanner{std::make_unique<FakeCaptureBackend>(lib)};

    bool waitForImages(int n) {
        // Gives up after about five seconds, so a missing image fails the test instead of hanging
        // it.
        for (int i = 0; i < 500 && received.count.load() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return received.count.load() >= n;
    }
    bool waitForWaitingCapture() {
        // A true result means that a capture thread is really blocked inside the fake, not merely
        // started.
        return lib->waitUntil([&] { return lib->waitingCaptures > 0; });
    }
};

TEST(UareUScaling, FullScaleStretchesToWhiteAndWrapsInEightBits) {
    struct Case {
        int32_t fullScale;
        uint8_t in, out;
    };
    // The result is value * 255 / fullScale, with the fraction dropped and just the low 8 bits
    // kept. With 127, 64 gives 128.5 and so 128, while 200 gives 401 and 401 - 256 = 145. A scale
    // of zero or less leaves the value alone.
    const Case cases[] = {
        {255, 0, 0},   {255, 200, 200}, {255, 255, 255},                  // unchanged
        {127, 0, 0},   {127, 1, 2},     {127, 63, 126},  {127, 64, 128},  // x 2.0078
        {127, 128, 1}, {127, 200, 145},                                   // 257, 401 cut to 8 bits
        {0, 77, 77},   {-5, 77, 77},                                      // no scale known
    };
    for (const Case& c : cases) {
        uint8_t v = c.in;
        scaleToFullGrey(&v, 1, c.fullScale);
        EXPECT_EQ(v, c.out) << "full scale " << c.fullScale << ", value " << int(c.in);
    }
}

TEST_F(CUareUScannerTest, WithoutTheLibraryEveryOperationFails) {
    lib->loadable = false;
    EXPECT_EQ(scanner.loadUareULibrary(), 0);
    // Starts at neither 0 nor -1, so the check below proves that the failing call wrote the count.
    int32_t count = 5;
    EXPECT_EQ(scanner.listUareUDevices(nullptr, count), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(scanner.startUareUCapture({1, 0}, recordImage, &received, 0), 0);
    EXPECT_EQ(lib->initialises, 0);
    EXPECT_EQ(lib->opens, 0);
}

TEST_F(CUareUScannerTest, ListsCountsAndFillsAtMostTheGivenNumberOfRecords) {
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    // With a null array the incoming count does not matter; it is replaced by the number of
    // devices.
    int32_t count = 7;
    EXPECT_EQ(scanner.listUareUDevices(nullptr, count), 1);
    EXPECT_EQ(count, 0);

    lib->addDevice(11, "first");
    lib->addDevice(12, "second");
    EXPECT_EQ(scanner.listUareUDevices(nullptr, count), 1);
    EXPECT_EQ(count, 2);

    UareUDevice one[1];
    // Going in, count is the room in the array; coming out, it is the number of records filled,
    // here one of two devices.
    count = 1;
    EXPECT_EQ(scanner.listUareUDevices(one, count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(one[0].id, (UareUDeviceId{11, 0}));
    EXPECT_EQ(one[0].name, "first");

    UareUDevice three[3];
    three[2].name = "stale";
    count = 3;
    EXPECT_EQ(scanner.listUareUDevices(three, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(three[1].name, "second");
    EXPECT_EQ(three[2].name, "");  // records beyond the devices are cleared

    lib->listable = false;
    three[0].name = "stale";
    // count is still 2 from the call before, so the request covers the stale first record, which
    // is cleared although the listing fails.
    EXPECT_EQ(scanner.listUareUDevices(three, count), 0);
    EXPECT_EQ(three[0].name, "");
    // Five listings, the failed one included, share one initialisation.
    EXPECT_EQ(lib->initialises, 1);  // the library started once for all of these
}

TEST_F(CUareUScannerTest, InitialisationRunsAgainAfterTerminateAndAfterAFailure) {
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    lib->initialisable = false;
    int32_t count = 0;
    // The failure is not remembered: the next listing tries again and succeeds.
    EXPECT_EQ(scanner.listUareUDevices(nullptr, count), 0);
    lib->initialisable = true;
    EXPECT_EQ(scanner.listUareUDevices(nullptr, count), 1);
    scanner.terminateUareU();
    EXPECT_EQ(lib->terminates, 1);
    EXPECT_FALSE(scanner.initialised());
    EXPECT_EQ(scanner.listUareUDevices(nullptr, count), 1);
    // One failed attempt, one success, and one more after the terminate.
    EXPECT_EQ(lib->initialises, 3);
}

TEST_F(CUareUScannerTest, DeliversEachImageTopRowFirstWithTheDeviceIdentifier) {
    lib->addDevice(21);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    ASSERT_EQ(scanner.startUareUCapture({21, 0}, recordImage, &received, 0), 1);
    // Gives 0, 1, 2 in the top row and 10, 11, 12 below, so swapped rows or columns would show.
    lib->pushImage(21, 3, 2, [](int x, int y) { return uint8_t(10 * y + x); });
    lib->push(21, CaptureStatus::NoImage);  // a poor scan: the capture keeps waiting
    // With a full scale of 127, the values 100, 101, 110 and 111 arrive as 200, 202, 220 and 222.
    lib->pushImage(
        21, 2, 2, [](int x, int y) { return uint8_t(100 + 10 * y + x); }, 127);
    ASSERT_TRUE(waitForImages(2));
    // The flush follows the delivery that waitForImages saw, so the capture is stopped before
    // flushes is read.
    scanner.stopUareUCapture();

    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.headers.size(), 2u);
    EXPECT_EQ(received.headers[0].width, 3);
    EXPECT_EQ(received.headers[0].height, 2);
    EXPECT_EQ(received.headers[0].deviceIdLow, 21u);
    EXPECT_EQ(received.pixels[0], (std::vector<uint8_t>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(received.pixels[1], (std::vector<uint8_t>{200, 202, 220, 222}));  // x 255/127
    // The poor scan in between causes no flush. The fake just counts flushes and keeps its queue,
    // which is why images pushed ahead still arrive.
    EXPECT_EQ(lib->flushes, 2);  // queued images are dropped after each delivered one
}

TEST_F(CUareUScannerTest, SkipsFramesWhoseSizeDoesNotMatchTheirPixels) {
    lib->addDevice(1);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    ASSERT_EQ(scanner.startUareUCapture({1, 0}, recordImage, &received, 0), 1);
    struct Bad {
        int32_t width, height;
        size_t bytes;
    };
    // The first frame is one byte short of 16. The others have as many bytes as width * height
    // says, so they must fail on the size itself: a zero width, two negative sides whose product
    // is 4, and a width of 5000.
    for (const Bad& bad : {Bad{4, 4, 15}, Bad{0, 4, 0}, Bad{-2, -2, 4}, Bad{5000, 1, 5000}}) {
        CapturedFrame frame;
        frame.width = bad.width;
        frame.height = bad.height;
        frame.pixels.assign(bad.bytes, 9);
        lib->push(1, CaptureStatus::Image, std::move(frame));
    }
    // Outcomes are taken in order, so the arrival of this image proves that the four bad frames
    // were passed over and did not end the capture.
    lib->pushImage(1, 1, 1, [](int, int) { return uint8_t(42); });
    ASSERT_TRUE(waitForImages(1));
    scanner.stopUareUCapture();
    EXPECT_EQ(received.count.load(), 1);
    EXPECT_EQ(received.pixels[0], std::vector<uint8_t>{42});
}

TEST_F(CUareUScannerTest, StopReturnsWhileTheCaptureWaitsForAFinger) {
    lib->addDevice(3);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    ASSERT_EQ(scanner.startUareUCapture({3, 0}, recordImage, &received, 0), 1);
    // Without this wait the stop could come before the capture blocks, and the test would not show
    // that a blocked one is woken.
    ASSERT_TRUE(waitForWaitingCapture());
    EXPECT_EQ(scanner.stopUareUCapture(UareUDeviceId{3, 0}), 1);
    EXPECT_FALSE(scanner.capturing({3, 0}));
    // The device is already destroyed when the stop returns.
    EXPECT_EQ(lib->closes, 1);
    EXPECT_EQ(received.count.load(), 0);
}

TEST_F(CUareUScannerTest, AStartForACapturingDeviceAnswersMinusOneAndChangesNothing) {
    lib->addDevice(4);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    ASSERT_EQ(scanner.startUareUCapture({4, 0}, recordImage, &received, 0), 1);
    EXPECT_EQ(scanner.startUareUCapture({4, 0}, recordImage, &received, 0), -1);
    // The second start is refused before it reaches the library.
    EXPECT_EQ(lib->opens, 1);
    lib->pushImage(4, 1, 1, [](int, int) { return uint8_t(1); });
    ASSERT_TRUE(waitForImages(1));
    EXPECT_EQ(received.count.load(), 1);  // still one thread delivering
}

TEST_F(CUareUScannerTest, AFailedOpenStartsNothing) {
    lib->addDevice(5);
    // The device stays in the list and fails just when it is opened.
    lib->unopenable.insert(5);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    EXPECT_EQ(scanner.startUareUCapture({5, 0}, recordImage, &received, 0), 0);
    EXPECT_FALSE(scanner.capturing({5, 0}));
}

TEST_F(CUareUScannerTest, StopWithoutIdentifierStopsEveryCapture) {
    for (uint32_t id : {6u, 7u, 8u}) lib->addDevice(id);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    for (uint32_t id : {6u, 7u, 8u}) ASSERT_EQ(scanner.startUareUCapture({id, 0}, recordImage, &received, 0), 1);
    // Each capture blocks on its own thread, so all three must be waiting before one is stopped.
    ASSERT_TRUE(lib->waitUntil([&] { return lib->waitingCaptures == 3; }));
    scanner.stopUareUCapture(UareUDeviceId{7, 0});
    EXPECT_TRUE(scanner.capturing({6, 0}));
    EXPECT_FALSE(scanner.capturing({7, 0}));
    scanner.stopUareUCapture();
    EXPECT_FALSE(scanner.capturing({6, 0}));
    EXPECT_FALSE(scanner.capturing({8, 0}));
    // Device 7 was closed by the first stop and is not closed again by the second.
    EXPECT_EQ(lib->closes, 3);
}

TEST_F(CUareUScannerTest, AFailingCaptureEndsItsThreadSilentlyAndStaysListedUntilStopped) {
    lib->addDevice(9);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    std::vector<uint32_t> messages;
    std::mutex messagesMutex;
    scanner.watchUareUDevices([&](uint32_t message, uint32_t, uint32_t) {
        // Messages can come from a capture thread, so the vector needs a mutex.
        std::lock_guard lock(messagesMutex);
        messages.push_back(message);
    });
    ASSERT_EQ(scanner.startUareUCapture({9, 0}, recordImage, &received, 0), 1);
    lib->push(9, CaptureStatus::Failed);
    lib->pushImage(9, 1, 1, [](int, int) { return uint8_t(1); });  // never taken
    // Two outcomes were queued, so one left means that the failure was taken and the image was
    // not.
    ASSERT_TRUE(lib->waitUntil([&] { return lib->outcomes[9].size() == 1 && lib->waitingCaptures == 0; }));
    EXPECT_TRUE(scanner.capturing({9, 0}));
    scanner.stopUareUCapture();
    EXPECT_EQ(received.count.load(), 0);
    std::lock_guard lock(messagesMutex);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CUareUScannerTest, DeviceEventsBecomeMessagesWithTheIdentifierHalves) {
    lib->addDevice(10);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    struct Posted {
        uint32_t message, param1, param2;
    };
    std::vector<Posted> posted;
    std::mutex postedMutex;
    scanner.watchUareUDevices([&](uint32_t message, uint32_t p1, uint32_t p2) {
        std::lock_guard lock(postedMutex);
        posted.push_back({message, p1, p2});
    });
    // The fake calls the handler on the test's own thread, so these three events are raised in
    // order before the capture starts.
    lib->raiseDeviceEvent(kDeviceEventAttached, 30);
    lib->raiseDeviceEvent(kDeviceEventRemoved, 31);
    // A code that is neither attached nor removed becomes the general message 0x403.
    lib->raiseDeviceEvent(6, 32);

    // The removal of a capturing device comes through its capture, which then ends.
    ASSERT_EQ(scanner.startUareUCapture({10, 0}, recordImage, &received, 0), 1);
    lib->push(10, CaptureStatus::Removed);
    ASSERT_TRUE(lib->waitUntil([&] {
        // Takes postedMutex while the library's mutex is held. That cannot deadlock with
        // raiseDeviceEvent, which releases the library before it calls the handler.
        std::lock_guard lock(postedMutex);
        return posted.size() == 4;
    }));
    scanner.stopUareUCapture();

    std::lock_guard lock(postedMutex);
    // Each row is the message, then the two identifier halves with the low one last. The removal
    // seen by the capture gives the same 0x402 as the one raised as an event.
    const uint32_t expected[][3] = {{0x401, 0, 30}, {0x402, 0, 31}, {0x403, 0, 32}, {0x402, 0, 10}};
    ASSERT_EQ(posted.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(posted[i].message, expected[i][0]) << i;
        EXPECT_EQ(posted[i].param1, expected[i][1]) << i;
        EXPECT_EQ(posted[i].param2, expected[i][2]) << i;
    }
}

TEST_F(CUareUScannerTest, UnloadStopsCapturesAndEndsTheLibrary) {
    lib->addDevice(2);
    ASSERT_EQ(scanner.loadUareULibrary(), 1);
    ASSERT_EQ(scanner.startUareUCapture({2, 0}, recordImage, &received, 0), 1);
    // The unload has to end a capture that is blocked, not one that is about to finish.
    ASSERT_TRUE(waitForWaitingCapture());
    scanner.unloadUareULibrary();
    EXPECT_FALSE(scanner.loaded());
    EXPECT_FALSE(scanner.capturing({2, 0}));
    EXPECT_EQ(lib->closes, 1);
    EXPECT_EQ(lib->unloads, 1);
    // After the unload a start answers 0, as it does before any load.
    EXPECT_EQ(scanner.startUareUCapture({2, 0}, recordImage, &received, 0), 0);
}

}  // namespace
}  // namespace lorix
