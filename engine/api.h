// The engine's installed API: what programs outside the project include (and what
// liblorix_engine.so exports). The stages behind extractFeatures and matchFeatures are the
// library's own. docs/library.md says what is safe from several threads.
#pragma once

#include "engine/core/byte_image.h"
#include "engine/core/engine_params.h"
#include "engine/core/features.h"
#include "engine/core/geometry.h"
#include "engine/core/result_codes.h"
#include "engine/core/stopwatch.h"
#include "engine/extraction/extraction.h"
#include "engine/extraction/threads/extraction_threads.h"
#include "engine/matching/generalization.h"
#include "engine/matching/match_workspace.h"
#include "engine/matching/matcher.h"
#include "engine/database/database_file.h"
#include "engine/database/database_record.h"
#include "engine/database/fingerprint_database.h"
#include "engine/database/record_serialization.h"
#include "engine/templates/ansi_template.h"
#include "engine/templates/extraction_capture.h"
#include "engine/templates/iso_template.h"
#include "engine/templates/lorix_extension.h"
#include "engine/templates/minutia_conversion.h"
#include "engine/templates/minutiae_template.h"
#include "engine/templates/template_format.h"
#include "engine/templates/template_mapping.h"
#include "engine/templates/xyt_template.h"
