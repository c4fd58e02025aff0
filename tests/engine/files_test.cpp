// File and folder operations on a real temporary folder.

#include <filesystem>
#include <string>
#include <vector>

#include <engine/errors.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/statics.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

namespace {

namespace Files = Engine::Files;

TEST(FilesTest, WriteReadAppendMoveDelete) {
    TestSupport::TempDir dir;
    std::string file = dir.File("deep/folder/data.bin");
    // The test makes no folders itself, so the write has to cope with the nested parents.
    Files::WriteAllBytes(file, std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_TRUE(Files::Exists(file));
    EXPECT_EQ(Files::ReadAllBytes(file), (std::vector<std::uint8_t>{1, 2, 3}));
    // Replacing leaves no temporary file behind.
    Files::WriteAllText(file, "new");
    EXPECT_EQ(Files::ReadAllText(file), "new");
    // The empty braces stand for the end iterator, so this counts the folder's entries; a leftover
    // file would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("deep/folder")), {}), 1);

    // There is no log.txt yet: the first append creates it and the second extends it.
    Files::AppendAllText(dir.File("log.txt"), "a");
    Files::AppendAllText(dir.File("log.txt"), "b");
    EXPECT_EQ(Files::ReadAllText(dir.File("log.txt")), "ab");
    EXPECT_EQ(Files::Size(dir.File("log.txt")), 2);

    Files::Move(dir.File("log.txt"), dir.File("moved.txt"));
    EXPECT_FALSE(Files::Exists(dir.File("log.txt")));
    EXPECT_TRUE(Files::Exists(dir.File("moved.txt")));
    Files::Delete(dir.File("moved.txt"));
    Files::Delete(dir.File("moved.txt"));  // already gone: not an error
    // A missing file gives -1, which keeps it apart from an empty file of size 0.
    EXPECT_EQ(Files::Size(dir.File("moved.txt")), -1);
}

// The write-step hook goes with the other process-wide holders: one left set would call
// into a test that has ended.
TEST(FilesTest, TheRegisteredResetsTakeTheWriteStepHookAway) {
    static int steps = 0;
    steps = 0;
    Files::SetWriteStepHook([](Files::WriteStep, const std::string&) { ++steps; });
    TestSupport::TempDir dir;
    Files::WriteAllText(dir.File("a.txt"), "a");
    EXPECT_EQ(steps, 3);  // written, flushed, renamed
    Engine::Statics::ResetAll();
    Files::WriteAllText(dir.File("a.txt"), "b");
    EXPECT_EQ(steps, 3);
}

TEST(FilesTest, FailuresNameThePath) {
    TestSupport::TempDir dir;
    try {
        Files::ReadAllBytes(dir.File("missing"));
        // Reached only if the read returns normally; without it a missing error would let the test
        // pass.
        FAIL() << "no error";
    } catch (const Engine::IoError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("missing")), std::string::npos);
    }
    Files::WriteAllText(dir.File("plain"), "x");
    // A plain file already holds this name, so it can neither become a folder nor, in the next
    // check, contain a child.
    EXPECT_THROW(Files::CreateDirectory(dir.File("plain")), Engine::IoError);
    EXPECT_THROW(Files::WriteAllText(dir.File("plain/child"), "x"), Engine::IoError);
}

TEST(PathsTest, PersistentFolderIsCreatedAndCanBeOverridden) {
    TestSupport::TempDir dir;
    // The path is shared by the whole process, so it is put back at the end for the tests that
    // follow.
    std::string saved = Engine::Paths::PersistentDataPath();
    Engine::Paths::SetPersistentDataPath(dir.File("data/"));
    // The trailing slash given above is dropped from the stored path.
    EXPECT_EQ(Engine::Paths::PersistentDataPath(), dir.File("data"));
    EXPECT_TRUE(Files::DirectoryExists(dir.File("data")));
    Engine::Paths::SetPersistentDataPath(saved);
}

