/*
 * Builds small bundles in memory, then checks that they open, refuse damage, serve assets by path
 * and let go of them again. Helpers turn text, an image and a sound into bytes, BundleWriter lays
 * these out, and Bundle::FromBytes or Bundle::Open reads them back. A bundle then answers
 * directly, or through Resources once it is mounted, until Unload or Unmount takes it out. The
 * count of open bundles outlives a single test, so it is compared with a value taken beforehand.
 * Background requests show their outcome after engine.Step().
 */
#include <cstring>

#include <engine/audio.h>
#include <engine/bundle.h>
#include <engine/files.h>
#include <engine/game_object.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/template_binder.h>
#include <engine/templates.h>

#include <gtest/gtest.h>

#include "test_support.h"

using Engine::AssetKind;
using Engine::Bundle;
using Engine::BundleWriter;

namespace {

// The range stops at text.end(), so no terminating zero gets in and the vector is exactly as long
// as the text. Comparisons with what ReadBytes returns depend on that.
std::vector<std::uint8_t> Of(const std::string& text) { return {text.begin(), text.end()}; }

// A 2 x 1 RGBA PNG.
std::vector<std::uint8_t> TinyPng() {
    return {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
            0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x04, 0x01, 0x10, 0xf8, 0x03,
            0xfd, 0x4e, 0x95, 0xc1, 0x6f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
}

// Half a second of 16-bit mono silence at 8000 Hz as a WAV file.
std::vector<std::uint8_t> HalfSecondWav() {
    const std::uint32_t rate = 8000, samples = 4000, dataSize = samples * 2;
    // The vector gets its full size at once, 44 + 8000 = 8044 bytes, filled with zeros. The code
    // below writes the 44 header bytes, and the zeros left behind them are the silent samples.
    std::vector<std::uint8_t> out(44 + dataSize, 0);
    std::size_t at = 0;
    // Writes the given number of bytes, lowest first as WAV stores them, and moves the shared
    // position on, so the calls must stay in the order of the header's fields. put(8000, 4) gives
    // 40 1f 00 00.
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out[at++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    // The first character goes into the lowest byte, so the little-endian put writes the tag in
    // reading order: "RIFF" becomes 0x46464952 and lands as 52 49 46 46.
    auto tag = [&](const char* t) { put(static_cast<std::uint32_t>(t[0] | t[1] << 8 | t[2] << 16 | t[3] << 24), 4); };
    tag("RIFF");
    // RIFF counts what follows its own size field, which is the whole file less 8 bytes: 36 + 8000
    // = 8036.
    put(36 + dataSize, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    // Bytes per second: 8000 samples of 2 bytes make 16000. The next two fields are the bytes per
    // sample frame and the bits per sample. If the sample width changes, these three and dataSize
    // have to change together.
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataSize, 4);
    return out;
}

// A bundle with a template, bytes and a main asset, as bytes.
std::vector<std::uint8_t> SmallBundle() {
    // Other tests lean on this exact content. The damage table counts on "level/one" being the
    // main asset and the first entry, nine characters long, and the CRC test counts on "data/note"
    // being added last, so that the file ends with its bytes.
    BundleWriter writer;
    writer.SetMainAsset("level/one");
    writer.Add("level/one", AssetKind::Template, Of(R"({"name": "One", "children": [{"template": "prefab/box"}]})"));
    writer.Add("prefab/box", AssetKind::Template, Of(R"({"name": "Box"})"));
    writer.Add("data/note", AssetKind::Bytes, Of("from the bundle"));
    return writer.Bytes();
}

// Overwrites four bytes in place, lowest first, without checking the range: at + 3 must lie inside
// the vector. The offsets passed here, 8, 12 and 16, fall in the fixed part of the header.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

class BundleTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder outlasts the world, and with it whatever
    // the world still holds from files in it.
    TestSupport::TempDir mDir;
    // What a test mounts and loads goes with its world.
    TestSupport::FreshWorld mWorld;
    TestSupport::LogCapture mLog;
};

TEST_F(BundleTest, OpensWhatTheWriterWrote) {
    std::string path = mDir.File("small.bytes");
    Engine::Files::WriteAllBytes(path, SmallBundle());
    // The counter is not reset between tests, so the checks use the difference from this value and
    // not an absolute number.
    int before = Bundle::OpenCount();
    std::shared_ptr<Bundle> bundle = Bundle::Open(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(Bundle::OpenCount(), before + 1);
    EXPECT_FALSE(bundle->IsScene());
    EXPECT_EQ(bundle->MainAssetName(), "level/one");
    ASSERT_EQ(bundle->Entries().size(), 3u);
    EXPECT_EQ(bundle->ReadBytes("DATA/Note"), Of("from the bundle"));  // names are looked up lower-cased
    auto asset = bundle->LoadAsset("level/one");
    ASSERT_TRUE(asset && asset->GetTemplate());
    EXPECT_EQ(asset, bundle->LoadMainAsset());  // one object per name
    EXPECT_EQ(bundle->LoadAsset("missing"), nullptr);
    // The shared pointer keeps the Bundle object itself alive after this. It just stops counting
    // as open and has no more bytes to give.
    bundle->Unload(true);
    EXPECT_EQ(Bundle::OpenCount(), before);
    EXPECT_FALSE(bundle->ReadBytes("data/note"));
    bundle->Unload(true);  // twice is harmless
    EXPECT_EQ(Bundle::OpenCount(), before);
    // The asset a caller still holds outlives the bundle.
    EXPECT_EQ(asset->GetTemplate()->Root()["name"], "One");
}

// Damages a fresh copy of a good bundle for each row, then expects a null result, an error that
// holds the row's reason and the file's name, and an unchanged count of open bundles, so a refused
// file leaves nothing behind.
TEST_F(BundleTest, DamagedBundlesAreErrorsNeverCrashes) {
    const std::vector<std::uint8_t> good = SmallBundle();
    // The header: magic 8, version 4, flags 4, count 4, main name (2 + 9).
    const std::size_t countAt = 16;
    // This is 31. In the entry come two length bytes and nine name characters, so the kind sits at
    // 42, the 8-byte offset at 43 to 50 and the 8-byte size at 51 to 58. Setting the highest byte
    // of either number to 0x40 makes it at least 2^62, far past the end of the file.
    const std::size_t firstEntry = 20 + 2 + 9;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
    };
    // The huge count claims some 4.3 billion entries, so it has to be held against the file's size
    // before room is made for them. The dot-dot row replaces eight of the nine characters, which
    // keeps the stored length right: the name becomes "../../nee" and is refused for its content,
    // not its length.
    const Case cases[] = {
        {"empty file", [](auto& b) { b.clear(); }, "no bundle header"},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "no bundle header"},
        {"unknown version", [](auto& b) { PutU32(b, 8, 9); }, "unknown version 9"},
        {"cut in the header", [](auto& b) { b.resize(14); }, "header is cut short"},
        {"huge count", [&](auto& b) { PutU32(b, countAt, 0xFFFFFFF0u); }, "cannot fit"},
        {"cut in the table", [&](auto& b) { b.resize(firstEntry + 80); }, "lies outside the file"},
        {"upper-case name", [&](auto& b) { b[firstEntry + 2] = 'L'; }, "invalid name"},
        {"dot-dot name", [&](auto& b) { std::memcpy(&b[firstEntry + 2], "../../ne", 8); }, "invalid name"},
        {"unknown kind", [&](auto& b) { b[firstEntry + 2 + 9] = 77; }, "unknown kind 77"},
        {"offset past the end", [&](auto& b) { b[firstEntry + 2 + 9 + 1 + 7] = 0x40; }, "outside the file"},
        {"size past the end", [&](auto& b) { b[firstEntry + 2 + 9 + 1 + 8 + 7] = 0x40; }, "outside the file"},
        {"scene without scene",
         [](auto& b) {
             // Sets the flags field to 1 and the main name's two length bytes, at 20 and 21, to
             // zero. The nine characters of the old name stay in the file behind them.
             PutU32(b, 12, 1);
             b[21] = 0;
             b[20] = 0;
         },
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        std::string error;
        int before = Bundle::OpenCount();
        EXPECT_EQ(Bundle::FromBytes(bytes, "damaged.bytes", &error), nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find("damaged.bytes"), std::string::npos) << c.name;
        EXPECT_EQ(Bundle::OpenCount(), before) << c.name;
    }
}

TEST(BundleCrc, MatchesTheStandardCrc32) {
    struct Case {
        const char* text;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        auto bytes = Of(c.text);
        // The expected values are those of the CRC-32 used by zip and PNG, for which 0xCBF43926
        // over "123456789" is the usual check value. Another polynomial, start value or final
        // inversion would change them, and bundles written before such a change would then fail
        // their checks.
        EXPECT_EQ(Engine::Crc32(bytes.data(), bytes.size()), c.crc) << c.text;
    }
}

TEST_F(BundleTest, ACorruptedAssetFailsItsCrcCheck) {
    std::vector<std::uint8_t> bytes = SmallBundle();
    // Flips the lowest bit of the final 'e', 0x65 to 0x64. The size and the table stay as they
    // were, so the checksum is what can reveal the change.
    bytes.back() ^= 0x01;  // the last asset's bytes ("from the bundle")
    std::shared_ptr<Bundle> bundle = Bundle::FromBytes(bytes, "crc.bytes");
    ASSERT_TRUE(bundle);  // the table is sound; the damage shows when the asset is read
    std::string error;
    EXPECT_FALSE(bundle->ReadBytes("data/note", &error));
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
    // The check is made per entry: damage to one asset does not spoil its neighbours.
    EXPECT_TRUE(bundle->ReadBytes("prefab/box"));
}

TEST_F(BundleTest, WriterRefusesBadAndRepeatedNames) {
    for (const char* name : {"", "/abs", "a/../b", "Upper", "a//b", "a\\b", "./a", "a/"}) {
        // A new writer for each name, so that a refusal is judged without traces of the one
        // before. "Upper" is on the list because look-ups are lower-cased and would not find such
        // an entry.
        BundleWriter writer;
        EXPECT_THROW(writer.Add(name, AssetKind::Bytes, {}), Engine::ArgumentError) << name;
    }
    BundleWriter writer;
    writer.Add("a", AssetKind::Bytes, {});
    // The kind differs from the first entry's, yet the name alone decides, because look-ups go by
    // name.
    EXPECT_THROW(writer.Add("a", AssetKind::Template, {}), Engine::ArgumentError);
}

TEST_F(BundleTest, MountedBundleIsAskedFirstAndUnmountEvictsWhatItProvided) {
    TestSupport::HeadlessEngine engine;
    std::vector<std::uint8_t> png = TinyPng();
    // Kept so that the last line can put the root back for the tests that follow.
    std::string shipped = Engine::Paths::ApplicationDataPath();
    Engine::Paths::SetShippedRoot(mDir.Path());
    Engine::Files::WriteAllText(mDir.File("Resources/prefab/box.json"), R"({"name": "LooseBox"})");
    Engine::Files::WriteAllText(mDir.File("Resources/data/loose.txt"), "loose");

    BundleWriter writer;
    writer.Add("level/one", AssetKind::Template, Of(R"({"name": "One", "children": [{"template": "prefab/box"}]})"));
    writer.Add("prefab/box", AssetKind::Template, Of(R"({"name": "Box"})"));
    writer.Add("data/note", AssetKind::Bytes, Of("note"));
    writer.Add("art/plane", AssetKind::Image, png);
    std::shared_ptr<Bundle> bundle = Bundle::FromBytes(writer.Bytes(), "mount.bytes");
    ASSERT_TRUE(bundle);

    // Loaded and held before the mount, so the loose template is already known under this path.
    // The look-up after mounting must still give the bundle's "Box" and not this earlier
    // "LooseBox".
    auto loose = Engine::Resources::LoadTemplate("prefab/box");
    ASSERT_TRUE(loose);
    EXPECT_EQ(Engine::Resources::LoadTemplate("level/one"), nullptr);

    Engine::Resources::Mount(bundle);
    EXPECT_EQ(Engine::Resources::MountCount(), 1u);
    auto mounted = Engine::Resources::LoadTemplate("Prefab/Box");  // the path is lower-cased for the bundle
    ASSERT_TRUE(mounted);
    EXPECT_EQ(mounted->Root()["name"], "Box");
    EXPECT_EQ(Engine::Resources::LoadTemplate("prefab/box"), Engine::Resources::LoadTemplate("prefab/box"));
    // A level from the bundle builds its nested template from the bundle too.
    Engine::GameObject* level = Engine::Resources::Instantiate("level/one");
    ASSERT_TRUE(level);
    // The child's name tells its source: the loose file would have given a child called
    // "LooseBox", and this look-up would find nothing.
    EXPECT_NE(level->GetTransform().Find("Box"), nullptr);
    EXPECT_EQ(Engine::Resources::LoadText("data/note"), "note");
    EXPECT_EQ(Engine::Resources::LoadText("data/loose"), "loose");  // not in the bundle: the loose file
    auto sprite = Engine::Sprite::Load("Art/plane");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Size().x, 2);
    EXPECT_EQ(sprite->Name(), "plane");
    EXPECT_EQ(Engine::Sprite::Load("Art/plane"), sprite);
    // Unsafe paths are refused for mounted look-ups as for loose ones.
    EXPECT_EQ(Engine::Resources::LoadText("../data/note"), std::nullopt);

    Engine::Resources::Unmount(*bundle);
    EXPECT_EQ(Engine::Resources::MountCount(), 0u);
    // The reverse of the check after mounting: what the bundle supplied for this path must be
    // forgotten, or the look-up would go on giving "Box".
    auto again = Engine::Resources::LoadTemplate("prefab/box");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Root()["name"], "LooseBox");
    EXPECT_EQ(Engine::Resources::LoadTemplate("level/one"), nullptr);
    EXPECT_EQ(Engine::Resources::LoadText("data/note"), std::nullopt);
    mLog.Clear();
    EXPECT_EQ(Engine::Sprite::Load("Art/plane"), nullptr);  // evicted: no loose image of that path
    Engine::Paths::SetShippedRoot(shipped);
}

