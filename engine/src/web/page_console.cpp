#include "page_console.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/transform.h>
#include <engine/world.h>

#include <emscripten.h>

#include "../render/gui_internal.h"

// What a page's developer (or its test) can ask of the running game from the browser's
// console: where the active objects of a name are, and where the GUI's windows were laid
// out. Both answer in JSON, read from the current world between frames.

namespace Engine::detail {
namespace {

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

// A name as a JSON string: quotes, backslashes and control bytes escaped.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// An object made from a template carries the template's name with "(Clone)".
bool NameMatches(const std::string& name, std::string_view wanted) {
    constexpr std::string_view kClone = "(Clone)";
    return name == wanted ||
           (name.size() == wanted.size() + kClone.size() && name.starts_with(wanted) && name.ends_with(kClone));
}

void Collect(GameObject& object, std::string_view wanted, const std::string& parentPath, std::string& out) {
    if (!object.ActiveInHierarchy()) {
        return;
    }
    std::string path = parentPath.empty() ? object.GetName() : parentPath + "/" + object.GetName();
    if (NameMatches(object.GetName(), wanted)) {
        Vec3 p = object.GetTransform().GetPosition();
        out += (out.size() > 1 ? "," : "");
        out += "{\"name\":" + Quoted(object.GetName()) + ",\"path\":" + Quoted(path) + ",\"x\":" + Number(p.x) +
               ",\"y\":" + Number(p.y) + ",\"z\":" + Number(p.z) + "}";
    }
    for (Transform* child : object.GetTransform().Children()) {
        Collect(child->GetGameObject(), wanted, path, out);
    }
}

std::string& Answer() {
    static std::string answer;
    return answer;
}

}  // namespace
}  // namespace Engine::detail

extern "C" {

// The active objects named `name` (or made from a template of that name), each with its
// path from its root and its world position: [{"name", "path", "x", "y", "z"}, ...].
EMSCRIPTEN_KEEPALIVE const char* skyblast_scene_objects(const char* name) {
    std::string& out = Engine::detail::Answer();
    out = "[";
    if (Engine::Runtime* runtime = Engine::Runtime::Current(); runtime && name) {
        for (Engine::GameObject* root : runtime->GetWorld().GetScene().Roots()) {
            Engine::detail::Collect(*root, name, {}, out);
        }
    }
    out += "]";
    return out.c_str();
}

// The GUI's top-level windows as the last frame laid them out, in design points (origin
// at the top left), with the design screen's size and the output pixels per design point:
// {"screen": [w, h], "pixelsPerPoint": p, "windows": [{"name", "x", "y", "width",
// "height", "textPoints"}, ...]}.
EMSCRIPTEN_KEEPALIVE const char* skyblast_gui_windows() {
    using Engine::detail::Number;
    std::string& out = Engine::detail::Answer();
    const Engine::Display::Settings& display = Engine::Display::Current();
    out = "{\"screen\":[" + std::to_string(display.width) + "," + std::to_string(display.height) +
          "],\"pixelsPerPoint\":" + Number(Engine::Display::PixelsPerPoint()) + ",\"windows\":[";
    bool first = true;
    for (const Engine::GuiInternal::WindowBox& box : Engine::GuiInternal::LaidOutWindows()) {
        out += (first ? "" : ",");
        first = false;
        out += "{\"name\":" + Engine::detail::Quoted(box.name) + ",\"x\":" + Number(box.x) + ",\"y\":" + Number(box.y) +
               ",\"width\":" + Number(box.width) + ",\"height\":" + Number(box.height) +
               ",\"textPoints\":" + Number(box.textPoints) + "}";
    }
    out += "]}";
    return out.c_str();
}
}

namespace Engine::detail {

void InstallPageConsole() {
    // EM_ASM names its arguments $0, $1, ...
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
    // clang-format off
    EM_ASM({
        Module["sceneObjects"] = function (name) {
            var top = stackSave();
            try {
                return JSON.parse(UTF8ToString(_skyblast_scene_objects(allocateUTF8OnStack(String(name)))));
            } finally {
                stackRestore(top);
            }
        };
        Module["guiWindows"] = function () { return JSON.parse(UTF8ToString(_skyblast_gui_windows())); };
    });
    // clang-format on
#pragma clang diagnostic pop
}

}  // namespace Engine::detail
