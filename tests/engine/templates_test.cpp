// Object templates: fields, references inside the template, nested templates and the
// errors a broken template gives.

#include <cstring>
#include <string>
#include <vector>

#include <engine/files.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/template_binder.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::GameObject;
using Engine::Ref;

// The target of Ship's gun reference. Its one field shows whether a referenced component already
// had its values when Ship's hook ran.
class Gun : public Engine::Component {
public:
    int damage = 0;
};

// Has a field of each kind these templates bind, and notes in OnCreated what was already in place,
// since looking after Instantiate couldn't tell whether a value came before or after the hook.
class Ship : public Engine::Component {
public:
    void OnCreated() override {
        // Fields and references are all in place before the first hook.
        sawMuzzle = muzzle && muzzle->GetName() == "Muzzle";
        // -1 means the hook ran without a gun, while the initial -2 means it never ran, so a
        // failed test shows which of the two happened.
        sawGunDamage = gun ? gun->damage : -1;
    }
    int hp = 0;
    float speed = 0;
    bool boss = false;
    std::string label;
    Engine::Vec3 offset;
    Engine::Color tint;
    std::vector<int> waves;
    Ref<GameObject> muzzle;
    Ref<Gun> gun;
    Engine::TemplateRef bullet;
    bool sawMuzzle = false;
    int sawGunDamage = -2;
};

// Writes JSON templates into a temporary directory that serves as the shipped root, then loads
// them through Resources as a game would.
class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine's world is new for each test: its registry starts empty.
        auto& registry = engine.Registry();
        registry.Register<Gun>("Gun").Field("damage", &Gun::damage);
        // The strings are the keys a template uses, matched against the JSON text. A key that
        // isn't bound here is an error, as the 'hq' case below shows.
        registry.Register<Ship>("Ship")
            .Field("hp", &Ship::hp)
            .Field("speed", &Ship::speed)
            .Field("boss", &Ship::boss)
            .Field("label", &Ship::label)
            .Field("offset", &Ship::offset)
            .Field("tint", &Ship::tint)
            .Field("waves", &Ship::waves)
            .Field("muzzle", &Ship::muzzle)
            .Field("gun", &Ship::gun)
            .Field("bullet", &Ship::bullet);
        Engine::Paths::SetShippedRoot(dir.Path());
        Engine::Files::CreateDirectory(dir.Path() + "/Resources/prefab");
    }
    // The root outlives the fixture, so without this later tests would look for resources in a
    // temporary directory that is gone.
    void TearDown() override { Engine::Paths::SetShippedRoot(savedRoot); }
    // Takes the same name that Instantiate takes, without the Resources folder or the extension.
    void Write(const std::string& path, const std::string& json) {
        Engine::Files::WriteAllText(dir.Path() + "/Resources/" + path + ".json", json);
    }

    // Initialized when the fixture is constructed, before SetUp points the root elsewhere.
    std::string savedRoot = Engine::Paths::ApplicationDataPath();
    TestSupport::TempDir dir;
    TestSupport::HeadlessEngine engine;
};

