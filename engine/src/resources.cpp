#include <engine/files.h>
#include <engine/paths.h>
#include <engine/resources.h>

#include <map>

namespace Engine::Resources {
namespace {

std::map<std::string, std::shared_ptr<const Template>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const Template>, std::less<>> cache;
    return cache;
}

// Resource paths stay inside the resources folder.
bool IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == ".." || part.find('\0') != std::string_view::npos) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string Locate(std::string_view path, std::initializer_list<std::string_view> extensions) {
    if (!IsSafePath(path)) {
        return {};
    }
    std::string base = Paths::ResourcesPath() + "/" + std::string(path);
    for (std::string_view extension : extensions) {
        std::string candidate = base + std::string(extension);
        if (Files::Exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::shared_ptr<const Template> LoadTemplate(std::string_view path) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end()) {
        return it->second;
    }
    std::string file = Locate(path, {".json"});
    if (file.empty()) {
        return nullptr;
    }
    auto parsed = Template::Parse(std::string(path) + ".json", Files::ReadAllText(file));
    cache.emplace(std::string(path), parsed);
    return parsed;
}

std::optional<std::string> LoadText(std::string_view path) {
    std::string file = Locate(path, {"", ".txt", ".bytes", ".json", ".csv"});
    if (file.empty()) {
        return std::nullopt;
    }
    return Files::ReadAllText(file);
}

std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path) {
    std::string file = Locate(path, {"", ".bytes", ".txt", ".json", ".csv"});
    if (file.empty()) {
        return std::nullopt;
    }
    return Files::ReadAllBytes(file);
}

GameObject* Instantiate(std::string_view path, Transform* parent) {
    std::shared_ptr<const Template> loaded = LoadTemplate(path);
    return loaded ? &loaded->Instantiate(parent) : nullptr;
}

void ClearCache() { Cache().clear(); }

}  // namespace Engine::Resources
