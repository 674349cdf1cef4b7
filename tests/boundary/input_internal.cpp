// Must not compile from outside the input layer: the libfprint loader is its own.
#include "input/scanners/fprint_library.h"
