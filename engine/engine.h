// The Lorix engine: feature extraction, matching, generalization, the database and
// identification. Outside code includes only this header.
#pragma once

#include "engine/byte_image.h"
#include "engine/engine_params.h"
#include "engine/features.h"
#include "engine/geometry.h"
#include "engine/match_workspace.h"
#include "engine/block_map_alignment.h"
#include "engine/rotation_shift.h"
#include "engine/pair_table.h"
#include "engine/matcher.h"
#include "engine/generalization.h"
