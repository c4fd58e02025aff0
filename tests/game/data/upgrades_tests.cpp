// The hangar's upgrades as the profile keeps them: prices, purchases, the save file.

#include <corvantis/io/DataBase.h>

#include "game/data/PlayerInfo.h"
#include "game/data/ProfileCheck.h"
#include "game/data/Upgrades.h"

#include "data_fixture.h"

namespace {

using Corvantis::Data::DataBase;

class UpgradesTest : public DataFolders {
protected:
    // A new process: statics at their start values, the store read again from the file.
    void Restart() {
        Launch();
        PlayerInfo::Load();
        Upgrades::Load();
    }
};

TEST_F(UpgradesTest, AnOldSaveLoadsWithNoUpgradesAndWhatIsBoughtIsKept) {
    PlayerInfo::Load();
    PlayerInfo::gold = 1000;
    PlayerInfo::Save();  // a profile from before upgrades: no table of them
    ASSERT_EQ(DataBase::Data().Get(Upgrades::tableName), nullptr);
    Restart();
    for (UpgradeKind kind : Upgrades::kAll) {
        EXPECT_EQ(Upgrades::Level(kind), 0);
    }
    EXPECT_EQ(Upgrades::PowerBonus(), 0);

    ASSERT_TRUE(Upgrades::Buy(UpgradeKind::firePower));
    ASSERT_TRUE(Upgrades::Buy(UpgradeKind::firePower));
    ASSERT_TRUE(Upgrades::Buy(UpgradeKind::coinValue));
    EXPECT_EQ(PlayerInfo::gold, 1000 - 100 - 300 - 80);
    Restart();  // bought is saved at once
    EXPECT_EQ(PlayerInfo::gold, 520);
    EXPECT_EQ(Upgrades::Level(UpgradeKind::firePower), 2);
    EXPECT_EQ(Upgrades::Level(UpgradeKind::fireRate), 0);
    EXPECT_EQ(Upgrades::Level(UpgradeKind::coinValue), 1);
    EXPECT_EQ(Upgrades::PowerBonus(), 4);
    EXPECT_EQ(Upgrades::Effect(UpgradeKind::firePower), "POWER +4");
    EXPECT_EQ(Upgrades::Effect(UpgradeKind::coinValue), "GOLD +10%");
    // The table is one the save check knows: a profile with upgrades is not damaged.
    EXPECT_EQ(ProfileCheck::Problem(DataBase::Data()).find("does not write"), std::string::npos)
        << ProfileCheck::Problem(DataBase::Data());
}

TEST_F(UpgradesTest, PricesRiseToTheTopLevelAndAShortPurseBuysNothing) {
    PlayerInfo::Load();
    struct Case {
        UpgradeKind kind;
        std::int32_t first, second, third, last;  // levels 1, 2, 3 and 8
    } cases[] = {{UpgradeKind::firePower, 100, 300, 600, 3600},
                 {UpgradeKind::fireRate, 120, 360, 720, 4320},
                 {UpgradeKind::coinValue, 80, 240, 480, 2880}};
    for (const Case& c : cases) {
        EXPECT_EQ(Upgrades::Price(c.kind), c.first);
        PlayerInfo::gold = c.first - 1;
        EXPECT_FALSE(Upgrades::Buy(c.kind));  // short by one: nothing changes
        EXPECT_EQ(PlayerInfo::gold, c.first - 1);
        EXPECT_EQ(Upgrades::Level(c.kind), 0);
        PlayerInfo::gold = 1000000;
        std::vector<std::int32_t> paid;
        while (std::optional<std::int32_t> price = Upgrades::Price(c.kind)) {
            paid.push_back(*price);
            ASSERT_TRUE(Upgrades::Buy(c.kind));
        }
        ASSERT_EQ(paid.size(), static_cast<std::size_t>(Upgrades::kMaxLevel));
        EXPECT_EQ(paid[1], c.second);
        EXPECT_EQ(paid[2], c.third);
        EXPECT_EQ(paid.back(), c.last);
        const std::int32_t held = PlayerInfo::gold;
        EXPECT_FALSE(Upgrades::Buy(c.kind));  // at the top level
        EXPECT_EQ(PlayerInfo::gold, held);
        EXPECT_EQ(Upgrades::Level(c.kind), Upgrades::kMaxLevel);
    }
}

TEST_F(UpgradesTest, CoinValueAddsItsShareOfTheGoldEarned) {
    PlayerInfo::Load();
    PlayerInfo::gold = 100000;
    struct Case {
        std::int64_t earned;
        int level;
        std::int32_t bonus;
    } cases[] = {{95, 0, 0}, {95, 1, 9}, {95, 2, 19}, {0, 3, 0}, {-40, 3, 0}, {95, 3, 28}};
    for (const Case& c : cases) {
        while (Upgrades::Level(UpgradeKind::coinValue) < c.level) {
            ASSERT_TRUE(Upgrades::Buy(UpgradeKind::coinValue));
        }
        EXPECT_EQ(Upgrades::CoinBonus(c.earned), c.bonus) << c.level << " " << c.earned;
    }
}

}  // namespace