// What a bundle's entries were made into is known by the entry (name, size, stored CRC):
// the same bundle mounted again, even read anew, hands out the same templates, sprites and
// clips, with nothing parsed or decoded again; an entry whose bytes changed is made anew.
TEST_F(BundleTest, ARemountedBundleHandsOutWhatItsEntriesWereMadeInto) {
    TestSupport::HeadlessEngine engine;
    auto bundleOf = [](const std::string& boxName) {
        BundleWriter writer;
        writer.Add("prefab/box", AssetKind::Template, Of(R"({"name": ")" + boxName + R"("})"));
        writer.Add("art/plane", AssetKind::Image, TinyPng());
        writer.Add("sound/hit", AssetKind::Sound, HalfSecondWav());
        return writer.Bytes();
    };
    struct Made {
        std::shared_ptr<const Engine::Template> box;
        Engine::SpriteRef plane;
        Engine::AudioClipRef hit;
    };
    // Mounts, loads the three assets one way or the other and unloads the bundle before returning.
    // Made holds shared references, so the first set stays alive while later ones are loaded.
    // Equal pointers therefore mean the same object, not a new one at a reused address.
    auto mountAndLoad = [](std::vector<std::uint8_t> bytes, bool throughTheBundle) {
        std::shared_ptr<Bundle> bundle = Bundle::FromBytes(std::move(bytes), "remount.bytes");
        Engine::Resources::Mount(bundle);
        Made made;
        if (throughTheBundle) {  // as the loader asks for a bundle's assets
            made.box = bundle->LoadAsset("prefab/box")->GetTemplate();
            made.plane = bundle->LoadAsset("art/plane")->GetSprite();
            made.hit = bundle->LoadAsset("sound/hit")->GetClip();
        } else {  // as templates and components ask for resources by path
            made.box = Engine::Resources::LoadTemplate("prefab/box");
            made.plane = Engine::Sprite::Load("art/plane");
            made.hit = Engine::AudioClip::Load("sound/hit");
        }
        bundle->Unload(true);
        return made;
    };
    for (bool throughTheBundle : {false, true}) {
        SCOPED_TRACE(throughTheBundle ? "through the bundle" : "by path");
        Made first = mountAndLoad(bundleOf("Box"), throughTheBundle);
        ASSERT_TRUE(first.box && first.plane && first.hit);
        Made again = mountAndLoad(bundleOf("Box"), throughTheBundle);
        EXPECT_EQ(again.box, first.box);
        EXPECT_EQ(again.plane, first.plane);
        EXPECT_EQ(again.hit, first.hit);
        // Five more characters in the name change the entry's size and checksum, so the template
        // is made anew, while the image entry is byte for byte the same.
        Made changed = mountAndLoad(bundleOf("OtherBox"), throughTheBundle);
        ASSERT_TRUE(changed.box);
        EXPECT_NE(changed.box, first.box);
        EXPECT_EQ(changed.box->Root()["name"], "OtherBox");
        EXPECT_EQ(changed.plane, first.plane);  // the same bytes under the same name
    }
}

