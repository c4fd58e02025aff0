// The profile across starts when its save file is damaged: every single bit of a save that
// the game wrote is flipped in turn and the game started twice on it, in process, with the
// same steps a start takes (the store's load, the version check, the profile's load, a
// level's end saved). No start may leave both the save and its previous copy without the
// player's data, and no flip may change the player's data unseen.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include <corvantis/io/AesStream.h>
#include <corvantis/io/DataBase.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/scene.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "game/boot/StartApp.h"
#include "game/data/PlayerInfo.h"
#include "game/data/ProfileCheck.h"

#include "fresh_statics.h"
#include "test_support.h"

namespace {

using Corvantis::Data::DataBase;

// The two saves the game wrote: the previous copy, then the save after one more level.
constexpr std::int32_t kPreviousGold = 100;
constexpr std::int32_t kPreviousBest = 500;
constexpr std::int32_t kSaveGold = 150;
constexpr std::int32_t kSaveBest = 900;

enum class Holds { Nothing, TheSave, ThePrevious, Changed };

// A data folder on the memory file system where the machine has one: every start that
// meets damage writes and flushes files, and thousands of starts on a disk take minutes.
class MemoryFolder {
public:
    MemoryFolder() {
        std::string base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/skyblast-save-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        mPath = pattern;
    }
    ~MemoryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

class SaveDamageTest : public ::testing::Test {
public:
    SaveDamageTest() {
        Engine::Paths::SetPersistentDataPath(dir.Path());
        ProfileCheck::Install();
    }
    ~SaveDamageTest() override {
        run.reset();
        launch.reset();
    }
    SaveDamageTest(const SaveDamageTest&) = delete;
    SaveDamageTest& operator=(const SaveDamageTest&) = delete;

protected:
    // One start of the game on the data folder: what the boot and the home screen do with
    // the profile, then (when it plays) a level whose end is saved.
    void Start(bool play) {
        // A launch of its own: the last one's world goes, the statics start over.
        run.reset();
        launch.reset();
        launch.emplace();
        Engine::Paths::SetPersistentDataPath(dir.Path());  // each launch is told its folder
        run.emplace();
        Engine::GameObject& object = Engine::CreateGameObject("start");
        object.AddComponent<StartApp>().CheckVersion();
        run->Scene().Destroy(&object);
        PlayerInfo::Load();
        if (play) {
            PlayerInfo::gold += 1;
            PlayerInfo::Save();
        }
    }

    // Makes the two saves with the game's own profile code.
    void MakeSaves() {
        Start(false);
        PlayerInfo::gold = kPreviousGold;
        PlayerInfo::maxSor = kPreviousBest;
        PlayerInfo::AddPlaneSkin(3);
        PlayerInfo::AddItemList(3, 1);
        PlayerInfo::AddAchievement(1);
        PlayerInfo::Save();
        PlayerInfo::gold = kSaveGold;
        PlayerInfo::maxSor = kSaveBest;
        PlayerInfo::AddBulletSkin(4);
        PlayerInfo::SetGotAch(1);
        PlayerInfo::Save();
    }

    // Whose player data a file holds, read as the game reads it.
    static Holds Of(const std::string& path, std::int32_t goldAdded) {
        if (!Engine::Files::Exists(path)) {
            return Holds::Nothing;
        }
        DataBase store;
        if (!store.LoadChecked(Engine::Files::ReadAllBytes(path)).complete) {
            return Holds::Nothing;
        }
        auto info = store.Get(PlayerInfo::infoTableName);
        if (!info) {
            return Holds::Nothing;
        }
        std::int32_t gold = info->TryGetAttribute<std::int32_t>("gold");
        std::int32_t best = info->TryGetAttribute<std::int32_t>("maxSor");
        if (best == kSaveBest && gold == kSaveGold + goldAdded) {
            return Holds::TheSave;
        }
        if (best == kPreviousBest && gold == kPreviousGold + goldAdded) {
            return Holds::ThePrevious;
        }
        return best == 0 && gold == 0 ? Holds::Nothing : Holds::Changed;
    }