TEST_F(TemplateTest, InstantiateSetsFieldsAndResolvesReferencesBeforeCreation) {
    // "muzzle" and "gun" hold the same path, which starts below the root. The type of the field
    // decides what it yields: the object itself for Ref<GameObject>, its Gun component for
    // Ref<Gun>.
    Write("prefab/Ship", R"({
        "name": "Ship", "layer": 9, "tag": "Enemy", "position": [1, 2, 3], "rotation": 45,
        "components": [{ "type": "Ship", "hp": 40, "speed": 2.5, "boss": true, "label": "Big",
                         "offset": [0, 10], "tint": "#ff800080", "waves": [1, 2, 3],
                         "muzzle": "Body/Muzzle", "gun": "Body/Muzzle", "bullet": "prefab/Bullet" }],
        "children": [{ "name": "Body", "children": [
            { "name": "Muzzle", "components": [{ "type": "Gun", "damage": 7 }] } ] }]
    })");
    GameObject* ship = Engine::Resources::Instantiate("prefab/Ship");
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->GetName(), "Ship(Clone)");
    EXPECT_EQ(ship->GetLayer(), 9);
    EXPECT_EQ(ship->GetTag(), "Enemy");
    EXPECT_EQ(ship->GetTransform().GetLocalPosition(), (Engine::Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(ship->GetTransform().GetLocalRotation(), 45);
    Ship* s = ship->GetComponent<Ship>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->hp, 40);
    EXPECT_FLOAT_EQ(s->speed, 2.5f);
    EXPECT_TRUE(s->boss);
    EXPECT_EQ(s->label, "Big");
    // The template gives two numbers; z stays 0.
    EXPECT_EQ(s->offset, (Engine::Vec3{0, 10, 0}));
    // The colour text is read as red, green, blue, alpha: "#ff800080" has 80 hex, or 128, for both
    // green and alpha.
    EXPECT_NEAR(s->tint.g, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(s->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(s->waves, (std::vector<int>{1, 2, 3}));
    // A TemplateRef stays a path. No bullet template is written here, and the ship is built all
    // the same.
    EXPECT_EQ(s->bullet.path, "prefab/Bullet");
    EXPECT_TRUE(s->sawMuzzle);
    EXPECT_EQ(s->sawGunDamage, 7);
    // Each copy refers to its own objects.
    GameObject* second = Engine::Resources::Instantiate("prefab/Ship");
    EXPECT_NE(second->GetComponent<Ship>()->muzzle.Get(), s->muzzle.Get());
}

TEST_F(TemplateTest, NestedTemplateIsBuiltInPlaceWithOverrides) {
    Write("prefab/Gun", R"({ "name": "Gun", "components": [{ "type": "Gun", "damage": 3 }] })");
    // "Left" replaces the nested template's own name "Gun", and the ship's reference must find the
    // object under the new name. The damage of 3 still comes from the nested file.
    Write("prefab/Ship", R"({ "name": "Ship", "components": [{ "type": "Ship", "gun": "Left" }],
        "children": [{ "template": "prefab/Gun", "name": "Left", "position": [-5, 0] }] })");
    GameObject* ship = Engine::Resources::Instantiate("prefab/Ship");
    ASSERT_NE(ship, nullptr);
    Engine::Transform* left = ship->GetTransform().Find("Left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetLocalPosition().x, -5);
    EXPECT_EQ(ship->GetComponent<Ship>()->sawGunDamage, 3);
}

TEST_F(TemplateTest, MissingTemplateGivesNothing) {
    // An absent template gives null, whereas one that exists but is broken throws TemplateError. A
    // path that climbs out of the resources folder is treated as absent.
    EXPECT_EQ(Engine::Resources::Instantiate("prefab/Nothing"), nullptr);
    EXPECT_EQ(Engine::Resources::LoadTemplate("../escape"), nullptr);
}

TEST_F(TemplateTest, BrokenTemplatesNameTheFileAndTheJsonPath) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({ "name": "x", "components": [{ "type": "Nope" }] })",
         "prefab/Bad.json: /components/0/type: unknown component type 'Nope'"},
        {R"({ "components": [{ "type": "Ship", "hq": 1 }] })",
         "prefab/Bad.json: /components/0/hq: unknown field 'hq' of component 'Ship'"},
        {R"({ "children": [{ "components": [{ "type": "Ship", "hp": "many" }] }] })",
         "prefab/Bad.json: /children/0/components/0/hp: expected a number"},
        {R"({ "components": [{ "type": "Ship", "hp": 1.5 }] })",
         "prefab/Bad.json: /components/0/hp: expected a whole number"},
        {R"({ "components": [{ "type": "Ship", "muzzle": "Missing/Child" }] })",
         "prefab/Bad.json: /components/0/muzzle: no object at path 'Missing/Child' in this template"},
        {R"({ "colour": "red" })", "prefab/Bad.json: /colour: unknown key 'colour'"},
        {R"({ "name": "x", )", "prefab/Bad.json: malformed JSON"},
        {R"({ "position": [6E2626, 0] })", "prefab/Bad.json: malformed JSON"},  // out of a double's range
    };
    // Each case is a template of its own: a template once read is kept for the run.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string name = "prefab/Bad" + std::to_string(index++);
        // Swaps the 10 characters of "prefab/Bad" for the numbered name, so the third case expects
        // a text that starts with "prefab/Bad2.json: /children/0".
        const std::string expected = std::string(c.expected).replace(0, std::strlen("prefab/Bad"), name);
        Write(name, c.json);
        std::size_t before = engine.Scene().ObjectCount();
        try {
            Engine::Resources::Instantiate(name);
            // Records the failure without throwing, so the loop goes on to the remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const Engine::TemplateError& e) {
            // Compares only the start of the message, as a parser may add its own detail after
            // "malformed JSON".
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
        engine.Step();  // nothing half-built is left behind
        EXPECT_EQ(engine.Scene().ObjectCount(), before);
    }
}