// Of what nothing holds any more, only the most recently used stay, up to a budget of
// their bytes: a long session of levels, each with a large template of its own, does
// not keep them all.
TEST_F(BundleTest, WhatNothingHoldsStaysOnlyUpToABudget) {
    TestSupport::HeadlessEngine engine;
    // The 400 children make about 8,300 bytes of JSON, so twelve levels come to roughly 100 KB.
    // The number in the root's name makes each level's entry differ, though the path is the same;
    // equal entries would share one template and leave nothing to evict.
    auto levelBundle = [](int n) {
        std::string text = R"({"name": "Level)" + std::to_string(n) + R"(", "children": [)";
        for (int i = 0; i < 400; ++i) {
            text += std::string(i ? "," : "") + R"({"name": "Block)" + std::to_string(i) + R"("})";
        }
        text += "]}";
        BundleWriter writer;
        writer.Add("level/level", AssetKind::Template, Of(text));
        return Bundle::FromBytes(writer.Bytes(), "level" + std::to_string(n) + ".bytes");
    };
    auto play = [&](int n) {
        std::shared_ptr<Bundle> bundle = levelBundle(n);
        Engine::Resources::Mount(bundle);
        auto level = Engine::Resources::LoadTemplate("level/level");
        bundle->Unload(true);
        // A weak pointer lets the test watch the template without keeping it. Once this returns,
        // the test's own strong references are gone, and whether the template lives on is up to
        // the engine.
        return std::weak_ptr<const Engine::Template>(level);
    };
    std::vector<std::weak_ptr<const Engine::Template>> levels;
    levels.reserve(12);
    for (int n = 0; n < 12; ++n) {
        levels.push_back(play(n));
    }
    // Each is some 10 KB in its bundle: the last few stay, the first ones went.
    EXPECT_TRUE(levels.front().expired());
    EXPECT_FALSE(levels.back().expired());
    int kept = 0;
    for (const auto& level : levels) {
        kept += level.expired() ? 0 : 1;
    }
    EXPECT_GE(kept, 1);
    // The bounds are wide on purpose: at least one level stays and at least four of the twelve are
    // gone, without tying the test to the exact budget.
    EXPECT_LE(kept, 8);
}

