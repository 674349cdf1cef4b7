#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/extraction/threads/extraction_workspace.h"

namespace lorix {
namespace {

TEST(WorkImage, EveryUseStartsZeroFilledAtItsOwnSize) {
    WorkImage image;
    for (auto [w, h] : {std::pair{7, 5}, std::pair{3, 9}, std::pair{7, 5}, std::pair{1, 1}}) {
        uint8_t** rows = image.prepare(w, h);
        ASSERT_NE(rows, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(rows[y][x], 0) << w << "x" << h;
                rows[y][x] = 0xab;  // left behind for the next use
            }
        for (int y = 1; y < h; ++y) EXPECT_EQ(rows[y], rows[y - 1] + w);
    }
}

TEST(KeptBuffer, GrowsAndGivesBackWhatAHugeImageLeft) {
    std::vector<uint8_t> buffer;
    keptBuffer(buffer, 1000);
    EXPECT_GE(buffer.size(), 1000u);
    keptBuffer(buffer, 600);  // a little smaller: kept
    EXPECT_EQ(buffer.size(), 1000u);
    keptBuffer(buffer, size_t{64} << 20);
    EXPECT_GE(buffer.size(), size_t{64} << 20);
    keptBuffer(buffer, 1000);  // after a huge image
    EXPECT_LT(buffer.size(), size_t{8} << 20);
}

}  // namespace
}  // namespace lorix
