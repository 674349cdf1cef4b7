// The engine operations bound for the program. Each hook stays empty until its engine
// operation is part of the build; an empty hook makes the workflows see no features.
#include "app/engine_hooks.h"

namespace lorix {

EngineHooks defaultEngineHooks() { return EngineHooks{}; }

}  // namespace lorix
