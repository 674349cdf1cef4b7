// Templates extracted from the shared FVC sets, for benchmarks that want real records: every
// image of a set in file-name order, extracted once per process at the default settings.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lorix/parts/extraction.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_image.h"

namespace lorix::bench {

struct FvcTemplate {
    std::string name;  // the image's file name without its folder ("101_1.tif")
    std::unique_ptr<FeaturesBuffer> features;
};

// The templates of LORIX_SHARED_DATA/<set>; empty when the set is not there.
inline std::vector<FvcTemplate> extractFvcSet(const std::string& set) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(LORIX_SHARED_DATA) + "/" + set, error))
        if (entry.path().extension() == ".tif") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<FvcTemplate> templates;
    for (const auto& path : paths) {
        FingerprintImage image;
        if (image.readTiff(path.string()) != 0) continue;
        FvcTemplate t{path.filename().string(), std::make_unique<FeaturesBuffer>()};
        SingularPoints singular;
        extractFeatures(image.width(), image.height(), image.rowPointers(), 100, **t.features, singular);
        templates.push_back(std::move(t));
    }
    return templates;
}

}  // namespace lorix::bench
