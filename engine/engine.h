// The Lorix engine: feature extraction, matching, generalization, the database and
// identification. Outside code includes only this header.
#pragma once

#include "engine/byte_image.h"
#include "engine/engine_params.h"
#include "engine/features.h"
#include "engine/geometry.h"
#include "engine/match_workspace.h"
#include "engine/image_filters.h"
#include "engine/orientation_estimator.h"
#include "engine/block_orientation.h"
#include "engine/pixel_orientation.h"
#include "engine/singular_points.h"
#include "engine/segmentation.h"
#include "engine/database_file.h"
#include "engine/database_record.h"
#include "engine/fingerprint_database.h"
#include "engine/record_serialization.h"
#include "engine/result_codes.h"
#include "engine/stopwatch.h"
