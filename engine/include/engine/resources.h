#pragma once
// Built-in resources, found by path without extension under Paths::ResourcesPath():
// templates ("<path>.json"), text and raw bytes (the exact name, or with ".txt",
// ".bytes", ".json" or ".csv" added). Loaded templates are cached.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <engine/templates.h>

namespace Engine::Resources {

// nullptr when there is no such template; a malformed one raises TemplateError.
std::shared_ptr<const Template> LoadTemplate(std::string_view path);
std::optional<std::string> LoadText(std::string_view path);
std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path);
// Loads and instantiates a template; nullptr when it does not exist.
GameObject* Instantiate(std::string_view path, Transform* parent = nullptr);
// The file a resource path resolves to, or "" when there is none.
std::string Locate(std::string_view path, std::initializer_list<std::string_view> extensions);
void ClearCache();

}  // namespace Engine::Resources
