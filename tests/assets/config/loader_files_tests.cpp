/*
 * Checks how a bundle name gains and loses its suffix, and where configuration, script and bundle
 * files are looked up. A plain table covers the suffix rule; the lookups run against temporary
 * persistent and shipped folders filled by each test. The common pattern is to ask first with just
 * the shipped file or none, then write a persistent copy and ask again, since the persistent copy
 * must win. The captured log tells loud failures from quiet ones.
 */
#include <optional>

#include <corvantis/assets/LoaderFiles.h>
#include <corvantis/core/GameCore.h>
#include <engine/files.h>
#include <engine/paths.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

using Corvantis::BundleSuffix;
using Corvantis::GameCore;
using Corvantis::LoaderFiles;

namespace {

std::vector<std::uint8_t> Of(const std::string& text) { return {text.begin(), text.end()}; }

// Persistent and shipped folders of their own.
class LoaderFilesTest : public ::testing::Test {
protected:
    // The folders are set before the test's world is made, so its GameCore works out its
    // paths from them.
    void SetUp() override {
        // Kept so that TearDown can put the shipped root back for later tests.
        mShipped = Engine::Paths::ApplicationDataPath();
        Engine::Paths::SetPersistentDataPath(mPersistent.Path());
        Engine::Paths::SetShippedRoot(mRoot.Path());
        mRun.emplace();
    }
    void TearDown() override {
        // The world goes first, while the folders it was built on are still set.
        mRun.reset();
        Engine::Paths::SetShippedRoot(mShipped);
    }
    void Put(const std::string& path, const std::string& text) { Engine::Files::WriteAllText(path, text); }

    TestSupport::FreshStatics mStatics;
    // Optional, so that it is not built with the other members but in SetUp, once the folders are
    // set.
    std::optional<TestSupport::FreshWorld> mRun;
    std::string mShipped;
    TestSupport::TempDir mPersistent;
    TestSupport::TempDir mRoot;
    TestSupport::LogCapture mLog;
};

TEST(SuffixRule, CombineAndDelete) {
    struct Case {
        const char* name;
        const char* combined;
        const char* deleted;
    };
    // Combining looks just at the end of the name and is case-sensitive, so "x.BYTES" still gets a
    // suffix. Deleting also needs the suffix at the end, but then removes each occurrence:
    // "a.bytes.b.bytes" becomes "a.b", while "a.bytes.b" is left alone.
    const Case cases[] = {
        {"x", "x.bytes", "x"},
        {"x.bytes", "x.bytes", "x"},
        {"a.bytes.b.bytes", "a.bytes.b.bytes", "a.b"},
        {"x.BYTES", "x.BYTES.bytes", "x.BYTES"},
        {"a.bytes.b", "a.bytes.b.bytes", "a.bytes.b"},
        {"", ".bytes", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BundleSuffix::CombineSuffixName(c.name), c.combined) << c.name;
        EXPECT_EQ(BundleSuffix::DeleteSuffixName(c.name), c.deleted) << c.name;
    }
}

TEST_F(LoaderFilesTest, ConfigFileFromResourcesThenPersistentCopy) {
    Put(mRoot.File("Resources/Data/ConfigData/ItemConfig.bytes"), "built-in");
    EXPECT_EQ(LoaderFiles::LoadConfigFile("ItemConfig.bytes"), Of("built-in"));
    // The shipped file is still there, so this shows the persistent one taking priority, not
    // merely filling a gap.
    Put(GameCore::PersistentConfigDataPath() + "ItemConfig.bytes", "downloaded");
    EXPECT_EQ(GameCore::PersistentConfigDataPath(), mPersistent.Path() + "/Data/ConfigData/");
    EXPECT_EQ(LoaderFiles::LoadConfigFile("ItemConfig.bytes"), Of("downloaded"));
    EXPECT_TRUE(mLog.Texts().empty());
}

TEST_F(LoaderFilesTest, MissingConfigFileLogsOnce) {
    // The streaming-assets folder is not a place for configuration files.
    Put(mRoot.File("StreamingAssets/Data/ConfigData/ItemConfig.bytes"), "ignored");
    EXPECT_EQ(LoaderFiles::LoadConfigFile("ItemConfig.bytes"), std::nullopt);
    EXPECT_EQ(mLog.Texts(), std::vector<std::string>{"文件读取失败 name = ItemConfig.bytes"});
}

TEST_F(LoaderFilesTest, ScriptFilesAreLookedUpQuietly) {
    // Unlike a missing configuration file, a missing script gives an empty result without a log
    // entry.
    EXPECT_EQ(LoaderFiles::LoadScriptFile("Logic.bytes"), std::nullopt);
    EXPECT_TRUE(mLog.Texts().empty());
    Put(mRoot.File("Resources/Data/LogicDll/Logic.bytes"), "code");
    EXPECT_EQ(LoaderFiles::LoadScriptFile("Logic.bytes"), Of("code"));
    Put(GameCore::PersistentScriptDataPath() + "Logic.bytes", "newer");
    EXPECT_EQ(LoaderFiles::LoadScriptFile("Logic.bytes"), Of("newer"));
}

TEST_F(LoaderFilesTest, BundlePaths) {
    std::string streaming = mRoot.Path() + "/StreamingAssets/Data/ResData/";
    // No such file exists in either folder: the streaming path is the fallback and is not checked.
    EXPECT_EQ(LoaderFiles::GetFullPath("AppManifest"), streaming + "AppManifest.bytes");
    Put(GameCore::PersistentResDataPath() + "AppManifest.bytes", "m");
    // The persistent file now exists and is chosen. The name already has its suffix, which is not
    // doubled.
    EXPECT_EQ(LoaderFiles::GetFullPath("AppManifest.bytes"), GameCore::PersistentResDataPath() + "AppManifest.bytes");
    // An absolute path comes back unchanged, and the Resources path below gets no suffix.
    EXPECT_EQ(LoaderFiles::GetFullPath("/abs/ui.bytes"), "/abs/ui.bytes");
    EXPECT_EQ(LoaderFiles::GetResourcesDataPath("ui"), "Data/ResData/ui");
}

}  // namespace
