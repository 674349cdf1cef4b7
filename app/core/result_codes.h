// The failure code of the operations that answer 0 for success; one definition for all layers.
#pragma once

#include "lorix/engine.h"
