#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// A save counts as written once fsync says its bytes are on disk, and a flush that fails
// must fail the save. The web build's node programs reach the real file system, and there
// fsync must give the system's answer as it does natively, not a success for a flush that
// never happened.

namespace {

struct SyncCase {
    const char* name;
    std::string path;
    int flags;
    bool closedFirst;  // the descriptor is closed before the flush
    int error;         // 0: the flush succeeds
};

TEST(FileSyncTest, FsyncGivesTheSystemsAnswer) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / "file-sync";
    fs::create_directories(folder);
    const SyncCase cases[] = {
        {"a written file", (folder / "written").string(), O_WRONLY | O_CREAT | O_TRUNC, false, 0},
        {"a folder", folder.string(), O_RDONLY | O_DIRECTORY, false, 0},
        {"a device that cannot flush", "/dev/null", O_WRONLY, false, EINVAL},
        {"a closed descriptor", (folder / "closed").string(), O_WRONLY | O_CREAT | O_TRUNC, true, EBADF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = ::open(c.path.c_str(), c.flags | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        if ((c.flags & O_WRONLY) != 0) {
            ASSERT_EQ(::write(fd, "save", 4), 4) << std::strerror(errno);
        }
        if (c.closedFirst) {
            ::close(fd);
        }
        errno = 0;
        int result = ::fsync(fd);
        int error = errno;
        if (!c.closedFirst) {
            ::close(fd);
        }
        if (c.error == 0) {
            EXPECT_EQ(result, 0) << std::strerror(error);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, c.error) << std::strerror(error);
        }
    }
}

}  // namespace
