// The interchange templates (ISO, ANSI, xyt), their mapping from and to Lorix features, the
// Lorix extension data and the detection of a template's format.
#pragma once

#include "lorix/parts/ansi_template.h"
#include "lorix/parts/extraction_capture.h"
#include "lorix/parts/iso_template.h"
#include "lorix/parts/lorix_extension.h"
#include "lorix/parts/minutia_conversion.h"
#include "lorix/parts/minutiae_template.h"
#include "lorix/parts/template_format.h"
#include "lorix/parts/template_mapping.h"
#include "lorix/parts/xyt_template.h"
