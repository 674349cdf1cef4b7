// The stages chained as extraction runs them, on the first impression of each finger of the
// FVC sets beside the project: every intermediate map must stay in its value range and the
// fingerprint must be found.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "engine/extraction/stage_test_support.h"
#include "lorix/parts/database_record.h"

namespace lorix {
namespace {

using test::TestImage;

// The sets are stored as 8-bit, uncompressed, single-strip little-endian TIFF; only that is read.
bool readPlainTiff(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height) {
    // A file that cannot be opened yields no bytes and fails the size check below. The outputs are
    // assigned only after all checks pass, so a false return leaves them untouched.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Offsets come from the file itself, so both readers return 0 beyond the end instead of
    // reading there; a truncated directory then ends in the checks below. The bytes 2A 00 read as
    // 42.
    auto u16 = [&](size_t at) { return at + 2 <= d.size() ? uint32_t(d[at] | d[at + 1] << 8) : 0u; };
    auto u32 = [&](size_t at) { return at + 4 <= d.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
    if (d.size() < 8 || d[0] != 'I' || d[1] != 'I' || u16(2) != 42) return false;
    const size_t ifd = u32(4);
    uint32_t w = 0, h = 0, bits = 0, compression = 0, offset = 0, strips = 0;
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        // Directory entries are 12 bytes each and follow a 2-byte count, so entry 3 starts at ifd
        // + 38.
        const size_t e = ifd + 2 + 12 * size_t{i};
        // Field type 3 is a 16-bit value held in the first two bytes of the value field; other
        // types are read as 32 bits.
        const uint32_t tag = u16(e), value = u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256) w = value;
        if (tag == 257) h = value;
        if (tag == 258) bits = value;
        if (tag == 259) compression = value;
        // The entry's count is the number of strips. Only with a count of 1 is the value the pixel
        // offset itself; with more it would point to a table of offsets.
        if (tag == 273) offset = value, strips = u32(e + 4);
    }
    // A tag that was absent is still 0 and is refused here. The limit of 4096 and the size_t
    // arithmetic keep the size sum from wrapping before it is compared with the file length.
    if (w == 0 || h == 0 || w > 4096 || h > 4096 || bits != 8 || compression != 1 || strips != 1 ||
        size_t{offset} + size_t{w} * h > d.size())
        return false;
    pixels.assign(d.begin() + static_cast<std::ptrdiff_t>(offset),
                  d.begin() + static_cast<std::ptrdiff_t>(offset + size_t{w} * h));
    width = static_cast<int>(w), height = static_cast<int>(h);
    return true;
}

// What the test judges: reliableBlocks out of blocks in the 16-pixel grid, area in pixels, and the
// return values of segmentFingerprint (m) and measureUnsaturatedShare (share).
struct ChainResult {
    int reliableBlocks = 0, blocks = 0, m = 0, area = 0, share = 0;
    SingularPointList singular;
};

// Changes the caller's image. The order matters: the maps are filled, then checked, then handed
// on, because later stages work on the same buffers.
ChainResult runStages(TestImage& image) {
    const int w = image.width(), h = image.height();
    ChainResult out;
    smooth3x3(w, h, image.rows());
    // Copied after the first smoothing and before boxMean, which works in place; stretchContrast
    // needs the smoothed image and its local means side by side.
    TestImage aux(image);
    boxMean(w, h, aux.rows(), 16);
    stretchContrast(w, h, image.rows(), aux.rows(), 16);
    smooth3x3(w, h, aux.rows());
    smooth3x3(w, h, aux.rows());
    // Integer division drops partial blocks at the right and bottom: 388 x 374 pixels give 24 x 23
    // blocks.
    const int columns = w / 16, rows = h / 16;
    TestImage codes(columns, rows), unreliability(columns, rows);
    estimateBlockOrientation(w, h, aux.rows(), columns, rows, codes.rows(), unreliability.rows());
    cleanBlockMap(columns, rows, codes.rows(), unreliability.rows());
    out.blocks = columns * rows;
    for (uint8_t c : codes.pixels()) {
        // The cleaned block map may hold 127 or 255 besides codes below 120; only the latter count
        // as reliable.
        EXPECT_TRUE(c < 120 || c == 127 || c == 255) << int(c);
        out.reliableBlocks += c < 120;
    }
    SingularPointList candidates;
    findSingularCandidates(columns, rows, codes.rows(), candidates);
    TestImage pixelMap(w, h);
    estimatePixelOrientation(w, h, aux.rows(), pixelMap.rows(), 12);
    // Has to run before segmentation: 255 is refused here, yet the area count further down expects
    // the high bit to mark pixels afterwards.
    for (uint8_t c : pixelMap.pixels()) EXPECT_TRUE(c < 120 || c == 127) << int(c);
    // Candidates come from the coarse block grid and are refined on the pixel map; segmentation
    // then takes the refined list.
    refineSingularPoints(w, h, pixelMap.rows(), candidates, out.singular);
    out.m = segmentFingerprint(w, h, pixelMap.rows(), aux.rows(), out.singular, 16);
    // Counts pixels whose high bit is clear, so 127 belongs to the area just as the codes below
    // 120 do, and 255 does not.
    for (uint8_t c : pixelMap.pixels()) out.area += !(c & 0x80);
    TestImage binary(w, h);
    // A fixed threshold stands in for the engine's binarisation: 127 becomes 0 and 128 becomes
    // 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) binary.at(x, y) = image.at(x, y) < 128 ? 0 : 255;
    majority3x3(w, h, binary.rows());
    out.share = measureUnsaturatedShare(w, h, binary.rows(), pixelMap.rows());
    return out;
}

TEST(ExtractionStages, FindTheFingerprintOnRealImpressions) {
    const std::string data = LORIX_SHARED_DATA;
    int images = 0;
    // Up to 20 images, ten fingers from each set. One that is absent or in another TIFF layout is
    // passed over and not counted.
    for (const char* set : {"fvc2002-db1b", "fvc2004-db2b"})
        for (int finger = 101; finger <= 110; ++finger) {
            const std::string path = data + "/" + set + "/" + std::to_string(finger) + "_1.tif";
            std::vector<uint8_t> pixels;
            int w = 0, h = 0;
            if (!std::filesystem::exists(path) || !readPlainTiff(path, pixels, w, h)) continue;
            ++images;
            TestImage image(w, h);
            // One copy fills the whole image, which relies on the rows lying back to back from
            // rows()[0] and on readPlainTiff returning exactly w * h bytes.
            std::memcpy(image.rows()[0], pixels.data(), pixels.size());
            const ChainResult r = runStages(image);
            SCOPED_TRACE(path);
            if (std::getenv("LORIX_STAGE_SUMMARY"))
                std::printf("%s m=%d area=%d%% share=%d singular=%d reliable=%d/%d\n", path.c_str(), r.m,
                            100 * r.area / (w * h), r.share, r.singular.count, r.reliableBlocks, r.blocks);
            // Multiplying avoids the rounding of an integer division. With 552 blocks, 139
            // reliable ones pass (556 > 552) and 138 do not (552 is not greater).
            EXPECT_GT(r.reliableBlocks * 4, r.blocks);  // a quarter of the grid at least
            EXPECT_GT(r.area * 5, w * h);               // a fifth of the image at least
            EXPECT_LT(r.m, 200);
            EXPECT_GT(r.share, 0);
            for (int i = 0; i < r.singular.count; ++i) {
                EXPECT_TRUE(r.singular.type[i] == 1 || r.singular.type[i] == -1 || std::abs(r.singular.type[i]) == 2);
                EXPECT_GE(r.singular.direction[i], 0);
                // A full turn has to come out as 0; 360 fails.
                EXPECT_LE(r.singular.direction[i], 359);
            }
        }
    // Decided after the loops, so a single readable image is enough for the test to count as run.
    if (images == 0) GTEST_SKIP() << "no FVC images under " << data;
}

}  // namespace
}  // namespace lorix