TEST_F(BundleTest, SoundsFromBytesAndUnloadUnmounts) {
    TestSupport::HeadlessEngine engine;
    std::vector<std::uint8_t> wav = HalfSecondWav();
    auto clip = Engine::AudioClip::FromBytes("Sounds/hit", wav.data(), wav.size());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "hit");
    // 4000 samples at 8000 per second last 0.5 seconds.
    EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
    // Ten bytes end in the middle of the "WAVE" tag, before the format and the samples. Such input
    // gives a null clip and no exception.
    EXPECT_EQ(Engine::AudioClip::FromBytes("Sounds/bad", wav.data(), 10), nullptr);

    BundleWriter writer;
    writer.Add("sounds/bundled", AssetKind::Sound, wav);
    std::shared_ptr<Bundle> bundle = Bundle::FromBytes(writer.Bytes(), "sounds.bytes");
    Engine::Resources::Mount(bundle);
    auto bundled = Engine::AudioClip::Load("Sounds/bundled");
    ASSERT_TRUE(bundled);
    EXPECT_FLOAT_EQ(bundled->Length(), clip->Length());
    // There is no call to Unmount here: unloading a mounted bundle has to take it out of the
    // look-up as well.
    bundle->Unload(true);
    EXPECT_EQ(Engine::Resources::MountCount(), 0u);
    mLog.Clear();
    EXPECT_EQ(Engine::AudioClip::Load("Sounds/bundled"), nullptr);
}

