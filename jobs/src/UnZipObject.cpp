#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <corvantis/jobs/UnZip.h>
#include <engine/errors.h>
#include <engine/files.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZipDirectoryScan.h"

namespace Corvantis::UnZip {

namespace {

constexpr std::size_t kReadBlock = std::size_t{256} * 1024;
// Progress stays below 1 until the extraction has ended.
constexpr float kBelowOne = 0.99999994f;

// Reads errno, so it has to come before any other call that might change it.
std::string SystemText() { return std::strerror(errno); }

// Feeds libarchive from a std::istream, and knows how far into it the reader is.
struct StreamSource {
    std::istream* in = nullptr;
    // A member, because libarchive goes on using the returned block after Read has returned.
    std::vector<char> buffer = std::vector<char>(kReadBlock);
    std::int64_t position = 0;

    // Fills the block until it is full or the stream gives no more. A return of 0 tells libarchive
    // that the input has ended.
    static la_ssize_t Read(archive*, void* data, const void** block) {
        auto& self = *static_cast<StreamSource*>(data);
        // Straight from the stream buffer: a short read is no end of the stream.
        std::streambuf* buffer = self.in->rdbuf();
        std::streamsize got = 0;
        auto wanted = static_cast<std::streamsize>(self.buffer.size());
        while (got < wanted) {
            std::streamsize n = buffer->sgetn(self.buffer.data() + got, wanted - got);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        self.position += got;
        *block = self.buffer.data();
        return static_cast<la_ssize_t>(got);
    }
    // Zip keeps its directory at the end of the archive, so the reader has to jump around. Returns
    // the new absolute position, which also becomes the base of later relative seeks.
    static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence) {
        auto& self = *static_cast<StreamSource*>(data);
        std::ios_base::seekdir dir = whence == SEEK_SET   ? std::ios_base::beg
                                     : whence == SEEK_CUR ? std::ios_base::cur
                                                          : std::ios_base::end;
        // A relative move becomes an absolute one: at position 1000 an offset of 24 goes to byte
        // 1024.
        if (dir == std::ios_base::cur) {
            offset += self.position;  // the buffer's own position runs ahead of ours only by reads
            dir = std::ios_base::beg;
        }
        std::streamoff at = self.in->rdbuf()->pubseekoff(offset, dir, std::ios_base::in);
        if (at < 0) {
            return ARCHIVE_FATAL;
        }
        self.position = at;
        return at;
    }
    // Returns how far it moved. On a failed seek it returns 0, and libarchive then reads through
    // the bytes instead.
    static la_int64_t Skip(archive* a, void* data, la_int64_t request) {
        auto& self = *static_cast<StreamSource*>(data);
        std::int64_t from = self.position;
        la_int64_t to = Seek(a, data, request, SEEK_CUR);
        return to < 0 ? 0 : to - from;
    }
};

// Lets a unique_ptr free the reader on each way out, exceptions included.
struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Owns one descriptor. A moved-from object holds -1, so the descriptor is closed once.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            mFd = other.mFd;
            other.mFd = -1;
        }
        return *this;
    }
    int Get() const { return mFd; }
    void Reset() {
        if (mFd >= 0) {
            ::close(mFd);
        }
        mFd = -1;
    }

private:
    int mFd;
};

// Both slashes separate, so 'a/b\c' gives a, b and c. A trailing separator adds an empty last
// part, and even an empty name gives one part, so back() is valid on the result.
std::vector<std::string> SplitName(const std::string& name) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// Opens (creating as needed) folders beneath the destination; a link or file where a
// folder belongs fails instead of being followed.
class FolderMaker {
public:
    explicit FolderMaker(const std::string& root) {
        // This error may be ignored because the open below fails if the folder is not there.
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        mRoot = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (mRoot.Get() < 0) {
            throw Engine::IoError("Cannot open the destination folder '" + root + "': " + SystemText());
        }
    }

