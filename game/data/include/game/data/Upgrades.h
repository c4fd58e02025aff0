#pragma once
// The upgrades a player buys with gold in the hangar: fire power, fire rate and coin value,
// each in levels whose prices rise. They are kept in the profile as a table of their own,
// "playerUpgrade", one row per upgrade bought (its id and level); a save without the table
// loads with no upgrades. Fire power and fire rate add to the plane's attack power and
// attack speed from the start of every run (the HUD's POWER and SPEED count them); coin
// value adds a share of the gold earned in a level when it is cleared.

#include <cstdint>
#include <optional>
#include <string>

#include <engine/statics.h>

enum class UpgradeKind : int { firePower = 1, fireRate = 2, coinValue = 3 };

class Upgrades {
public:
    static constexpr const char* tableName = "playerUpgrade";
    static constexpr int kMaxLevel = 8;
    static constexpr UpgradeKind kAll[] = {UpgradeKind::firePower, UpgradeKind::fireRate, UpgradeKind::coinValue};

    // What one level of each gives.
    static constexpr int kPowerPerLevel = 2;  // attack power
    static constexpr int kRatePerLevel = 1;   // attack speed
    static constexpr int kCoinPercentPerLevel = 10;

    static int Level(UpgradeKind kind);
    // The gold price of the next level, or none at the top level. The n-th level costs
    // base x n x (n + 1) / 2: 1, 3, 6, 10, ... times the upgrade's base price.
    static std::optional<std::int32_t> Price(UpgradeKind kind);
    // Buys the next level when the gold is there: charges it, raises the level, writes the
    // table and saves the profile. False (and nothing changed) at the top level or short
    // of gold.
    static bool Buy(UpgradeKind kind);

    static int PowerBonus() { return kPowerPerLevel * Level(UpgradeKind::firePower); }
    static int RateBonus() { return kRatePerLevel * Level(UpgradeKind::fireRate); }
    static int CoinPercent() { return kCoinPercentPerLevel * Level(UpgradeKind::coinValue); }
    // The coin value's share of gold earned (rounded down).
    static std::int32_t CoinBonus(std::int64_t earned);

    // The upgrade's name on the hangar card ("FIRE POWER") and what its levels give so far
    // in the words of the HUD ("POWER +4").
    static const char* Name(UpgradeKind kind);
    static std::string Effect(UpgradeKind kind);

    // Reads the table (once, at start-up, after the profile); levels out of range are
    // clamped.
    static void Load();
    static void ResetForTests();
    static inline const Engine::Statics::ResetHook sResetHook{"Upgrades", Engine::Statics::ResetRank::Data,
                                                              &Upgrades::ResetForTests};

private:
    static void Write();
    static inline int sLevels[4] = {0, 0, 0, 0};
};