    bool DamagedCopyKept() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            if (entry.path().filename().string().rfind("GameData.bytes.damaged-", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    void ClearFolder() {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            std::filesystem::remove_all(entry.path());
        }
    }

    MemoryFolder dir;
    TestSupport::LogCapture log;
    std::optional<TestSupport::FreshStatics> launch{std::in_place};
    std::optional<TestSupport::FreshWorld> run{std::in_place};
};

// The save as the game writes it (sealed), and as saves written before the checksum are:
// without it, the content checks still catch every flip in a name or a kind, but a flip
// inside a number reads as another number.
TEST_F(SaveDamageTest, EveryFlippedBitEndsWithThePlayersDataOrADamagedCopyAndThePreviousSave) {
    MakeSaves();
    const std::vector<std::uint8_t> previous = Engine::Files::ReadAllBytes(DataBase::PreviousFilePath());
    ASSERT_EQ(Of(DataBase::FilePath(), 0), Holds::TheSave);
    ASSERT_EQ(Of(DataBase::PreviousFilePath(), 0), Holds::ThePrevious);
    DataBase written;
    ASSERT_TRUE(written.LoadChecked(Engine::Files::ReadAllBytes(DataBase::FilePath())).complete);
    Corvantis::IO::AESWriter unsealedWriter("");
    unsealedWriter.WriteBytes(written.SavePayload());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> save;
        bool valuesMayChange;
    } cases[] = {
        {"sealed", Engine::Files::ReadAllBytes(DataBase::FilePath()), false},
        {"unsealed", unsealedWriter.FileImage(), true},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t>& save = c.save;
        // Outcome of the first start, by name, over every bit.
        std::map<std::string, int> outcomes;
        for (std::size_t bit = 0; bit < save.size() * 8; ++bit) {
            ClearFolder();
            std::vector<std::uint8_t> flipped = save;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            Engine::Files::WriteAllBytes(DataBase::FilePath(), flipped);
            Engine::Files::WriteAllBytes(DataBase::PreviousFilePath(), previous);
            std::string outcome;
            for (int start = 1; start <= 2; ++start) {
                Start(true);
                Holds now = Of(DataBase::FilePath(), start);
                Holds before = Of(DataBase::PreviousFilePath(), start == 1 ? 0 : 1);
                bool kept = DamagedCopyKept();
                ASSERT_NE(now, Holds::Nothing) << c.name << " bit " << bit << " start " << start;
                ASSERT_NE(before, Holds::Nothing) << c.name << " bit " << bit << " start " << start;
                if (!c.valuesMayChange) {
                    // The player, as loaded by this start, is one of the two saves written.
                    ASSERT_NE(now, Holds::Changed) << c.name << " bit " << bit << " start " << start;
                    ASSERT_NE(before, Holds::Changed) << c.name << " bit " << bit << " start " << start;
                }
                if (start != 1) {
                    continue;
                }
                if (now == Holds::ThePrevious) {
                    outcome = "damage kept aside, the previous copy loaded";
                    EXPECT_TRUE(kept) << c.name << " bit " << bit;
                    // The previous copy is still the last good save.
                    EXPECT_TRUE(Engine::Files::ReadAllBytes(DataBase::PreviousFilePath()) == previous)
                        << c.name << " bit " << bit;
                } else {
                    outcome = now == Holds::TheSave ? "the save loaded unchanged (a byte nothing reads)"
                                                    : "the save loaded with a changed value";
                    EXPECT_FALSE(kept) << c.name << " bit " << bit;
                }
            }
            ++outcomes[outcome];
        }
        std::cout << c.name << " save of " << save.size() << " bytes, " << save.size() * 8 << " flips:\n";
        for (const auto& [outcome, count] : outcomes) {
            std::cout << "  " << count << " " << outcome << "\n";
        }
    }
}

TEST_F(SaveDamageTest, AStartThatChangesNothingWritesNothing) {
    MakeSaves();
    struct stat before {};
    ASSERT_EQ(::stat(DataBase::FilePath().c_str(), &before), 0);
    auto save = Engine::Files::ReadAllBytes(DataBase::FilePath());
    auto previous = Engine::Files::ReadAllBytes(DataBase::PreviousFilePath());
    for (int i = 0; i < 3; ++i) {
        Start(false);
        PlayerInfo::Save();  // a save of nothing new, as the settings toggles do twice
    }
    struct stat after {};
    ASSERT_EQ(::stat(DataBase::FilePath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(Engine::Files::ReadAllBytes(DataBase::FilePath()) == save);
    EXPECT_TRUE(Engine::Files::ReadAllBytes(DataBase::PreviousFilePath()) == previous);
}

// Neither copy sound: the player's data that could be read is kept, with its version set
// again, and never cleared; both damaged files stay on disk.
TEST_F(SaveDamageTest, WithNoSoundCopyWhatWasReadIsKeptAndNothingIsCleared) {
    MakeSaves();
    DataBase store;
    ASSERT_TRUE(store.LoadChecked(Engine::Files::ReadAllBytes(DataBase::FilePath())).complete);
    store.Set(StartApp::gameTable, nullptr);  // the version table gone, as a flipped name reads
    Corvantis::IO::AESWriter writer("");
    writer.WriteBytes(store.SavePayload());
    auto damaged = writer.SealedFileImage();
    Engine::Files::WriteAllBytes(DataBase::FilePath(), damaged);
    Engine::Files::WriteAllBytes(DataBase::PreviousFilePath(), std::vector<std::uint8_t>{1, 2, 3});

    Start(true);
    EXPECT_EQ(PlayerInfo::maxSor, kSaveBest);
    EXPECT_EQ(PlayerInfo::gold, kSaveGold + 1);
    EXPECT_TRUE(PlayerInfo::BulletSkinList().contains(4));
    EXPECT_TRUE(DamagedCopyKept());
    EXPECT_TRUE(Engine::Files::ReadAllBytes(DataBase::PreviousFilePath()) == (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(Of(DataBase::FilePath(), 1), Holds::TheSave);
}

// A save from before the checksum (no seal in its margin) loads as it is, and the next
// save that changes something seals it, keeping the old one as the previous copy.
TEST_F(SaveDamageTest, AnUnsealedSaveLoadsAndIsSealedAtItsNextChange) {
    MakeSaves();
    DataBase store;
    ASSERT_TRUE(store.LoadChecked(Engine::Files::ReadAllBytes(DataBase::FilePath())).complete);
    Corvantis::IO::AESWriter writer("");
    writer.WriteBytes(store.SavePayload());
    auto unsealed = writer.FileImage();
    Engine::Files::WriteAllBytes(DataBase::FilePath(), unsealed);

    Start(true);
    EXPECT_EQ(PlayerInfo::gold, kSaveGold + 1);
    EXPECT_FALSE(DamagedCopyKept());
    // The start sealed the save (the only change), then the level's end moved that copy
    // to the previous one: the player's data, unchanged.
    EXPECT_EQ(Of(DataBase::PreviousFilePath(), 0), Holds::TheSave);
    Corvantis::IO::AESReader reader(Engine::Files::ReadAllBytes(DataBase::FilePath()));
    EXPECT_EQ(reader.Seal(), Corvantis::IO::SealState::Sound);
}

}  // namespace
