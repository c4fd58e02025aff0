/*
 * Records SDK calls as JSON, one object per line, in files under the persistent data folder, and
 * returns those lines for reading. Append and ReadLines share one mutex for all files, so a reader
 * in this process does not meet a half-written record.
 */
#include <mutex>
#include <sstream>

#include <engine/files.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <platform/sinks.h>

#include <nlohmann/json.hpp>

namespace Platform::Sinks {
namespace {
std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

std::string PathOf(const std::string& fileName) { return Engine::Paths::PersistentDataPath() + "/" + fileName; }

void Append(const std::string& fileName, const std::string& call, const Fields& fields) {
    // The ordered variant keeps insertion order, so "call" leads each line and the fields follow
    // as given.
    nlohmann::ordered_json line;
    line["call"] = call;
    for (const auto& field : fields) {
        // Plain names: Clang 14 cannot capture a structured binding in a lambda.
        const std::string& name = field.first;
        const auto& value = field.second;
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::vector<std::pair<std::string, std::string>>>) {
                    // Made an object explicitly, so an empty list is written as {} and not null. A
                    // repeated key keeps its last text.
                    nlohmann::ordered_json object = nlohmann::ordered_json::object();
                    for (const auto& [key, text] : v) {
                        object[key] = text;
                    }
                    line[name] = object;
                } else {
                    line[name] = v;
                }
            },
            value);
    }
    // Texts from the game may hold any bytes; invalid UTF-8 is replaced, not refused.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::lock_guard lock(SinkMutex());
    try {
        Engine::Files::AppendAllText(PathOf(fileName), text);
    } catch (const std::exception& e) {
        // A failed write costs only this record; the caller is not told.
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, std::string("SDK record lost: ") + e.what());
    }
}

std::vector<std::string> ReadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    std::lock_guard lock(SinkMutex());
    std::string path = PathOf(fileName);
    if (!Engine::Files::Exists(path)) {
        return lines;
    }
    std::istringstream in(Engine::Files::ReadAllText(path));
    // Splitting on newlines is enough because dump escapes those inside texts.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace Platform::Sinks
