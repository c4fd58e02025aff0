#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <engine/errors.h>
#include <engine/files.h>
#include <engine/statics.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_platform.h"

namespace Engine::Files {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw IoError(what + " '" + path + "': " + std::strerror(error));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::error_code& error) {
    throw IoError(what + " '" + path + "': " + error.message());
}

// Loops because write may take fewer bytes than offered: if 4096 of 10000 go through, the next
// round offers 5904. A signal that interrupts the call just repeats it. On failure the descriptor
// is closed here, so callers must not close it again.
void WriteFully(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, since close may overwrite errno; the same holds for the clean-up calls
            // further down.
            int error = errno;
            ::close(fd);
            Fail("cannot write", path, error);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

WriteStepHook sWriteStepHook = nullptr;

// The hook is given the final path, not the temporary name.
void ReachedStep(WriteStep step, const std::string& path) {
    if (sWriteStepHook) {
        sWriteStepHook(step, path);
    }
}

}  // namespace

void SetWriteStepHook(WriteStepHook hook) { sWriteStepHook = hook; }

bool Exists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts. A folder, or a path that
    // cannot be examined, gives false.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::uint8_t> ReadAllBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open", path, errno);
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        // Reads until a result of 0 marks the end instead of trusting a size asked for beforehand,
        // so a file that grows meanwhile is handled too.
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            ::close(fd);
            Fail("cannot read", path, error);
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

std::string ReadAllText(const std::string& path) {
    std::vector<std::uint8_t> bytes = ReadAllBytes(path);
    return {bytes.begin(), bytes.end()};
}

namespace {

// The one replacing write; with a previous name, the file being replaced is first linked
// under that name, so both names always hold a whole file.
void Replace(const std::string& path, const std::uint8_t* data, std::size_t size, const std::string* previous) {
    fs::path target(path);
    if (target.has_parent_path() && !DirectoryExists(target.parent_path().string())) {
        CreateDirectory(target.parent_path().string());
    }
    // Named for this process: two processes saving at once must not write one file.
    std::string temp = path + ".writing-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail("cannot create", temp, errno);
    }
    try {
        WriteFully(fd, data, size, temp);  // closes the file when it fails
    } catch (...) {
        ::unlink(temp.c_str());  // a full disk must not leave a half-written file behind
        throw;
    }
    ReachedStep(WriteStep::TempWritten, path);
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        Fail("cannot flush", temp, error);
    }
    ReachedStep(WriteStep::TempFlushed, path);
    ::close(fd);
    if (previous && Exists(path)) {
        // A hard link renamed over the previous copy: the old contents reach the previous
        // name in one step, and the current name keeps them until the rename below.
        std::string link = *previous + ".writing-" + std::to_string(::getpid());
        ::unlink(link.c_str());
        bool linked = ::link(path.c_str(), link.c_str()) == 0;
        if (!linked && (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV)) {
            // A file system without hard links: the previous copy is written as a file of
            // its own, in the same replacing way.
            try {
                std::vector<std::uint8_t> old = ReadAllBytes(path);
                Replace(*previous, old.data(), old.size(), nullptr);
            } catch (...) {
                ::unlink(temp.c_str());
                throw;
            }
        } else if (!linked || ::rename(link.c_str(), previous->c_str()) != 0) {
            int error = errno;
            ::unlink(link.c_str());
            ::unlink(temp.c_str());
            Fail("cannot keep the previous copy as '" + *previous + "' of", path, error);
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        Fail("cannot replace", path, error);
    }
    // The rename itself lives in the folder: flush the folder too, so the new name is on
    // disk once this returns (best effort: some file systems refuse to sync folders).
    std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    // Where the file system lives in memory (the web build's), this is what writes it out.
    FileReplaced(path);
    ReachedStep(WriteStep::Renamed, path);
}

}  // namespace

void WriteAllBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    Replace(path, data, size, nullptr);
}

void WriteAllBytesKeepingPrevious(const std::string& path, const std::vector<std::uint8_t>& data,
                                  const std::string& previous) {
    Replace(path, data.data(), data.size(), &previous);
}

void WriteAllBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
    WriteAllBytes(path, data.data(), data.size());
}

void WriteAllText(const std::string& path, std::string_view text) {
    WriteAllBytes(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void Changed(const std::string& path) { FileReplaced(path); }

// Writes straight to the end of the file, without the temporary or the flush of Replace, and does
// not create missing folders. A failure midway leaves the part already written.
void AppendAllText(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail("cannot open for appending", path, errno);
    }
    WriteFully(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), path);
    ::close(fd);
}

void Delete(const std::string& path) {
    // A file that is already gone counts as deleted, so a second call does not throw.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        Fail("cannot delete", path, errno);
    }
}

void Move(const std::string& from, const std::string& to) {
    std::error_code error;
    // Replaces a file that already has the new name. Moving between file systems fails, as rename
    // does not copy.
    fs::rename(from, to, error);
    if (error) {
        Fail("cannot move to '" + to + "'", from, error);
    }
}

void CreateDirectory(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // A folder that already exists is no error. The extra check covers a path that is not a folder
    // although no error was set, and not_a_directory then supplies the reason.
    if (error || !DirectoryExists(path)) {
        Fail("cannot create folder", path, error ? error : std::make_error_code(std::errc::not_a_directory));
    }
}

void DeleteDirectory(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        Fail("cannot delete folder", path, error);
    }
}

// An empty file gives 0, so test for a negative result to detect a missing file or a folder.
std::int64_t Size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return info.st_size;
}

}  // namespace Engine::Files

namespace {
// A hook left set would call into a test that has ended: none again with every other
// process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Engine::Files write-step hook", Engine::Statics::ResetRank::Settings,
                                            [] { Engine::Files::SetWriteStepHook(nullptr); }};
}  // namespace
