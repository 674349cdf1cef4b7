// The result codes of the input layer: 0 for success, E_FAIL for any failure; one definition
// for all layers.
#pragma once

#include "lorix/result_codes.h"