    // The folder of the given components (an empty list is the destination itself).
    int Open(const std::vector<std::string>& parts, std::size_t count, const std::string& entry) {
        // The returned descriptor stays owned by this object and is valid only until Open is asked
        // for another folder; callers must not close it. The key of the first two of a, b, c is
        // "a/b/".
        std::string key;
        for (std::size_t i = 0; i < count; ++i) {
            key += parts[i];
            key += '/';
        }
        if (count == 0) {
            return mRoot.Get();
        }
        // Neighbouring entries often share a folder, so the last one is kept open to spare the
        // walk.
        if (mLast.Get() >= 0 && key == mLastKey) {
            return mLast.Get();
        }
        Fd current;
        int parent = mRoot.Get();
        // Goes down one component at a time from an open parent, since O_NOFOLLOW guards only the
        // last component of a path; a link higher up in a longer path would be followed.
        for (std::size_t i = 0; i < count; ++i) {
            const char* part = parts[i].c_str();
            // An existing name is accepted here, and the openat below finds out whether it is a
            // real folder.
            if (::mkdirat(parent, part, 0755) != 0 && errno != EEXIST) {
                throw Engine::IoError("Cannot create a folder for the entry '" + entry + "': " + SystemText());
            }
            Fd next(::openat(parent, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.Get() < 0) {
                throw Engine::IoError("Cannot open a folder for the entry '" + entry +
                                      "' (a link or a file is in "
                                      "its way): " +
                                      SystemText());
            }
            // Closes the previous parent, which is no longer needed once its child is open. The
            // root stays open, as parent holds only its number.
            current = std::move(next);
            parent = current.Get();
        }
        mLast = std::move(current);
        mLastKey = key;
        return mLast.Get();
    }

private:
    Fd mRoot;
    Fd mLast;
    std::string mLastKey;
};

// Prefers the UTF-8 form and falls back to the stored bytes. With neither, the name is empty and
// EntryNameProblem refuses it.
std::string EntryName(archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    return raw ? std::string(raw) : std::string();
}

// Writes at a given offset because libarchive hands out blocks with their own positions; a skipped
// stretch reads back as zeros. On failure errno is left for the caller's message.
bool WriteAt(int fd, const char* data, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

// Why writing `expanded` bytes in all, up to and with the entry `name`, goes past the
// limits for an archive of `archiveBytes` (0: unknown, no ratio), or nothing.
std::optional<std::string> LimitProblem(const UnZipLimits& limits, std::int64_t expanded, std::int64_t archiveBytes,
                                        const std::string& name) {
    if (expanded > limits.maxTotalBytes) {
        return "Refused the entry '" + name + "': the archive expands past the limit of " +
               std::to_string(limits.maxTotalBytes) + " bytes.";
    }
    // Small expansions up to ratioFreeBytes are exempt from the ratio. Beyond that, with a ratio
    // of 100 for instance, an archive of 1,000 bytes may expand to 100,000 bytes but not to
    // 100,001.
    if (archiveBytes > 0 && expanded > limits.ratioFreeBytes && expanded > limits.maxRatio * archiveBytes) {
        return "Refused the entry '" + name + "': the archive expands more than " + std::to_string(limits.maxRatio) +
               " times its size of " + std::to_string(archiveBytes) + " bytes.";
    }
    return std::nullopt;
}

// The archive is extracted into a fresh folder beside the destination, and only an
// archive extracted whole reaches the destination: a failed or stopped extraction leaves
// the destination as it was.
class StagingFolder {
public:
    // Makes the folder beside the destination, since rename() cannot move files between file
    // systems. For "a/b/" the target becomes "a/b" and the folder "a/.b.staging-", followed by the
    // process id and a counter from 0.
    explicit StagingFolder(const std::string& destination) {
        namespace fs = std::filesystem;
        fs::path target = fs::path(destination).lexically_normal();
        // A path with a trailing slash has an empty file name, which would put the staging folder
        // inside the destination instead of beside it.
        if (!target.has_filename()) {
            target = target.parent_path();
        }
        mDestination = target;
        std::error_code error;
        fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // An error here needs no check, because the mkdir below then fails and throws.
        fs::create_directories(parent, error);
        for (unsigned n = 0;; ++n) {
            fs::path candidate = parent / ("." + target.filename().string() + ".staging-" + std::to_string(::getpid()) +
                                           "-" + std::to_string(n));
            // mkdir() tests and takes the name in one step, so two extractions cannot share a
            // folder; a name already in use moves on to the next number.
            if (::mkdir(candidate.c_str(), 0755) == 0) {
                mPath = candidate;
                break;
            }
            if (errno != EEXIST) {
                throw Engine::IoError("Cannot create a staging folder beside '" + destination + "': " + SystemText());
            }
        }
    }
    // After an install by a single rename there is nothing left at this path; after one file by
    // file, the emptied folders are removed here.
    ~StagingFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    // A copy would delete the folder while the original still uses it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    std::string Path() const { return mPath.string(); }

    // Moves the extracted tree into the destination: in one rename when there is none
    // yet, else file by file (each file replaced in one step), once every file is known
    // to have a place: a link, or a file where a folder belongs (or the reverse), in the
    // destination refuses the whole installation, naming the entry.
    void Install() {
        namespace fs = std::filesystem;
        std::error_code error;
        // Looks at the name itself, so even a link to nowhere counts as existing and is refused by
        // the folder check below.
        if (!fs::exists(fs::symlink_status(mDestination, error))) {
            fs::rename(mPath, mDestination, error);
            if (error) {
                throw Engine::IoError("Cannot move the extracted files to '" + mDestination.string() +
                                      "': " + error.message());
            }
            return;
        }
        if (!IsRealFolder(mDestination)) {
            throw Engine::IoError("Cannot install into '" + mDestination.string() + "': it is not a folder.");
        }
        std::vector<fs::path> folders;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mPath)) {
            fs::path relative = entry.path().lexically_relative(mPath);
            (entry.is_directory() ? folders : files).push_back(relative);
        }
        // Sorting puts "a" before "a/b". create_directory makes a single level, so a parent has to
        // come before its children.
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        // Both checking loops finish before the first change to the destination, so a conflict
        // found here leaves it untouched.
        for (const fs::path& folder : folders) {
            fs::file_status status = fs::symlink_status(mDestination / folder, error);
            if (fs::exists(status) && !IsRealFolder(mDestination / folder)) {
                throw Engine::IoError("Refused the entry '" + folder.generic_string() +
                                      "/': a link or a file is in its way in the destination.");
            }
        }
        for (const fs::path& file : files) {
            if (fs::is_directory(fs::symlink_status(mDestination / file, error))) {
                throw Engine::IoError("Refused the entry '" + file.generic_string() +
                                      "': a folder is in its way in the destination.");
            }
        }
        for (const fs::path& folder : folders) {
            // A folder that already exists is no error, so the archive merges into it and files it
            // does not name stay.
            fs::create_directory(mDestination / folder, error);
            if (error) {
                throw Engine::IoError("Cannot create the folder of the entry '" + folder.generic_string() +
                                      "/': " + error.message());
            }
        }
        for (const fs::path& file : files) {
            fs::rename(mPath / file, mDestination / file, error);
            if (error) {
                throw Engine::IoError("Cannot install the entry '" + file.generic_string() + "': " + error.message());
            }
        }
    }

private:
    // False for a link to a folder, because symlink_status does not follow links.
    static bool IsRealFolder(const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
    }

