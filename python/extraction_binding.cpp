// lorix.extract: the features of an image array or file, with the GIL released while the engine
// works.
#include "python/extraction_binding.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "python/engine_access.h"
#include "python/errors.h"
#include "python/features_object.h"
#include "python/image_binding.h"

namespace py = pybind11;

namespace lorix::python {

namespace {

constexpr int kMaxRatio = 1000;

// Keeps the minutia kinds, which only the extraction's own record holds.
class KindKeeper : public ExtractionTrace {
public:
    explicit KindKeeper(std::vector<int32_t>& kinds) : kinds_(kinds) {}
    void stageDone(const char*, TraceView, int, int, uint8_t* const*) override {}
    void extractionDone(int, int, uint8_t* const*, const ExtractionResult& result) override {
        kinds_.assign(result.minutiaKind, result.minutiaKind + result.count);
    }

private:
    std::vector<int32_t>& kinds_;
};

// Extracts the image in place (it becomes the enhanced image) and keeps a copy of that.
void extractRows(int width, int height, uint8_t** rows, int ratio, std::optional<int> level, Features& out) {
    std::vector<int32_t> kinds;
    KindKeeper keeper(kinds);
    {
        EngineCall call(level, std::nullopt);
        out.highQuality = extractFeatures(width, height, rows, ratio, *out.features, out.singular, &keeper) == 1;
    }
    kinds.resize(static_cast<size_t>(out.features->minutiaCount));
    out.kind = std::move(kinds);
    out.enhancedWidth = width;
    out.enhancedHeight = height;
    out.enhanced.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) std::copy_n(rows[y], width, out.enhanced.data() + static_cast<size_t>(y) * width);
}

Features extract(const py::object& image, int ratio, std::optional<int> level) {
    if (ratio < 1 || ratio > kMaxRatio)
        throw py::value_error("ratio is a whole percentage 1.." + std::to_string(kMaxRatio) + ", not " +
                              std::to_string(ratio));
    if (level && (*level < 0 || *level > 3))
        throw py::value_error("the extraction level is 0 (SPEED) .. 3 (QUALITY), not " + std::to_string(*level));
    Features out;
    std::string path;
    if (asPath(image, path)) {
        py::gil_scoped_release released;
        FingerprintImage file;
        readImageFile(path, file);
        extractRows(file.width(), file.height(), file.rowPointers(), ratio, level, out);
        return out;
    }
    GreyPixels pixels = pixelsOfArray(image);
    py::gil_scoped_release released;
    extractRows(pixels.width, pixels.height, pixels.rows.data(), ratio, level, out);
    return out;
}

}  // namespace

void bindExtraction(py::module_& m) {
    m.def("extract", &extract, py::arg("image"), py::arg("ratio") = 100, py::arg("level") = py::none(),
          "Extracts the features of a fingerprint image: a 2-D uint8 array (dark ridges on white) or "
          "the path of an image file. ratio is the image's scale in percent (100: taken at the "
          "engine's resolution); level the extraction level 0 (SPEED) .. 3 (QUALITY), None for the "
          "engine's current one.");
}

}  // namespace lorix::python
