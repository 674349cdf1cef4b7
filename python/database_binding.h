// lorix.Database.
#pragma once

#include <pybind11/pybind11.h>

namespace lorix::python {

void bindDatabase(pybind11::module_& m);

}  // namespace lorix::python
