// The Lorix engine: feature extraction, matching, generalization, the database and
// identification. Outside code includes only this header.
#pragma once

// Core: feature records, parameters, geometry tables, working images, result codes, timing.
#include "engine/core/byte_image.h"
#include "engine/core/engine_params.h"
#include "engine/core/features.h"
#include "engine/core/geometry.h"
#include "engine/core/result_codes.h"
#include "engine/core/stopwatch.h"

// Extraction: the stages in pipeline order, then the driver that runs them.
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/orientation/orientation_estimator.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/binarization/binarization.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/thinning/thinning.h"
#include "engine/extraction/skeleton/skeleton_repair.h"
#include "engine/extraction/minutiae/minutiae_detection.h"
#include "engine/extraction/minutiae/minutiae_filtering.h"
#include "engine/extraction/extraction.h"
#include "engine/extraction/threads/extraction_threads.h"

// Matching: block-map alignment, rotation and shift, the matcher, generalization.
#include "engine/matching/block_map_alignment.h"
#include "engine/matching/rotation_shift.h"
#include "engine/matching/pair_table.h"
#include "engine/matching/match_workspace.h"
#include "engine/matching/matcher.h"
#include "engine/matching/generalization.h"

// Database: records, their byte layout, the file, the in-memory database and its search order.
#include "engine/database/database_record.h"
#include "engine/database/record_serialization.h"
#include "engine/database/database_file.h"
#include "engine/database/database_shard.h"
#include "engine/database/fingerprint_database.h"

// Templates: the interchange formats, the mapping from and to Lorix features, format detection.
#include "engine/templates/minutiae_template.h"
#include "engine/templates/iso_template.h"
#include "engine/templates/ansi_template.h"
#include "engine/templates/xyt_template.h"
#include "engine/templates/lorix_extension.h"
#include "engine/templates/minutia_conversion.h"
#include "engine/templates/template_mapping.h"
#include "engine/templates/template_format.h"
#include "engine/templates/extraction_capture.h"