    std::filesystem::path mDestination;
    std::filesystem::path mPath;
};

// The stream's size in bytes (0 when it cannot tell), left at its start.
std::int64_t MeasureAndRewind(std::istream& in) {
    std::int64_t total = 0;
    in.seekg(0, std::ios_base::end);
    if (in) {
        total = static_cast<std::int64_t>(in.tellg());
    }
    in.clear();
    in.seekg(0, std::ios_base::beg);
    in.clear();
    return total;
}

std::string ArchiveError(archive* a, const char* otherwise) {
    const char* text = archive_error_string(a);
    return text ? text : otherwise;
}

// A zip reader over the source, its directory read.
std::unique_ptr<archive, ArchiveCloser> OpenZipReader(StreamSource& source) {
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_format_zip(a);
    archive_read_set_read_callback(a, &StreamSource::Read);
    archive_read_set_seek_callback(a, &StreamSource::Seek);
    archive_read_set_skip_callback(a, &StreamSource::Skip);
    archive_read_set_callback_data(a, &source);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        throw Engine::IoError(ArchiveError(a, "Cannot read the archive."));
    }
    return reader;
}

// Writes the entries one by one into the staging folder: folders made, each file written
// under a temporary name and renamed to its own once whole, the empty ones only noted.
// Everything refused throws, naming the entry.
class EntryWriter {
public:
    EntryWriter(archive* reader, const std::string& root, const UnZipLimits& limits, std::int64_t archiveBytes,
                const std::atomic<bool>& running, std::vector<std::string>& skipped)
        : mReader(reader),
          mFolders(root),
          mLimits(limits),
          mArchiveBytes(archiveBytes),
          mRunning(running),
          mSkipped(skipped) {}

