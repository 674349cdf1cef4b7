// The result codes of the input layer: 0 for success, E_FAIL for any failure (the engine's).
#pragma once

#include "engine/result_codes.h"
