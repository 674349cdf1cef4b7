// The Lorix engine: feature extraction, matching, generalization, the database and
// identification. Outside code includes only this header.
#pragma once

// Extraction stages: ridge smoothing to minutiae filtering, and the extraction driver.
#include "engine/ridge_smoothing.h"
#include "engine/binarization.h"
#include "engine/thinning.h"
#include "engine/reorientation.h"
#include "engine/skeleton_repair.h"
#include "engine/minutiae_detection.h"
#include "engine/minutiae_filtering.h"
#include "engine/extraction.h"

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
