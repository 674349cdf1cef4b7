// Appending one record to the database file without ever burying records behind a torn one.
//
// An append that was interrupted (a crash, a full disk) can leave the file ending inside a
// record. Anything appended after such a tail would be read from the wrong offset and be lost.
// So an append first walks the file: a torn last record is cut off (it was never complete, so
// nothing is lost) and the new record starts on a record boundary. A file that holds a damaged
// record (a value outside the data model) is not appended to: the new record would sit behind
// the damage, where no load reaches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/features.h"
#include "engine/database/record_serialization.h"

namespace lorix {

struct DatabaseFileCheck {
    bool exists = false;
    int32_t records = 0;          // complete records from the start
    int64_t completeBytes = 0;    // end of the last complete record
    int64_t fileBytes = 0;
    bool torn = false;            // the file ends inside a record
    bool damaged = false;         // a record holds a value outside the data model
};

// Walks the records of the file at path. 0, or E_FAIL when it exists but cannot be read.
int32_t checkDatabaseFile(const std::string& path, DatabaseFileCheck& check);

struct AppendReport {
    int64_t droppedTailBytes = 0;  // bytes of a torn last record cut off before appending
    bool damagedFile = false;      // refused: the file holds a damaged record
};

// Appends one record (name cut to 40 characters) at the end of the file at path, creating it
// when missing. 0 on success; E_FAIL when features holds no minutiae, the file is damaged, or
// it cannot be opened or written (a partial write is undone).
int32_t appendRecordToFile(const std::string& path, std::string_view name, const FingerprintFeatures& features,
                           const SingularPoints& singular, AppendReport* report = nullptr);

}  // namespace lorix
