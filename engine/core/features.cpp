#include "lorix/parts/features.h"

#include <cstring>

namespace lorix {

namespace {

void copyBlockSquare(const FingerprintFeatures& src, FingerprintFeatures& dst) {
    const int n = src.blockMapSize < 0 ? 0 : (src.blockMapSize > kBlockMapSide ? kBlockMapSide : src.blockMapSize);
    for (int row = 0; row < n; ++row)
        std::memcpy(dst.blockMap + row * kBlockMapSide, src.blockMap + row * kBlockMapSide, n);
}

void copyMinutiae(const FingerprintFeatures& src, FingerprintFeatures& dst) {
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(src.minutiaCount);
    if (bytes == 0) return;
    std::memcpy(dst.minutiaX, src.minutiaX, bytes);
    std::memcpy(dst.minutiaY, src.minutiaY, bytes);
    std::memcpy(dst.minutiaDirection, src.minutiaDirection, bytes);
    std::memcpy(dst.minutiaCurvature, src.minutiaCurvature, bytes);
}

}  // namespace

FingerprintFeatures* cloneFeatures(const FingerprintFeatures& src) {
    const size_t n = src.minutiaCount > 0 ? static_cast<size_t>(src.minutiaCount) : 0;
    void* block = std::calloc(1, sizeof(FingerprintFeatures) + 4 * n * sizeof(int32_t));
    if (!block) return nullptr;
    auto* copy = static_cast<FingerprintFeatures*>(block);
    auto* arrays = reinterpret_cast<int32_t*>(copy + 1);
    copy->minutiaCount = static_cast<int32_t>(n);
    copy->minutiaX = arrays;
    copy->minutiaY = arrays + n;
    copy->minutiaDirection = arrays + 2 * n;
    copy->minutiaCurvature = arrays + 3 * n;
    copyMinutiae(src, *copy);
    copy->blockMapSize = src.blockMapSize;
    copyBlockSquare(src, *copy);
    return copy;
}

CompactFeatures cloneFeaturesOwned(const FingerprintFeatures& src) { return CompactFeatures(cloneFeatures(src)); }

void copyFeatures(const FingerprintFeatures& src, FingerprintFeatures& dst) {
    dst.minutiaCount = src.minutiaCount;
    copyMinutiae(src, dst);
    dst.blockMapSize = src.blockMapSize;
    copyBlockSquare(src, dst);
}

FeaturesBuffer::FeaturesBuffer(const FeaturesBuffer& other) {
    aim();
    *this = other;
}

FeaturesBuffer& FeaturesBuffer::operator=(const FeaturesBuffer& other) {
    if (this != &other) {
        std::memcpy(features.blockMap, other.features.blockMap, kBlockMapBytes);
        copyFeatures(other.features, features);
    }
    return *this;
}

}  // namespace lorix
