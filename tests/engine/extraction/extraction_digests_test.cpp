// The complete extraction output (minutiae, block map, singular points, unsaturated share,
// verdict and enhanced image) of every shared FVC image, at every extraction level, with both
// binarisations and at two ratios, compared with the digests recorded in
// tests/data/extraction_digests.txt. Speed work must leave every one of them as it is.
//
// Re-record (only together with a named mend of a fault, reviewed as a diff):
//   LORIX_RECORD_DIGESTS=1 build/tests/lorix_engine_tests --gtest_filter=ExtractionDigests.Record
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/binarization/binarization.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "engine/extraction/stage_test_support.h"
#include "engine/extraction/thinning/thinning.h"
#include "engine/fvc_images_test_support.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_database.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The macro only chooses how many images the comparison tests take: a sanitized build steps
// through the list in larger strides, and the checks on each image are the same.
#define LORIX_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
// Clang reports its sanitizers through __has_feature. The inner #if stays nested because a
// compiler without __has_feature could not parse the call on a shared #elif line.
#define LORIX_SANITIZED_BUILD 1
#endif
#endif

namespace lorix {
namespace {

const std::filesystem::path kData = LORIX_SHARED_DATA;
// The comparison tests read this file and the Record test truncates and rewrites it, so one run
// with recording switched on replaces the reference for later runs.
const std::filesystem::path kDigestFile =
    std::filesystem::path(LORIX_TEST_SOURCE_DIR) / "data" / "extraction_digests.txt";

// One combination of parameters. name() is the key between a test and its column in the digest
// file: {3, 1, 100} gives "L3A1R100". A change to the format orphans the recorded columns until
// they are written again. It is also the googletest parameter name, so it must stay unique and
// hold only letters, digits and underscores.
struct Setting {
    int level, adaptive, ratio;
    std::string name() const {
        char text[32];
        std::snprintf(text, sizeof text, "L%dA%dR%d", level, adaptive, ratio);
        return text;
    }
};

// Gives 2 ratios x 2 binarisations x 4 levels = 16 settings, from L3A1R100 to L0A0R137. The order
// fixes the column order when recording; comparisons find their column by name and do not depend
// on it.
std::vector<Setting> allSettings() {
    std::vector<Setting> settings;
    for (int ratio : {100, 137})
        for (int adaptive : {1, 0})
            for (int level = 3; level >= 0; --level) settings.push_back({level, adaptive, ratio});
    return settings;
}

// Reads the current parameters first so that the fields not named here keep their values. The
// parameters are shared by the whole process, so callers create a ParamsGuard before this and must
// not call it while an extraction runs.
void applySetting(const Setting& s) {
    EngineParams p;
    getEngineParams(p);
    p.extractionLevel = s.level;
    p.adaptiveBinarization = s.adaptive;
    setEngineParams(p);
}

// 64-bit FNV-1a, folded to 32 bits for the file.
class Digest {
public:
    // The multiplication wraps modulo 2^64, which FNV-1a relies on. Size 0 leaves the hash as it
    // is, so an empty array shows up only through the count added before it.
    void add(const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ b[i]) * 0x100000001b3ull;
    }
    template <class T>
    void value(T v) {
        // Hashes the bytes of the object as they lie in memory, so the width of T and the byte
        // order of the machine both enter the digest. Pass plain scalars only: padding bytes in a
        // struct have no fixed value.
        add(&v, sizeof v);
    }
    std::string hex() const {
        char text[9];
        // The upper half is XORed onto the lower and the cast keeps 32 bits: with nothing added,
        // cbf29ce4 ^ 84222325 gives "4fd0bfc1". The zero padding keeps every digest at eight
        // digits, which with the terminator fills text exactly.
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>((hash_ >> 32) ^ hash_));
        return text;
    }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Extracts one image under the current parameters and digests everything that comes out.
std::string extractionDigest(const fvc::GreyImage& original, int ratio, ExtractionThreads* threads = nullptr) {
    // Extraction writes the enhanced image into the pixels it is given, so it works on a copy; the
    // original can then be extracted again and shared between the recording workers.
    fvc::GreyImage image = original;
    image.aim();
    FeaturesBuffer features;
    auto singular = std::make_unique<SingularPoints>();
    const int verdict =
        extractFeatures(image.width, image.height, image.rows.data(), ratio, *features, *singular, nullptr, threads);
    Digest d;
    d.value(verdict);
    const FingerprintFeatures& f = *features;
    // Each count goes in ahead of its arrays, and only that many entries follow, so leftovers past
    // the count cannot alter the digest. Three minutiae add 12 bytes from each array; the elements
    // must therefore stay 32 bits wide.
    d.value(f.minutiaCount);
    d.add(f.minutiaX, sizeof(int32_t) * f.minutiaCount);
    d.add(f.minutiaY, sizeof(int32_t) * f.minutiaCount);
    d.add(f.minutiaDirection, sizeof(int32_t) * f.minutiaCount);
    d.add(f.minutiaCurvature, sizeof(int32_t) * f.minutiaCount);
    d.value(f.blockMapSize);
    // Unlike the minutia arrays, the whole block map is hashed, including what lies beyond
    // blockMapSize. The sizeof needs blockMap to remain a true array; on a pointer it would cover
    // just the pointer's own size.
    d.add(f.blockMap, sizeof f.blockMap);
    d.value(singular->unsaturatedShare);
    d.value(singular->singularCount);
    d.add(singular->singularX, sizeof(int32_t) * singular->singularCount);
    d.add(singular->singularY, sizeof(int32_t) * singular->singularCount);
    d.add(singular->singularDirection, sizeof(int32_t) * singular->singularCount);
    d.add(singular->singularType, sizeof(int32_t) * singular->singularCount);
    d.add(image.pixels.data(), image.pixels.size());
    return d.hex();
}

// Images by name ("set/file.tif"), in sorted order.
struct NamedImage {
    std::string name;
    fvc::GreyImage image;
};

// Takes files 0, step, 2 * step and so on, so 160 files at step 20 give 8 images. The step must be
// at least 1, or the loop would not advance. A file that cannot be read is left out without a
// message.
std::vector<NamedImage> loadImages(size_t step) {
    std::vector<NamedImage> images;
    const auto files = fvc::fvcImages(kData);
    for (size_t i = 0; i < files.size(); i += step) {
        NamedImage n;
        n.name = files[i].parent_path().filename().string() + "/" + files[i].filename().string();
        if (fvc::readGreyTiff(files[i], n.image)) images.push_back(std::move(n));
    }
    return images;
}

// The recorded digests: image name -> one digest per setting, in the file's column order.
struct Recorded {
    std::vector<std::string> columns;
    std::map<std::string, std::vector<std::string>> rows;
};

// A file that cannot be opened gives an empty result, which the column lookup in
// expectRecordedDigests then reports as a failure.
Recorded readRecorded() {
    Recorded r;
    std::ifstream in(kDigestFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string first, word;
        words >> first;
        std::vector<std::string> rest;
        while (words >> word) rest.push_back(word);
        if (first == "#") continue;
        // The header row starts with the bare word "image". It cannot clash with a row of digests,
        // since image names contain a slash.
        if (first == "image")
            r.columns = rest;
        else
            r.rows[first] = rest;
    }
    return r;
}

class ExtractionDigests : public testing::TestWithParam<Setting> {};

// Every step-th image extracted under the test's setting, on threads when given, against the file.
void expectRecordedDigests(size_t step, ExtractionThreads* threads) {
    // GTEST_SKIP and the ASSERT macros return from this function alone, which is why it returns
    // void; a caller that loops over thread counts carries on with the next one.
    const std::vector<NamedImage> images = loadImages(step);
    if (images.empty()) GTEST_SKIP() << "no FVC images under " << kData;
    const Recorded recorded = readRecorded();
    const std::string column = ExtractionDigests::GetParam().name();
    const auto at = std::find(recorded.columns.begin(), recorded.columns.end(), column);
    ASSERT_NE(at, recorded.columns.end()) << column << " not in " << kDigestFile;
    const size_t index = static_cast<size_t>(at - recorded.columns.begin());
    // Only a full pass can compare the counts. It catches recorded images that are no longer
    // loaded, while the row lookup below catches loaded images that were never recorded.
    if (step == 1) {
        EXPECT_EQ(images.size(), recorded.rows.size()) << "images under " << kData;
    }
    test::ParamsGuard guard;
    applySetting(ExtractionDigests::GetParam());
    const int threadCount = threads ? threads->threads() : 1;
    for (const NamedImage& n : images) {
        const auto row = recorded.rows.find(n.name);
        ASSERT_NE(row, recorded.rows.end()) << n.name << " not in " << kDigestFile;
        // A row shorter than the header would otherwise be read past its end at index.
        ASSERT_LT(index, row->second.size()) << n.name;
        EXPECT_EQ(extractionDigest(n.image, ExtractionDigests::GetParam().ratio, threads), row->second[index])
            << n.name << " at " << column << " on " << threadCount << " threads";
    }
}

TEST_P(ExtractionDigests, MatchTheRecordedOnes) {
#ifdef LORIX_SANITIZED_BUILD
    expectRecordedDigests(20, nullptr);  // a sample: the sanitizers are slow
#else
    expectRecordedDigests(1, nullptr);
#endif
}

// One image on several threads: bands of rows of every size, the same digests (a sample).
TEST_P(ExtractionDigests, MatchTheRecordedOnesOnSeveralThreads) {
#ifdef LORIX_SANITIZED_BUILD
    const size_t step = 40;
#else
    // Three thread counts over a quarter of the images cost about three quarters of the
    // extractions of the full single-threaded pass, for each setting.
    const size_t step = 4;
#endif
    for (int count : {2, 3, 8}) {
        // One pool serves all images of a pass, so whatever its threads keep from one image is
        // carried into the next.
        ExtractionThreads threads(count);
        expectRecordedDigests(step, &threads);
    }
}

INSTANTIATE_TEST_SUITE_P(EverySetting, ExtractionDigests, testing::ValuesIn(allSettings()),
                         [](const testing::TestParamInfo<Setting>& info) { return info.param.name(); });

// A plain TEST, so its full name lacks the EverySetting prefix and the filter
// ExtractionDigests.Record selects it alone.
TEST(ExtractionDigests, Record) {
    if (!std::getenv("LORIX_RECORD_DIGESTS")) GTEST_SKIP() << "set LORIX_RECORD_DIGESTS=1 to re-record";
    const std::vector<NamedImage> images = loadImages(1);
    ASSERT_FALSE(images.empty()) << "no FVC images under " << kData;
    const std::vector<Setting> settings = allSettings();
    // Sized in full beforehand: each worker assigns to elements no other worker touches, so no
    // lock is needed.
    std::vector<std::vector<std::string>> digests(images.size(), std::vector<std::string>(settings.size()));
    test::ParamsGuard guard;
    // hardware_concurrency may return 0 when the number is unknown; the outer max still leaves one
    // worker.
    const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    for (size_t s = 0; s < settings.size(); ++s) {
        applySetting(settings[s]);  // the parameters stay put while the workers extract
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                // Worker w takes every workers-th image: of 6 workers, number 2 takes images 2, 8,
                // 14 and so on. Each extraction runs without a pool.
                for (size_t i = w; i < images.size(); i += workers)
                    digests[i][s] = extractionDigest(images[i].image, settings[s].ratio);
            });
        // All workers must finish before the next round changes the shared parameters.
        for (auto& t : threads) t.join();
    }
    // Opened only once every digest is computed, so a run that stops earlier, for instance for
    // lack of images, leaves the old file intact.
    std::ofstream out(kDigestFile, std::ios::trunc);
    out << "# Extraction output digests of the shared FVC images; see extraction_digests_test.cpp.\n"
        << "# Columns: L<extraction level> A<adaptive binarisation> R<ratio in percent>.\n"
        << "image";
    for (const Setting& s : settings) out << " " << s.name();
    out << "\n";
    for (size_t i = 0; i < images.size(); ++i) {
        out << images[i].name;
        for (const std::string& d : digests[i]) out << " " << d;
        out << "\n";
    }
    ASSERT_TRUE(out.good()) << kDigestFile;
}

}  // namespace
}  // namespace lorix
