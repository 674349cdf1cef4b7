// The module's exceptions. EngineError, thrown with or without the GIL, reaches Python as
// lorix.Error (a RuntimeError) with the engine's message; wrong arguments are ValueError or
// TypeError, raised while the GIL is held.
#pragma once

#include <stdexcept>
#include <string>

namespace lorix::python {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lorix::python
