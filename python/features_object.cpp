#include "python/features_object.h"

#include <pybind11/numpy.h>

namespace py = pybind11;

namespace lorix::python {

namespace {

// A fresh numpy array holding a copy of count values.
template <class T>
py::array_t<T> arrayOf(const T* values, int count) {
    py::array_t<T> out(count);
    std::copy_n(values, count, out.mutable_data());
    return out;
}

// The singular points as rows (x, y, direction, type).
py::array_t<int32_t> singularRows(const SingularPoints& s) {
    py::array_t<int32_t> out({s.singularCount, 4});
    auto r = out.mutable_unchecked<2>();
    for (int i = 0; i < s.singularCount; ++i) {
        r(i, 0) = s.singularX[i];
        r(i, 1) = s.singularY[i];
        r(i, 2) = s.singularDirection[i];
        r(i, 3) = s.singularType[i];
    }
    return out;
}

// The meaningful square of the block map, row stride 30 in the record.
py::array_t<uint8_t> blockSquare(const FingerprintFeatures& f) {
    const int side = f.blockMapSize;
    py::array_t<uint8_t> out({side, side});
    auto r = out.mutable_unchecked<2>();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) r(y, x) = f.blockMap[y * kBlockMapSide + x];
    return out;
}

py::object enhancedImage(const Features& f) {
    if (f.enhanced.empty()) return py::none();
    py::array_t<uint8_t> out({f.enhancedHeight, f.enhancedWidth});
    std::copy(f.enhanced.begin(), f.enhanced.end(), out.mutable_data());
    return out;
}

std::string describe(const Features& f) {
    std::string text = "<lorix.Features: " + std::to_string(f.features->minutiaCount) + " minutiae, " +
                       std::to_string(f.singular.singularCount) + " singular points";
    if (f.highQuality) text += *f.highQuality ? ", HIGH quality" : ", LOW quality";
    return text + ">";
}

}  // namespace

void bindFeatures(py::module_& m) {
    py::class_<Features>(m, "Features",
                         "The features of one fingerprint. Coordinates are engine-scale pixels (x the "
                         "column, y the row); directions whole degrees 0..359, 0 pointing left, 90 down.")
        .def_property_readonly("minutia_count", [](const Features& f) { return f.features->minutiaCount; })
        .def_property_readonly("x", [](const Features& f) { return arrayOf(f.features.x, f.features->minutiaCount); })
        .def_property_readonly("y", [](const Features& f) { return arrayOf(f.features.y, f.features->minutiaCount); })
        .def_property_readonly(
            "direction", [](const Features& f) { return arrayOf(f.features.direction, f.features->minutiaCount); })
        .def_property_readonly(
            "curvature", [](const Features& f) { return arrayOf(f.features.curvature, f.features->minutiaCount); },
            "Orientation spread around each minutia, 0..255.")
        .def_property_readonly(
            "kind",
            [](const Features& f) -> py::object {
                if (!f.kind) return py::none();
                return arrayOf(f.kind->data(), static_cast<int>(f.kind->size()));
            },
            "0 ridge ending, 1 bifurcation; None for features read from a database.")
        .def_property_readonly(
            "singular_points", [](const Features& f) { return singularRows(f.singular); },
            "Rows (x, y, direction, type); type +1 core, -1 delta, +-2 full turn.")
        .def_property_readonly(
            "block_map", [](const Features& f) { return blockSquare(*f.features); },
            "Orientation codes 0..119 (1.5 degree steps), 127 none, 255 background.")
        .def_property_readonly("unsaturated_share", [](const Features& f) { return f.singular.unsaturatedShare; })
        .def_property_readonly(
            "quality",
            [](const Features& f) -> py::object {
                if (!f.highQuality) return py::none();
                return py::str(*f.highQuality ? "HIGH" : "LOW");
            },
            "\"HIGH\" or \"LOW\" for an extraction; None for features read from a database.")
        .def_property_readonly("enhanced", &enhancedImage,
                               "The enhanced image (uint8, as large as the input); None for database features.")
        .def("__repr__", &describe);
}

}  // namespace lorix::python
