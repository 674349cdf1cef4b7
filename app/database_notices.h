// Log lines that tell the operator what the database file was found to hold when it was loaded
// or appended to. Empty when there is nothing to tell.
#pragma once

#include <string>

#include "engine/engine.h"

namespace lorix {

// After loadDatabase: an incomplete last record (an interrupted enrollment) or a damaged record.
std::string databaseLoadNotice(const std::string& path, const DatabaseLoadReport& report);
// After appendRecordToFile: a torn tail that was cut off, or a damaged file that was refused.
std::string databaseAppendNotice(const std::string& path, const AppendReport& report);

}  // namespace lorix
