#include "engine/database/database_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace lorix {

bool lockDatabaseFile(int fd, DatabaseLock kind) {
    const int operation = kind == DatabaseLock::Exclusive ? LOCK_EX : LOCK_SH;
    for (;;) {
        if (::flock(fd, operation) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace lorix