TEST_F(BundleTest, BackgroundOpenFinishesAtTheNextFrame) {
    TestSupport::HeadlessEngine engine;
    std::string path = mDir.File("async.bytes");
    Engine::Files::WriteAllBytes(path, SmallBundle());
    auto request = Bundle::OpenAsync(path);
    // Started before the same step as the good request. A failed open must complete too, with a
    // null bundle and an error text, or code waiting for IsDone would wait for good.
    auto missing = Bundle::OpenAsync(mDir.File("missing.bytes"));
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(request->IsDone());  // however long the worker took: not in this frame
    EXPECT_EQ(request->Progress(), 0.0f);
    engine.Step();
    EXPECT_TRUE(request->IsDone());
    ASSERT_TRUE(request->GetBundle());
    EXPECT_EQ(request->Progress(), 1.0f);
    EXPECT_TRUE(missing->IsDone());
    EXPECT_EQ(missing->GetBundle(), nullptr);
    EXPECT_NE(missing->Error().find("does not exist"), std::string::npos);

    // Loading an asset keeps the same rule as opening a bundle: not done in the frame that asked,
    // done after the next step.
    auto load = request->GetBundle()->LoadAssetAsync("prefab/box");
    EXPECT_FALSE(load->IsDone());
    engine.Step();
    EXPECT_TRUE(load->IsDone());
    ASSERT_TRUE(load->GetAsset());
    EXPECT_EQ(load->GetAsset()->Kind(), AssetKind::Template);
}

