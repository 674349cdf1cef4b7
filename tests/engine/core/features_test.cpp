#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/matching/match_workspace.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"
#include "lorix/parts/match_workspace.h"

namespace lorix {
namespace {

void fillSample(FeaturesBuffer& buffer, int count, int blockSide) {
    FingerprintFeatures& f = *buffer;
    f.minutiaCount = count;
    for (int i = 0; i < count; ++i) {
        f.minutiaX[i] = 10 + i;
        f.minutiaY[i] = 200 - i;
        f.minutiaDirection[i] = (i * 37) % 360;
        f.minutiaCurvature[i] = i % 256;
    }
    f.blockMapSize = blockSide;
    for (int i = 0; i < kBlockMapBytes; ++i) f.blockMap[i] = static_cast<uint8_t>(i % 120);
}

TEST(CloneFeatures, CompactBlockHoldsArraysAndSquare) {
    FeaturesBuffer source;
    fillSample(source, 17, 12);
    CompactFeatures copy = cloneFeaturesOwned(*source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->minutiaCount, 17);
    // The arrays live inside the one block, in the order x, y, direction, curvature.
    auto* arrays = reinterpret_cast<int32_t*>(copy.get() + 1);
    EXPECT_EQ(copy->minutiaX, arrays);
    EXPECT_EQ(copy->minutiaY, arrays + 17);
    EXPECT_EQ(copy->minutiaDirection, arrays + 34);
    EXPECT_EQ(copy->minutiaCurvature, arrays + 51);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(copy->minutiaX[i], source->minutiaX[i]);
        EXPECT_EQ(copy->minutiaDirection[i], source->minutiaDirection[i]);
        EXPECT_EQ(copy->minutiaCurvature[i], source->minutiaCurvature[i]);
    }
    EXPECT_EQ(copy->blockMapSize, 12);
    for (int r = 0; r < kBlockMapSide; ++r)
        for (int c = 0; c < kBlockMapSide; ++c) {
            const uint8_t expected = (r < 12 && c < 12) ? source->blockMap[r * 30 + c] : 0;
            ASSERT_EQ(copy->blockMap[r * 30 + c], expected) << r << "," << c;
        }
}

TEST(CopyFeatures, LeavesBytesOutsideTheSquare) {
    FeaturesBuffer source;
    fillSample(source, 3, 0);
    FeaturesBuffer target;
    std::memset(target->blockMap, 200, kBlockMapBytes);
    copyFeatures(*source, *target);
    EXPECT_EQ(target->minutiaCount, 3);
    EXPECT_EQ(target->minutiaY[2], 198);
    EXPECT_EQ(target->blockMapSize, 0);
    for (const uint8_t cell : target->blockMap) ASSERT_EQ(cell, 200);

    fillSample(source, 0, 5);
    copyFeatures(*source, *target);
    EXPECT_EQ(target->blockMap[4 * 30 + 4], source->blockMap[4 * 30 + 4]);
    EXPECT_EQ(target->blockMap[5 * 30 + 5], 200);
}

TEST(FeaturesBuffer, CopiesAimAtTheirOwnArrays) {
    FeaturesBuffer source;
    fillSample(source, 5, 30);
    FeaturesBuffer copy = source;
    EXPECT_EQ(copy->minutiaX, copy.x);
    EXPECT_EQ(copy->minutiaX[4], 14);
    EXPECT_EQ(std::memcmp(copy->blockMap, source->blockMap, kBlockMapBytes), 0);
}

TEST(ByteImage, ZeroFilledRowsAndCopy) {
    ByteImage a(7, 5), b(7, 5);
    ASSERT_TRUE(a);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            ASSERT_EQ(a[y][x], 0);
            a[y][x] = static_cast<uint8_t>(x + 10 * y);
        }
    copyImage(7, 5, a.rows(), b.rows());
    EXPECT_EQ(b[4][6], 46);
    ByteImage moved = std::move(b);
    EXPECT_EQ(moved[2][3], 23);
    freeImage(nullptr, 3);  // accepted
}

TEST(MatchWorkspace, CreatedWithTablesAndFreed) {
    MatchWorkspace* ws = createMatchWorkspace(1500, 750);
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->capacity1, 1500);
    EXPECT_EQ(ws->capacity2, 750);
    EXPECT_EQ(ws->sine[90], 10000);
    EXPECT_EQ(ws->cosine[180], -10000);
    freeMatchWorkspace(ws);
    freeMatchWorkspace(nullptr);

    MatchWorkspace* def = engineInit();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(defaultMatchWorkspace(), def);
    engineShutdown();
    EXPECT_EQ(defaultMatchWorkspace(), nullptr);
}

// A library user may start the engine from several threads at once: they all get one workspace.
TEST(MatchWorkspace, StartedFromManyThreadsOnce) {
    std::vector<MatchWorkspace*> got(8, nullptr);
    {
        std::vector<std::jthread> threads;
        for (auto& slot : got) threads.emplace_back([&slot] { slot = engineInit(); });
    }
    ASSERT_NE(got[0], nullptr);
    for (MatchWorkspace* ws : got) EXPECT_EQ(ws, got[0]);
    engineShutdown();
}

}  // namespace
}  // namespace lorix