    void Write(archive_entry* entry, const std::string& name) {
        if (auto problem = EntryNameProblem(name)) {
            throw Engine::IoError("Refused the entry '" + name + "': " + *problem + ".");
        }
        std::vector<std::string> parts = SplitName(name);
        mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (parts.back().empty()) {
                parts.pop_back();
            }
            mFolders.Open(parts, parts.size(), name);
            return;
        }
        if (type != AE_IFREG) {
            throw Engine::IoError("Refused the entry '" + name + "': it is neither a file nor a folder.");
        }
        if (parts.back().empty()) {
            throw Engine::IoError("Refused the entry '" + name + "': a file entry names a folder.");
        }
        int folder = mFolders.Open(parts, parts.size() - 1, name);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) == 0) {
            mSkipped.push_back(name);  // an empty file is not written, but said
            return;
        }
        if (archive_entry_size_is_set(entry)) {
            // A declared size past the limits fails before a byte is written; the count
            // of the bytes written in Copy holds for entries that declare none or declare
            // less than they hold.
            if (auto problem = LimitProblem(mLimits, mExpanded + archive_entry_size(entry), mArchiveBytes, name)) {
                throw Engine::IoError(*problem);
            }
        }
        WriteFile(folder, parts.back(), name);
    }

private:
    // The bytes of one file entry as copied: how far they reach, why they stopped short,
    // or that the extraction was stopped.
    struct Copied {
        std::int64_t written = 0;
        std::string failure;
        bool stopped = false;
    };

    void WriteFile(int folder, const std::string& leaf, const std::string& name) {
        std::string temp;
        Fd out;
        while (out.Get() < 0) {
            temp = ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(mTempCounter++) + ".part";
            out = Fd(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (out.Get() < 0 && errno != EEXIST) {
                throw Engine::IoError("Cannot create a file for the entry '" + name + "': " + SystemText());
            }
        }
        Copied copied = Copy(out.Get(), name);
        out.Reset();
        if (copied.stopped || !copied.failure.empty() || copied.written == 0) {
            ::unlinkat(folder, temp.c_str(), 0);
            if (!copied.failure.empty()) {
                throw Engine::IoError(copied.failure);
            }
            if (!copied.stopped) {
                mSkipped.push_back(name);
            }
            return;
        }
        mExpanded += copied.written;
        if (::renameat(folder, temp.c_str(), folder, leaf.c_str()) != 0) {
            std::string why = SystemText();
            ::unlinkat(folder, temp.c_str(), 0);
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, on the way out
            throw Engine::IoError("Cannot create the file of the entry '" + name + "': " + why);
        }
    }

    Copied Copy(int fd, const std::string& name) {
        Copied copied;
        for (;;) {
            if (!mRunning.load()) {
                copied.stopped = true;
                return copied;
            }
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            int read = archive_read_data_block(mReader, &block, &size, &offset);
            if (read == ARCHIVE_EOF) {
                return copied;
            }
            if (read != ARCHIVE_OK) {
                // A checksum mismatch comes as a warning; either way the data is bad.
                copied.failure = ArchiveError(mReader, "The archive is damaged.");
                return copied;
            }
            std::int64_t end = std::max<std::int64_t>(copied.written, offset + static_cast<std::int64_t>(size));
            if (auto problem = LimitProblem(mLimits, mExpanded + end, mArchiveBytes, name)) {
                copied.failure = *problem;
                return copied;
            }
            if (!WriteAt(fd, static_cast<const char*>(block), size, offset)) {
                copied.failure = "Cannot write the entry '" + name + "': " + SystemText();
                return copied;
            }
            copied.written = end;
        }
    }

    archive* mReader;
    FolderMaker mFolders;
    const UnZipLimits& mLimits;
    std::int64_t mArchiveBytes;  // 0: unknown
    const std::atomic<bool>& mRunning;
    std::vector<std::string>& mSkipped;
    std::int64_t mExpanded = 0;  // by the entries written whole
    unsigned mTempCounter = 0;
};

}  // namespace

