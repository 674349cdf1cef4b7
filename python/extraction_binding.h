// lorix.extract.
#pragma once

#include <pybind11/pybind11.h>

namespace lorix::python {

void bindExtraction(pybind11::module_& m);

}  // namespace lorix::python
