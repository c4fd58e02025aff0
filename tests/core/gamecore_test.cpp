// The path rules and the folder scheme of the core.

#include <memory>

#include <corvantis/core/GameCore.h>
#include <engine/paths.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Corvantis::GameCore;

// CombinePath ends its result with a slash and CombineFilePath does not. Both reduce the slashes
// at a joint to one and keep the leading slash of the first part, so absolute paths stay absolute.
TEST(GameCoreTest, CombinePathJoinsWithSingleSlashes) {
    struct Case {
        std::string combined;
        std::string expected;
    };
    // In the first row "a/", "/b/" and "c" meet with two slashes at the first joint and one at the
    // second, and the result has a single one at each: "a/b/c/". A part may also be a number, as
    // the 7 shows.
    const Case cases[] = {
        {GameCore::CombinePath("a/", "/b/", "c"), "a/b/c/"},
        {GameCore::CombineFilePath("a/", "/b/", "c"), "a/b/c"},
        {GameCore::CombinePath("/root/", "sub"), "/root/sub/"},
        {GameCore::CombinePath("a//", "//b"), "a/b/"},
        {GameCore::CombineFilePath("/x/files/", "GameData.bytes"), "/x/files/GameData.bytes"},
        {GameCore::CombinePath("Data", 7), "Data/7/"},
        {GameCore::CombineFilePath("only"), "only"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.combined, c.expected);
    }
}

TEST(GameCoreTest, TrimHelpers) {
    // All leading slashes go, not just one, while those at the end stay; the next line is the
    // mirror case.
    EXPECT_EQ(GameCore::RemoveStartWithString("//a/b//", "/"), "a/b//");
    EXPECT_EQ(GameCore::RemoveEndWithString("//a/b//", "/"), "//a/b");
    // Characters of the set, not a suffix string: the "e" of "name" goes too.
    EXPECT_EQ(GameCore::RemoveEndWithString("name.bytes", ".setby"), "nam");
    // A null set of characters means that nothing is trimmed.
    EXPECT_EQ(GameCore::RemoveStartWithString("keep", nullptr), "keep");
    EXPECT_EQ(GameCore::RemoveStartWithString("///", "/"), "");
}

TEST(GameCoreTest, TwelvePathsUnderEachRoot) {
    TestSupport::TempDir dir;
    // These paths are shared by the whole process, so they are saved here and put back below;
    // otherwise later tests would work in a deleted folder.
    std::string savedPersistent = Engine::Paths::PersistentDataPath();
    std::string savedShipped = Engine::Paths::ApplicationDataPath();
    Engine::Paths::SetPersistentDataPath(dir.File("files"));
    Engine::Paths::SetShippedRoot(dir.File("bin"));
    // The core belongs to the current world: a fresh one computes the paths afresh.
    auto world = std::make_unique<TestSupport::FreshWorld>();

    // The expected prefixes carry their trailing slash, because the results are compared as plain
    // text.
    std::string p = dir.File("files/");
    std::string s = dir.File("bin/StreamingAssets/");
    EXPECT_EQ(GameCore::AppPersistentAssetsPath(), p);
    EXPECT_EQ(GameCore::PersistentDataPath(), p + "Data/");
    EXPECT_EQ(GameCore::PersistentResDataPath(), p + "Data/ResData/");
    EXPECT_EQ(GameCore::PersistentConfigDataPath(), p + "Data/ConfigData/");
    EXPECT_EQ(GameCore::PersistentScriptDataPath(), p + "Data/LogicDll/");
    EXPECT_EQ(GameCore::StreamingAssetsDataPath(), s + "Data/");
    EXPECT_EQ(GameCore::StreamingAssetsResDataPath(), s + "Data/ResData/");
    EXPECT_EQ(GameCore::StreamingAssetsConfigDataPath(), s + "Data/ConfigData/");
    EXPECT_EQ(GameCore::StreamingAssetsScriptDataPath(), s + "Data/LogicDll/");
    // The Resources paths are relative and do not move with either root. This one has no trailing
    // slash, unlike the three below it.
    EXPECT_EQ(GameCore::ResourcesDataPath(), "Data");
    EXPECT_EQ(GameCore::ResourcesResDataPath(), "Data/ResData/");
    EXPECT_EQ(GameCore::ResourcesConfigDataPath(), "Data/ConfigData/");
    EXPECT_EQ(GameCore::ResourcesScriptDataPath(), "Data/LogicDll/");

    // The world with the temporary paths goes first, then the saved roots return. A world created
    // after that has to compute its paths from the restored roots and not reuse the earlier ones.
    world.reset();
    Engine::Paths::SetPersistentDataPath(savedPersistent);
    Engine::Paths::SetShippedRoot(savedShipped);
    TestSupport::FreshWorld next;
    EXPECT_EQ(GameCore::PersistentDataPath(), GameCore::CombinePath(savedPersistent, "Data"));
}

}  // namespace
