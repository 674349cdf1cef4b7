#include "app/sources/scanner_image_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace lorix {
namespace {

struct Rows {
    std::vector<std::vector<uint8_t>> lines;
    std::vector<const uint8_t*> pointers = {};
    UareUImage image(int32_t width) {
        pointers.clear();
        for (auto& line : lines) pointers.push_back(line.data());
        UareUImage i;
        i.rows = pointers.data();
        i.width = width;
        i.height = int32_t(lines.size());
        return i;
    }
};

TEST(ScannerImageQueue, KeepsACopyOfTheRowsInOrder) {
    ScannerImageQueue queue;
    Rows rows{{{1, 2, 3, 99}, {4, 5, 6, 99}}};  // rows may be longer than the width
    ASSERT_TRUE(queue.push(rows.image(3)));
    rows.lines[0][0] = 77;  // the capture reuses its buffer after the call
    Rows second{{{8}}};
    ASSERT_TRUE(queue.push(second.image(1)));

    auto first = queue.pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 3);
    EXPECT_EQ(first->height, 2);
    EXPECT_EQ(first->pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(queue.pop()->pixels, std::vector<uint8_t>{8});
    EXPECT_FALSE(queue.pop());
}

TEST(ScannerImageQueue, RefusesEmptyImagesAndImagesBeyondItsCapacity) {
    ScannerImageQueue queue(2);
    Rows rows{{{1}}};
    UareUImage empty = rows.image(0);
    EXPECT_FALSE(queue.push(empty));
    UareUImage noRows = rows.image(1);
    noRows.rows = nullptr;
    EXPECT_FALSE(queue.push(noRows));
    EXPECT_TRUE(queue.push(rows.image(1)));
    EXPECT_TRUE(queue.push(rows.image(1)));
    EXPECT_FALSE(queue.push(rows.image(1)));
    EXPECT_EQ(queue.size(), 2u);
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(queue.push(rows.image(1)));
}

TEST(ScannerImageQueue, PushesFromAnotherThreadArriveWhole) {
    ScannerImageQueue queue(1000);
    std::thread producer([&] {
        for (int n = 0; n < 200; ++n) {
            Rows rows{{std::vector<uint8_t>(16, uint8_t(n)), std::vector<uint8_t>(16, uint8_t(n))}};
            queue.push(rows.image(16));
        }
    });
    int seen = 0;
    while (seen < 200) {
        if (auto frame = queue.pop()) {
            EXPECT_EQ(frame->pixels, std::vector<uint8_t>(32, uint8_t(seen)));
            ++seen;
        }
    }
    producer.join();
}

}  // namespace
}  // namespace lorix
