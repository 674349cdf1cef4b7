// The interchange templates (ISO, ANSI, xyt), their mapping from and to Lorix features, the
// Lorix extension data and the detection of a template's format.
#pragma once

#include "lorix/ansi_template.h"
#include "lorix/extraction_capture.h"
#include "lorix/iso_template.h"
#include "lorix/lorix_extension.h"
#include "lorix/minutia_conversion.h"
#include "lorix/minutiae_template.h"
#include "lorix/template_format.h"
#include "lorix/template_mapping.h"
#include "lorix/xyt_template.h"
