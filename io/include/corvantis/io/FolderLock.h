#pragma once
// An advisory lock on a data folder: one program at a time keeps its save, logs and
// downloads there. The lock is a lock file in the folder, held while the object lives and
// let go by the system when the process ends in any way, so a crash leaves no stale lock.

#include <string>

namespace Corvantis::IO {

class FolderLock {
public:
    static constexpr const char* kFileName = ".skyblast.lock";

    // Tries to take the lock on `folder` (which must exist); Held() tells whether it did,
    // and Error() why not.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return mFd >= 0; }
    // "in use by another program" when another process holds it; the system's reason
    // when the lock file cannot be opened.
    const std::string& Error() const { return mError; }
    // True when the lock was refused because another process holds it.
    bool Busy() const { return mBusy; }

private:
    int mFd = -1;
    bool mBusy = false;
    std::string mError;
};

}  // namespace Corvantis::IO