TEST_F(BundleTest, DroppedBackgroundOpenLeavesNoBundleOpen) {
    std::string path = mDir.File("dropped.bytes");
    Engine::Files::WriteAllBytes(path, SmallBundle());
    int before = Bundle::OpenCount();
    { auto request = Bundle::OpenAsync(path); }
    // The request was destroyed at its closing brace, perhaps with its work still under way. No
    // frame passes before this check, so the destructor itself must have settled that work and
    // closed what it opened.
    EXPECT_EQ(Bundle::OpenCount(), before);
}

TEST_F(BundleTest, ScenesLoadNowOrNextFrameAndSurvivorsStay) {
    TestSupport::HeadlessEngine engine;
    Engine::Scene& scene = engine.Scene();
    Engine::GameObject& survivor = Engine::CreateGameObject("Survivor");
    scene.SurviveSceneChange(survivor);
    Engine::CreateGameObject("Temporary");
    std::vector<std::string> loaded;
    int token = scene.AddSceneLoadedListener([&](const std::string& name) { loaded.push_back(name); });

    auto first = Engine::Template::Parse("first", R"({"name": "FirstScene"})");
    scene.LoadScene("First", first);
    // LoadScene takes effect within the call: the name and the listener are checked before a frame
    // has passed, the scene's objects after one.
    EXPECT_EQ(scene.ActiveSceneName(), "First");
    EXPECT_EQ(loaded, std::vector<std::string>{"First"});
    engine.Step();
    EXPECT_NE(scene.Find("Survivor"), nullptr);
    EXPECT_EQ(scene.Find("Temporary"), nullptr);
    EXPECT_NE(scene.Find("FirstScene(Clone)"), nullptr);

    scene.LoadSceneNextFrame("Second", Engine::Template::Parse("second", R"({"name": "SecondScene"})"));
    // Until the next step the old scene stays the active one, so code running later in this frame
    // still sees "First".
    EXPECT_EQ(scene.ActiveSceneName(), "First");
    engine.Step();
    EXPECT_EQ(scene.ActiveSceneName(), "Second");
    EXPECT_EQ(loaded, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(scene.Find("FirstScene(Clone)"), nullptr);
    EXPECT_NE(scene.Find("SecondScene(Clone)"), nullptr);
    EXPECT_NE(scene.Find("Survivor"), nullptr);
    scene.RemoveSceneLoadedListener(token);
    // A scene without a template is allowed. The listener was removed just before, so the list
    // stays at two names.
    scene.LoadScene("Third", nullptr);
    EXPECT_EQ(loaded.size(), 2u);
}

}  // namespace
