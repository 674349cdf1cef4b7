// The scanners: the U.are.U scanner with its capture backends, and the Compaq scanner on a
// parallel port. For the project's programs: the installed library does not carry them.
#pragma once

#include "lorix/parts/capture_backend.h"
#include "lorix/parts/compaq_scanner.h"
#include "lorix/parts/fprint_backend.h"
#include "lorix/parts/parallel_port.h"
#include "lorix/parts/uareu_scanner.h"
#include "lorix/parts/uareu_types.h"
