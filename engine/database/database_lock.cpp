#include "engine/database/database_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace lorix {

bool lockDatabaseFile(int fd, DatabaseLock kind) {
    const int operation = kind == DatabaseLock::Exclusive ? LOCK_EX : LOCK_SH;
    for (;;) {
        if (::flock(fd, operation) == 0) return true;
        if (errno == EINTR) continue;
        // A file system without locks still serves one process at a time; refusing every load
        // and append there would help nobody.
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    }
}

}  // namespace lorix
