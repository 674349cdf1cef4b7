// Compiles from outside the libraries: the front doors and the app's own headers.
#include "app/core/lorix_app.h"
#include "lorix/database.h"
#include "lorix/engine.h"
#include "lorix/identification.h"
#include "lorix/images.h"
#include "lorix/readable_file.h"
#include "lorix/scanners.h"
#include "lorix/templates.h"
