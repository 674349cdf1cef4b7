// The scanners: the U.are.U scanner with its capture backends, and the Compaq scanner on a
// parallel port. For the project's programs: the installed library does not carry them.
#pragma once

#include "lorix/capture_backend.h"
#include "lorix/compaq_scanner.h"
#include "lorix/fprint_backend.h"
#include "lorix/parallel_port.h"
#include "lorix/uareu_scanner.h"
#include "lorix/uareu_types.h"
