// Level templates from any bytes, as a content pack may bring them: the template reader
// refuses what it cannot build with a TemplateError naming the file, and what it accepts
// builds in a world of the game's component types, or is refused the same way. Nothing
// may crash, hang or recurse without bound.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <engine/errors.h>
#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/template_binder.h>
#include <engine/templates.h>
#include <engine/world.h>

#include "game/actors/Friendly.h"
#include "game/level/LevelRoot.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One world for every input, with the game's component types registered once.
Engine::World& FuzzWorld() {
    static const std::unique_ptr<Engine::World> world = [] {
        auto made = std::make_unique<Engine::World>();
        RegisterGameComponents(made->GetRegistry());
        return made;
    }();
    return *world;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> FuzzSeeds() {
    return {
        Bytes(R"({"name": "Level", "components": [{"type": "LevelGroup", "moveSpeed": [0, -360, 0],
                  "moveNode": "move", "start": "move/start", "end": "move/end", "staticNode": "static"}],
                  "children": [{"name": "move", "children": [{"name": "start", "position": [0, 0]},
                  {"name": "end", "position": [0, 4000]}]}, {"name": "static"}]})"),
        Bytes(R"({"children": [{"template": "Level/Level1", "name": "x", "active": false, "layer": 8}]})"),
        Bytes("{}"),
        Bytes("[[[[[[[[[[]]]]]]]]]]"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine::World& world = FuzzWorld();
    Engine::World::Scope scope(world);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<const Engine::Template> parsed;
    try {
        parsed = Engine::Template::Parse("fuzz.json", text);
    } catch (const Engine::TemplateError&) {
        return 0;
    }
    try {
        Engine::GameObject& built = parsed->Instantiate();
        LevelRoot::WhyLevelCannotEnd(built);
    } catch (const Engine::Error&) {
        // Refused while built: a reference to no object, a value of the wrong kind.
    }
    world.GetScene().Reset();
    return 0;
}
