// lorix.write_template and lorix.read_template: features to and from ISO/IEC 19794-2, ANSI
// INCITS 378 and xyt template bytes.
#pragma once

#include <pybind11/pybind11.h>

namespace lorix::python {

void bindTemplates(pybind11::module_& m);

}  // namespace lorix::python
