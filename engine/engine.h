// The Lorix engine: feature extraction, matching, generalization, the database and
// identification. Outside code includes only this header.
#pragma once

// Extraction stages: ridge smoothing to minutiae filtering, and the extraction driver.
#include "engine/ridge_smoothing.h"
#include "engine/binarization.h"
#include "engine/thinning.h"

#include "engine/byte_image.h"
#include "engine/engine_params.h"
#include "engine/features.h"
#include "engine/geometry.h"
#include "engine/match_workspace.h"
