// Log lines that tell the operator what the database file was found to hold when it was loaded
// or appended to. Empty when there is nothing to tell.
#pragma once

#include <string>

#include "lorix/database.h"

namespace lorix {

// After loadDatabase: a file that could not be read, an incomplete last record (an interrupted
// enrollment) or a damaged record, with how many records were kept.
std::string databaseLoadNotice(const std::string& path, const DatabaseLoadReport& report);
// True when the load found trouble the operator must be shown (a missing file is no trouble).
bool loadNeedsWarning(const DatabaseLoadReport& report);
// After appendRecordToFile: a torn tail that was cut off, a damaged file that was refused, or
// why the record could not be written.
std::string databaseAppendNotice(const std::string& path, const AppendReport& report);

}  // namespace lorix
