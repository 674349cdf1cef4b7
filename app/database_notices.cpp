#include "app/database_notices.h"

namespace lorix {

std::string databaseLoadNotice(const std::string& path, const DatabaseLoadReport& report) {
    if (report.damaged)
        return "Database file " + path + " holds a damaged record after " + std::to_string(report.recordsRead) +
               " good ones; the records after it were not loaded\n";
    if (report.tornBytes > 0)
        return "Database file " + path + " ends inside an incomplete record (" + std::to_string(report.tornBytes) +
               " bytes, an interrupted enrollment); it is ignored and will be removed at the next enrollment\n";
    return {};
}

std::string databaseAppendNotice(const std::string& path, const AppendReport& report) {
    if (report.damagedFile)
        return "Database file " + path + " holds a damaged record; the new record was not stored\n";
    if (report.droppedTailBytes > 0)
        return "Database file " + path + " ended inside an incomplete record (" +
               std::to_string(report.droppedTailBytes) + " bytes); it was removed before the new record was stored\n";
    return {};
}

}  // namespace lorix
