// The Lorix engine: feature extraction, matching, generalization, the database and
// identification. Outside code includes only this header.
#pragma once

#include "engine/byte_image.h"
#include "engine/engine_params.h"
#include "engine/features.h"
#include "engine/geometry.h"
#include "engine/match_workspace.h"
#include "engine/database_file.h"
#include "engine/database_record.h"
#include "engine/fingerprint_database.h"
#include "engine/record_serialization.h"
#include "engine/result_codes.h"
#include "engine/stopwatch.h"
