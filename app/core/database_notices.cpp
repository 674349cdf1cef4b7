#include "app/core/database_notices.h"

namespace lorix {

bool loadNeedsWarning(const DatabaseLoadReport& report) {
    const bool unreadable = !report.opened && !report.missing && !report.error.empty();
    return unreadable || report.damaged || report.tornBytes > 0 || (report.opened && !report.error.empty());
}

std::string databaseLoadNotice(const std::string& path, const DatabaseLoadReport& report) {
    if (!report.opened && !report.missing && !report.error.empty())
        return "Database file " + path + " can not be read (" + report.error +
               "); no records were loaded, and nothing will be stored in it\n";
    if (report.damaged)
        return "Database file " + path + " holds a damaged record after " + std::to_string(report.recordsRead) +
               " good ones; the records after it were not loaded, and nothing will be stored in it until it is "
               "repaired\n";
    if (report.tornBytes > 0)
        return "Database file " + path + " ends inside an incomplete record (" + std::to_string(report.tornBytes) +
               " bytes, an interrupted enrollment); it is ignored and will be removed at the next enrollment\n";
    if (report.opened && !report.error.empty())
        return "Database file " + path + " could not be read to its end (" + report.error + "); " +
               std::to_string(report.recordsRead) + " records were loaded\n";
    return {};
}

std::string databaseAppendNotice(const std::string& path, const AppendReport& report) {
    if (report.damagedFile) return "Database file " + path + " holds a damaged record; the new record was not stored\n";
    if (report.droppedTailBytes > 0)
        return "Database file " + path + " ended inside an incomplete record (" +
               std::to_string(report.droppedTailBytes) + " bytes); it was removed before the new record was stored\n";
    if (!report.error.empty())
        return "Database file " + path + ": " + report.error + "; the new record was not stored\n";
    return {};
}

}  // namespace lorix