// A program on the framework keeps its data in a folder named after itself; a name that
// is not one folder name is refused, so no program writes outside its data home.
TEST(PathsTest, ThePersistentFolderIsNamedAfterTheApplication) {
    TestSupport::TempDir dir;
    std::string savedPath = Engine::Paths::PersistentDataPath();
    std::string savedName = Engine::Paths::ApplicationName();
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    std::string xdg = savedXdg ? savedXdg : "";
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    Engine::Paths::SetPersistentDataPath("");

    Engine::Paths::SetApplicationName("hello");
    EXPECT_EQ(Engine::Paths::PersistentDataPath(), dir.File("hello"));
    EXPECT_TRUE(Files::DirectoryExists(dir.File("hello")));
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("/abs"), std::string("nul\0x", 5)}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Engine::Paths::SetApplicationName(bad), Engine::ArgumentError);
        EXPECT_EQ(Engine::Paths::ApplicationName(), "hello");
    }
    // A folder chosen outright (--data-dir) stays chosen when the name changes.
    Engine::Paths::SetPersistentDataPath(dir.File("chosen"));
    Engine::Paths::SetApplicationName("other");
    EXPECT_EQ(Engine::Paths::PersistentDataPath(), dir.File("chosen"));

    Engine::Paths::SetApplicationName(savedName);
    Engine::Paths::SetPersistentDataPath(savedPath);
    if (savedXdg) {
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// The folders a run chose are not the next run's: a fresh start has the defaults again,
// and a program's start says its own (as --data-dir does).
TEST(PathsTest, AFreshStartForgetsTheFoldersARunChose) {
    TestSupport::TempDir dir;
    {
        TestSupport::FreshStatics statics;
        Engine::Paths::SetApplicationName("other");
        Engine::Paths::SetPersistentDataPath(dir.File("chosen"));
        Engine::Paths::SetShippedRoot(dir.Path());
    }
    TestSupport::FreshStatics statics;
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    std::string xdg = savedXdg ? savedXdg : "";
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(Engine::Paths::ApplicationName(), "skyblast");
    EXPECT_EQ(Engine::Paths::PersistentDataPath(), dir.File("skyblast"));
    EXPECT_EQ(Engine::Paths::ApplicationDataPath(),
              Engine::Paths::FindShippedRoot(std::filesystem::read_symlink("/proc/self/exe").string()));
    if (savedXdg) {
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// Where a program finds its shipped content: beside itself first, then in the installed
// share folder named after it, else its own folder (which then reports what is missing).
TEST(PathsTest, ShippedContentIsBesideTheProgramOrInItsInstalledShareFolder) {
    struct Case {
        const char* label;
        std::vector<std::string> folders;  // made under the temporary root
        const char* program;
        const char* expected;
    };
    const Case cases[] = {
        {"a build tree", {"build/bin/Resources"}, "build/bin/skyblast", "build/bin"},
        {"an installed prefix", {"usr/bin", "usr/share/skyblast/Resources"}, "usr/bin/skyblast", "usr/share/skyblast"},
        {"beside wins over installed",
         {"usr/bin/Resources", "usr/share/skyblast/Resources"},
         "usr/bin/skyblast",
         "usr/bin"},
        {"another program's share folder", {"usr/bin", "usr/share/skyblast/Resources"}, "usr/bin/hello", "usr/bin"},
        {"a share folder without Resources", {"usr/bin", "usr/share/skyblast/Other"}, "usr/bin/skyblast", "usr/bin"},
        {"not in a bin folder", {"opt/game", "opt/share/skyblast/Resources"}, "opt/game/skyblast", "opt/game"},
        {"nothing anywhere", {"usr/bin"}, "usr/bin/skyblast", "usr/bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSupport::TempDir dir;
        for (const std::string& folder : c.folders) {
            std::filesystem::create_directories(dir.File(folder));
        }
        EXPECT_EQ(Engine::Paths::FindShippedRoot(dir.File(c.program)), dir.File(c.expected));
    }
}

}  // namespace
