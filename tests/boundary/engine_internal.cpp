// Must not compile from outside the engine: the matcher's workspace is the engine's own.
#include "engine/matching/match_workspace.h"
