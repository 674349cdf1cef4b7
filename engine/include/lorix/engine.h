// The Lorix engine: feature records, parameters, result codes, extraction, matching and
// generalization. The interchange templates are in lorix/templates.h, the database in
// lorix/database.h. docs/library.md says what is safe from several threads.
#pragma once

#include "lorix/engine_params.h"
#include "lorix/extraction.h"
#include "lorix/extraction_threads.h"
#include "lorix/features.h"
#include "lorix/generalization.h"
#include "lorix/match_workspace.h"
#include "lorix/matcher.h"
#include "lorix/result_codes.h"
#include "lorix/stopwatch.h"
