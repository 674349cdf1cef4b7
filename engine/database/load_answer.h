// What a database load answers when reading its records stopped, for the whole file and a shard.
#pragma once

#include <cstdint>

#include "lorix/parts/record_serialization.h"

namespace lorix {

// How a load answers a file whose records stopped as stop: 0 for the end of the file or a torn
// tail that the format drops quietly, E_FAIL for everything else.
int32_t loadAnswerForStop(const RecordReadResult& stop);

}  // namespace lorix
