#include <cerrno>
#include <cstring>

#include <corvantis/io/FolderLock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Corvantis::IO {

FolderLock::FolderLock(const std::string& folder) {
    std::string path = folder + "/" + kFileName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        mError = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    // flock, not fcntl locks: those are per process and let go when any descriptor of the
    // file closes, which a later read of the folder by the same program would do.
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int error = errno;
        ::close(fd);
        mBusy = error == EWOULDBLOCK;
        mError = mBusy ? "in use by another program" : "cannot lock " + path + ": " + std::strerror(error);
        return;
    }
    mFd = fd;
}

FolderLock::~FolderLock() {
    if (mFd >= 0) {
        ::close(mFd);
    }
}

}  // namespace Corvantis::IO