// Gives the reason a name is refused, or nothing. "dir/" and "a/b" pass; "/a", "a//b" and "a/../b"
// do not, so a joined path cannot climb out of the staging folder.
std::optional<std::string> EntryNameProblem(const std::string& name) {
    if (name.empty()) {
        return "the entry has no name";
    }
    if (name.find('\0') != std::string::npos) {
        return "the name holds a NUL character";
    }
    if (name.front() == '/' || name.front() == '\\') {
        return "the name is absolute";
    }
    std::vector<std::string> parts = SplitName(name);
    if (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();  // a folder entry ends with its separator
    }
    for (const auto& part : parts) {
        if (part.empty()) {
            return "the name has an empty component";
        }
        if (part == "." || part == "..") {
            return "the name has a '" + part + "' component";
        }
    }
    return std::nullopt;
}

int UnZipObject::CodePage() {
    static const int codePage = 65001;
    return codePage;
}

// A file that cannot be opened throws from here, unlike errors during extraction, which end up in
// mError.
UnZipObject::UnZipObject(const std::string& _source, const std::string& _destination) {
    auto file = std::make_unique<std::ifstream>(_source, std::ios::binary);
    if (!*file) {
        throw Engine::IoError("Could not find file '" + _source + "'.");
    }
    Init(std::move(file), _destination);
}

UnZipObject::UnZipObject(std::unique_ptr<std::istream> _stream, const std::string& _destination) {
    Init(std::move(_stream), _destination);
}

UnZipObject::~UnZipObject() { Dispose(false); }

void UnZipObject::Init(std::unique_ptr<std::istream> _stream, const std::string& _destination) {
    mStream = std::move(_stream);
    mDestinationFilePath = _destination;
    mIsDone.store(false);
    mError.reset();
}

// Returns a copy made under the lock, since the extracting thread replaces the string at each
// entry.
std::string UnZipObject::CurFile() const {
    std::lock_guard lock(mCurFileMutex);
    return mCurFile;
}

// Extract uses up the stream, so mIsStart refuses a second run.
bool UnZipObject::Begin() {
    if (mIsStart || mDisposed) {
        return false;
    }
    mThreadRuning.store(true);
    mIsStart = true;
    return true;
}

void UnZipObject::StartUnZipAsync() {
    if (Begin()) {
        mWork = Engine::BackgroundTask<bool>([this] {
            Extract();
            return true;
        });
    }
}

// Blocks until the extraction has ended, so CurFile and the progress are useful only to other
// threads.
void UnZipObject::StartUnZip() {
    if (Begin()) {
        Extract();
    }
}

void UnZipObject::Extract() {
    if (!mStream) {
        mError = "Stream = null";
        mIsDone.store(true, std::memory_order_release);
        return;
    }
    try {
        ExtractEntries();
        if (!mError) {
            Engine::Files::Changed(mDestinationFilePath);
        }
    } catch (const std::exception& e) {
        mError = e.what();
    }
    mProgress.store(1.0f, std::memory_order_relaxed);
    mStream.reset();
    mIsDone.store(true, std::memory_order_release);
}

void UnZipObject::ExtractEntries() {
    StreamSource source;
    source.in = mStream.get();
    std::int64_t total = MeasureAndRewind(*mStream);
    if (auto name = FindNameWithNul(*mStream)) {
        throw Engine::IoError("Refused the entry '" + *name + "': the name holds a NUL character.");
    }
    std::unique_ptr<archive, ArchiveCloser> reader = OpenZipReader(source);
    StagingFolder staging(mDestinationFilePath);
    EntryWriter writer(reader.get(), staging.Path(), mLimits, total, mThreadRuning, mSkipped);
    while (mThreadRuning.load()) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            staging.Install();
            return;
        }
        if (status < ARCHIVE_WARN) {
            throw Engine::IoError(ArchiveError(reader.get(), "The archive is damaged."));
        }
        std::string name = EntryName(entry);
        {
            std::lock_guard lock(mCurFileMutex);
            mCurFile = name;
        }
        if (total > 0) {
            double fraction = static_cast<double>(source.position) / static_cast<double>(total);
            mProgress.store(std::clamp(static_cast<float>(fraction), 0.0f, kBelowOne), std::memory_order_relaxed);
        }
        writer.Write(entry, name);
    }
    mError = kStoppedText;
}

void UnZipObject::Dispose(bool /*_disposing*/) {
    if (mDisposed) {
        return;
    }
    mDisposed = true;
    mThreadRuning.store(false);
    mWork.Wait();  // (work not yet run stops at its first entry)
    if (mStream) {
        mStream.reset();
        mIsDone.store(true, std::memory_order_release);
    }
}

}  // namespace Corvantis::UnZip
