/*
 * Checks how a parallel port is found and opened, and the simulated port that can take its place.
 * The lookup tests build a small proc tree in the fixture folder, so no hardware is needed. The
 * simulator tests drive its registers directly and check the byte stream made from a picture. The
 * last tests set an environment variable that makes openParallelPort return the simulator, with
 * its stream taken from an image in a folder.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "input/scanners/ppdev_port.h"
#include "input/scanners/simulated_port.h"
#include "lorix/parts/parallel_port.h"
#include "tests/input/images/fixture_files.h"

namespace lorix {
namespace {

using namespace fixtures;

TEST(PpdevPort, FindsTheDeviceWhoseBaseAddressMatches) {
    std::filesystem::path proc = fixturePath("proc");
    // Ports left by an earlier run would otherwise take part in the lookup.
    std::filesystem::remove_all(proc);
    auto addPort = [&](const std::string& name, const std::string& baseAddr) {
        std::filesystem::create_directories(proc / "sys/dev/parport" / name);
        std::ofstream(proc / "sys/dev/parport" / name / "base-addr") << baseAddr;
    };
    // The file holds decimal addresses and the first is the one matched: 888 is 0x378, and 632 in
    // the next file is 0x278.
    addPort("parport0", "888\t1912\n");
    addPort("parport1", "632\t1656\n");
    addPort("parport2", "not a number\n");
    // 956 is 0x3BC, so the third case below would find a device if this directory were accepted.
    addPort("parportx", "956\n");  // not a port directory
    std::filesystem::create_directories(proc / "sys/dev/parport/default");
    struct Case {
        uint16_t base;
        std::string device;
    };
    for (const Case& c : {Case{kPortBase378, "/dev/parport0"}, {kPortBase278, "/dev/parport1"}, {0x3BC, ""}}) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(findParportDevice(c.base, proc.string(), "/dev"), c.device);
    }
    EXPECT_EQ(findParportDevice(kPortBase378, (proc / "absent").string()), "");
}

TEST(PpdevPort, AMissingDeviceFailsWithItsError) {
    int error = 0;
    EXPECT_EQ(openPpdevPort(fixturePath("parport9"), &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST(SimulatedPort, AnswersTheDetectionHandshakeOnStatusBit7) {
    struct Case {
        StatusBehaviour behaviour;
        uint8_t after26;
        uint8_t after2C;
    };
    for (Case c : {Case{StatusBehaviour::Answering, 0x00, 0x80},
                   {StatusBehaviour::StuckHigh, 0x80, 0x80},
                   {StatusBehaviour::StuckLow, 0x00, 0x00}}) {
        SimulatedPort port({}, c.behaviour);
        // Repeating the pair shows that the answer follows the latest control write and is not
        // given just once.
        for (int round = 0; round < 3; ++round) {
            port.write(PortRegister::Control, 0x26);
            EXPECT_EQ(port.read(PortRegister::Status) & 0x80, c.after26);
            port.write(PortRegister::Control, 0x2C);
            EXPECT_EQ(port.read(PortRegister::Status) & 0x80, c.after2C);
        }
    }
}

TEST(SimulatedPort, RecordsControlWritesAndStreamsItsBytesOverAndOver) {
    SimulatedPort port({1, 2, 3});
    port.write(PortRegister::Control, 9);  // not recorded yet
    port.recordControlWrites(true);
    port.write(PortRegister::Control, 0x26);
    port.write(PortRegister::Data, 0x55);  // not a control write
    port.write(PortRegister::Control, 0x2C);
    EXPECT_EQ(port.controlWrites(), (std::vector<uint8_t>{0x26, 0x2C}));
    std::vector<uint8_t> read;
    // Seven reads of three bytes pass the end twice, so the last one gives 1 again.
    for (int i = 0; i < 7; ++i) read.push_back(port.read(PortRegister::Data));
    EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(port.dataReads(), 7u);
    SimulatedPort silent;
    EXPECT_EQ(silent.read(PortRegister::Data), 0xFF);
}

TEST(SimulatedPort, StreamFramesAPictureAndItsHalfByteShiftRealigns) {
    FingerprintImage image;
    ASSERT_EQ(image.resize(400, 300), 0);
    // Values differ between neighbours in both directions, so a shift by a column or a row would
    // show. They wrap at 256.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) image.rowPointers()[y][x] = uint8_t(x + 3 * y);
    std::vector<uint8_t> aligned = scannerStreamOf(image);
    // A row is 366 bytes: a 4-byte marker, 358 pixels and another marker. With the start and end
    // markers and 64 bytes at either end, the stream has 292 * 366 + 136 = 107008 bytes, so it
    // carries 358 by 292 pixels of the 400 by 300 picture.
    const size_t rowBytes = 4 + 358 + 4;
    ASSERT_EQ(aligned.size(), 64 + 4 + 292 * rowBytes + 4 + 64);
    auto at = [&](size_t i) { return std::vector<uint8_t>(aligned.begin() + long(i), aligned.begin() + long(i + 4)); };
    EXPECT_EQ(at(64), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0xC7}));
    EXPECT_EQ(at(68), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0xB6}));
    // Pixels are sent inverted, as 255 minus the value. Both 0 and 1 become 254, which keeps FF,
    // the first byte of the markers, out of the pixel data.
    EXPECT_EQ(aligned[72], 255 - 1);  // pixel (0, 0) is 0, sent as if 1: never FF
    EXPECT_EQ(aligned[73], 255 - 1);
    EXPECT_EQ(aligned[72 + 10], 255 - 10);  // pixel (10, 0)
    EXPECT_EQ(at(68 + 4 + 358), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x80}));
    EXPECT_EQ(at(68 + 292 * rowBytes), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0xDA}));

    std::vector<uint8_t> shifted = scannerStreamOf(image, true);
    ASSERT_EQ(shifted.size(), aligned.size());
    // The shifted start marker as the device sends it: FF F0 0C 7x.
    EXPECT_EQ(shifted[65], 0xFF);
    // The marker FF FF 00 C7 starts half a byte late, so the low half of one byte and the high
    // half of the next form each original byte.
    EXPECT_EQ(shifted[66], 0xF0);
    EXPECT_EQ(shifted[67], 0x0C);
    EXPECT_EQ(shifted[68] >> 4, 0x7);
    // Joins neighbouring halves to rebuild the aligned stream: F0 and 0C give 00, then 0C and 7x
    // give C7. The last byte has no successor, so the loop ends one short.
    for (size_t k = 0; k + 1 < shifted.size(); ++k)
        ASSERT_EQ(uint8_t(shifted[k] << 4 | shifted[k + 1] >> 4), aligned[k]) << k;
}

class SimulatedScannerVariable : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(kSimulatedScannerVariable);
        // Copied at once, because the setenv below may invalidate the pointer from getenv.
        if (old) saved_ = old, hadValue_ = true;
        dir_ = fixturePath("scanner");
        // An image left by another test would be picked up as the scanner's picture.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        setenv(kSimulatedScannerVariable, dir_.c_str(), 1);
    }
    void TearDown() override {
        // An unset variable is removed again, as an empty value would not be the same state.
        if (hadValue_)
            setenv(kSimulatedScannerVariable, saved_.c_str(), 1);
        else
            unsetenv(kSimulatedScannerVariable);
    }
    std::string dir_;
    std::string saved_;
    bool hadValue_ = false;
};

TEST_F(SimulatedScannerVariable, ChoosesTheSimulatedScannerWithTheFolderImage) {
    Picture picture = testPicture(5, 3);
    writeFile("unused.txt", {1, 2, 3});
    std::filesystem::copy_file(writeFile("b.tif", makeTiff(greyTiff(picture))), dir_ + "/b.tif");
    // Sorts before b.tif, so taking the first file whatever its content would fail here.
    std::ofstream(dir_ + "/a.txt") << "not an image";
    EXPECT_EQ(bringUpPortDriver("/some/dir", 3), 0);
    int error = -1;
    std::unique_ptr<ParallelPort> port = openParallelPort(kPortBase278, &error);
    ASSERT_NE(port, nullptr);
    auto* simulated = dynamic_cast<SimulatedPort*>(port.get());
    ASSERT_NE(simulated, nullptr);
    // Skips the 64 leading bytes, the start marker and the first row marker, so the next read is
    // pixel (0, 0).
    for (int i = 0; i < 64 + 8; ++i) port->read(PortRegister::Data);
    EXPECT_EQ(port->read(PortRegister::Data), 255 - std::max<uint8_t>(picture.at(0, 0), 1));
}

TEST_F(SimulatedScannerVariable, AFolderWithoutImagesGivesASilentScanner) {
    std::unique_ptr<ParallelPort> port = openParallelPort(kPortBase378);
    ASSERT_NE(port, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(port->read(PortRegister::Data), 0xFF);
}

}  // namespace
}  // namespace lorix
