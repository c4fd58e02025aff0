#pragma once
// File and folder operations. Failures raise Engine::IoError naming the path and the
// reason, except where a function says it reports by its result.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Files {

bool Exists(const std::string& path);           // a regular file
bool DirectoryExists(const std::string& path);  // a folder

std::vector<std::uint8_t> ReadAllBytes(const std::string& path);
std::string ReadAllText(const std::string& path);

// Replaces the file in one step: the bytes go to a temporary file beside it, which is
// flushed to disk and renamed over the old one, so a crash leaves either the old or the
// new contents, never a mix.
void WriteAllBytes(const std::string& path, const std::uint8_t* data, std::size_t size);
void WriteAllBytes(const std::string& path, const std::vector<std::uint8_t>& data);
void WriteAllText(const std::string& path, std::string_view text);
// The same, and the contents being replaced (if any) become the file `previous`, in the
// same step: at any moment `path` holds the old or the new contents and `previous` the
// old contents or the copy before them.
void WriteAllBytesKeepingPrevious(const std::string& path, const std::vector<std::uint8_t>& data,
                                  const std::string& previous);
// Appends, creating the file when needed.
void AppendAllText(const std::string& path, std::string_view text);
// Tells the platform that files at or under `path` were put in place by other means than
// the writers here (a finished download's rename, an unpacked archive): where the file
// system lives in memory (a page's data folder) it is written out, as after a save.
void Changed(const std::string& path);

// Deleting a missing file is not an error.
void Delete(const std::string& path);
// Moves or renames a file; an existing target is replaced.
void Move(const std::string& from, const std::string& to);
// Creates the folder and its missing parents.
void CreateDirectory(const std::string& path);
void DeleteDirectory(const std::string& path);  // with everything in it
// File size in bytes, or -1 when the file does not exist.
std::int64_t Size(const std::string& path);

// Test hook: WriteAllBytes calls it after each of its steps (the temporary file written,
// flushed to disk, renamed over the target), so a test can stop a process exactly there.
// None by default.
enum class WriteStep { TempWritten, TempFlushed, Renamed };
using WriteStepHook = void (*)(WriteStep step, const std::string& path);
void SetWriteStepHook(WriteStepHook hook);

}  // namespace Engine::Files
