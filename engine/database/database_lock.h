// The advisory lock that orders every reader and writer of one database file, in every process:
// appends (walk, cut, write) hold it exclusively, loads hold it shared.
#pragma once

namespace lorix {

enum class DatabaseLock { Shared, Exclusive };

// Waits for the lock on the whole file open at fd; it is released when fd is closed. False (with
// errno set) when the system refuses it; true without a lock on a file system that has none.
bool lockDatabaseFile(int fd, DatabaseLock kind);

}  // namespace lorix