// Objects nested deeper than any template needs: the nesting is refused while the JSON is
// read, with the file named, and never reaches the recursive checks and build (20,000
// levels overflowed the stack; 2,000 to 10,000 took seconds to minutes).
TEST_F(TemplateTest, NestingBeyondTheLimitIsRefusedWhileReading) {
    // Builds depth objects named "n" inside one another with an unnamed {} at the bottom. Each
    // named one costs two JSON levels, its object and its children array: 60 give 2 x 60 + 1 =
    // 121, within the limit of 128, and 70 give 141, beyond it.
    auto children = [](int depth) {
        std::string json;
        for (int i = 0; i < depth; ++i) {
            json += R"({"name": "n", "children": [)";
        }
        json += "{}";
        for (int i = 0; i < depth; ++i) {
            json += "]}";
        }
        return json;
    };
    // Puts the depth into a field's value instead of the object tree, to show that the limit
    // counts JSON levels of any kind and not just child objects.
    auto arrays = [](int depth) {
        return R"({"components": [{"type": "Ship", "waves": )" + std::string(depth, '[') + std::string(depth, ']') +
               "}]}";
    };
    struct Case {
        const char* name;
        std::string json;
        bool builds;
    };
    const Case cases[] = {
        {"60 objects deep", children(60), true},
        {"70 objects deep", children(70), false},
        {"20,000 objects deep", children(20000), false},
        {"10,000 arrays deep in a field", arrays(10000), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "prefab/Deep" + std::to_string(index++);
        Write(name, c.json);
        if (c.builds) {
            GameObject* built = Engine::Resources::Instantiate(name);
            ASSERT_NE(built, nullptr);
            std::string path;
            // Find starts below the root, which is the first "n", so 59 more names lead to the
            // last named object. The {} at the bottom has no name of its own and is called
            // "GameObject".
            for (int i = 1; i < 60; ++i) {
                path += "n/";
            }
            EXPECT_NE(built->GetTransform().Find(path + "GameObject"), nullptr);
            continue;
        }
        try {
            Engine::Resources::Instantiate(name);
            ADD_FAILURE() << "no error";
        } catch (const Engine::TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(name + ".json: the template nests deeper than 128 levels"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(TemplateTest, TextAndBytesResourcesResolveExtensions) {
    Engine::Files::WriteAllText(dir.Path() + "/Resources/Data/Setting/Setting.txt", "a=1\n");
    Engine::Files::WriteAllText(dir.Path() + "/Resources/Data/Blob.bytes", "xyz");
    // value_or turns a missing resource into an ordinary failed comparison; reading an empty
    // optional directly would throw or be undefined.
    EXPECT_EQ(Engine::Resources::LoadText("Data/Setting/Setting").value_or(""), "a=1\n");
    EXPECT_EQ(Engine::Resources::LoadBytes("Data/Blob").value_or(std::vector<std::uint8_t>{}).size(), 3u);
    EXPECT_FALSE(Engine::Resources::LoadText("Data/None").has_value());
}

}  // namespace
