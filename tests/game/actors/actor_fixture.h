/*
 * Gives actor tests a small game of their own on disk: templates, an item table and a sound are
 * written into a temporary folder, and the engine's shipped root is pointed at it, so code under
 * test finds them by resource path. The item rows tie the pieces together, an id leading to a
 * template path and the plane's muzzle naming its bullet by id. Setup runs after the base
 * fixture's, and teardown empties the scene before the old root is put back. Helpers then make
 * enemies that are already on screen and advance physics one step at a time.
 */
#pragma once
// Actor tests: a shipped folder of their own with an item table (plane 1, bullet 2, a
// bullet 3 whose template is missing, plane 4 of the wrong kind's id), plane and bullet
// templates, and a physics step driven by hand.

#include <string>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/io/AesStream.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/resources.h>

#include "game/actors/Bullet.h"
#include "game/actors/Enemy.h"
#include "game/actors/Friendly.h"
#include "game/actors/Player.h"
#include "game/data/ConfigManager.h"

#include "../level/level_fixture.h"

class ActorFixture : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        // The templates below name their components by type string, such as "PlayerControl", so
        // the types have to be registered before a template is instantiated.
        RegisterGameComponents(world.Registry());
        mSaved = Engine::Paths::ApplicationDataPath();
        Engine::Paths::SetShippedRoot(mRoot.Path());
        Engine::Files::CreateDirectory(mRoot.File("Resources/Data/ConfigData"));
        Engine::Files::CreateDirectory(mRoot.File("Resources/Plane"));
        Engine::Files::CreateDirectory(mRoot.File("Resources/Bullet"));
        WriteItems();
        Write("Bullet/B2", R"({"name": "Bullet", "layer": 11, "components": [
            {"type": "RigidBody2D", "bodyType": "kinematic"},
            {"type": "BoxTrigger2D", "size": [8, 20]},
            {"type": "BulletObject", "attack": 10}]})");
        // The names must agree with each other: "_muzzle" refers to the child "Muzzle", bulletid 2
        // is the item row for Bullet/B2, and "fire" is the sound written just below.
        Write("Plane/P1", R"({"name": "Plane", "layer": 10, "components": [
            {"type": "RigidBody2D", "bodyType": "kinematic"},
            {"type": "BoxTrigger2D", "size": [60, 60]},
            {"type": "PlayerControl", "offSize": [30, 30], "_muzzle": "Muzzle", "children": ["Muzzle"],
             "fireSound": "fire"}],
          "children": [
            {"name": "Muzzle", "components": [{"type": "MuzzleNormal", "muzzleData": {"bulletid": 2}}]},
            {"name": "invincible", "active": false}]})");
        WriteSound("fire");
        // Enemies sit on layer 8 and bullets on 11; neither kind is to pair with its own.
        Engine::Physics2D::SetLayerCollision(8, 8, false);
        Engine::Physics2D::SetLayerCollision(11, 11, false);
    }
    // A tenth of a second of silence as a WAV file (8 kHz, 16-bit mono).
    void WriteSound(const std::string& path) {
        const std::uint32_t data = 800 * 2;
        // 800 samples of two bytes make 1600 bytes of data after a 44-byte header. The zero fill
        // is already silence, so just the header needs writing.
        std::vector<std::uint8_t> wav(44 + data, 0);
        std::size_t at = 0;
        auto text = [&](const char* t) {
            for (int i = 0; i < 4; ++i) {
                wav[at++] = static_cast<std::uint8_t>(t[i]);
            }
        };
        // Lowest byte first, as WAV requires: 8000 is 0x1F40 and is stored as 40 1F 00 00.
        auto le = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                wav[at++] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        };
        text("RIFF");
        // RIFF counts the bytes that follow this field: the file's 1644 less the first 8 gives
        // 1636.
        le(36 + data, 4);
        text("WAVE");
        text("fmt ");
        le(16, 4);
        le(1, 2);         // PCM
        le(1, 2);         // mono
        le(8000, 4);      // samples per second
        le(8000 * 2, 4);  // bytes per second
        le(2, 2);         // bytes per frame
        le(16, 2);        // bits per sample
        text("data");
        le(data, 4);
        Engine::Files::WriteAllBytes(mRoot.File("Resources/" + path + ".wav"), wav);
    }
    void TearDown() override {
        // Objects go while the temporary folder is still the shipped root and the base fixture is
        // still up.
        world.Scene().Reset();
        Engine::Paths::SetShippedRoot(mSaved);
        LevelFixture::TearDown();
    }
    void Write(const std::string& path, const std::string& json) {
        Engine::Files::WriteAllText(mRoot.File("Resources/" + path + ".json"), json);
    }
    void WriteItems() {
        Corvantis::IO::AESWriter w("");
        struct Row {
            int id;
            int type;
            // Row 3 points to a template that is never written, and row 100 has a type that is
            // neither the plane's 1 nor the bullet's 2. The fallback tests rely on both.
            const char* res;
        } rows[] = {{1, 1, "Plane/P1"}, {2, 2, "Bullet/B2"}, {3, 2, "Bullet/Missing"}, {100, 3, ""}};
        w.WriteInt(static_cast<int>(std::size(rows)));
        for (const Row& r : rows) {
            w.WriteInt(r.id);
            w.WriteString("item" + std::to_string(r.id));
            w.WriteInt(r.type);
            w.WriteString(r.res);
            w.WriteString("icon");
            w.WriteString("text");
            w.WriteInt(0);
        }
        Engine::Files::WriteAllBytes(mRoot.File("Resources/Data/ConfigData/ItemConfig.bytes"), w.FileImage());
    }

    // A block enemy on layer 8 with a box area, set up and woken on the screen.
    EnemyObject& MakeEnemy(const std::string& name, Engine::Vec3 pos, int hpStand = 10,
                           EnemyObject::EnemyType type = EnemyObject::EnemyType::normal, Node* parent = nullptr) {
        // The fields are set before Init, and hpFollowLevel is off so that a normal enemy has
        // exactly hpStand hit points instead of a random roll. The position is set first too,
        // because the closing update with zero time picks the screen zone from it: at y -900 the
        // enemy comes back already overScreen.
        Engine::GameObject& object = Engine::CreateGameObject(name);
        object.SetLayer(8);
        object.GetTransform().SetPosition(pos);
        object.AddComponent<Engine::BoxTrigger2D>().size = {100, 100};
        auto& enemy = object.AddComponent<EnemyObject>();
        enemy.hpStand = hpStand;
        enemy.hpFollowLevel = false;
        enemy.enemyType = type;
        if (parent) {
            parent->AddChild(&enemy);
        }
        enemy.Init();
        enemy.UpdateNode(0);  // enters the screen band
        return enemy;
    }
    static void PhysicsStep() { Engine::Physics2D::Step(1.0f / 60.0f); }

    // Members are destroyed after TearDown has run, so the folder still exists while the scene is
    // being emptied.
    TestSupport::TempDir mRoot;
    std::string mSaved;
};
