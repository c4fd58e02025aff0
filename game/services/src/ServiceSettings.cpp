/*
 * Keeps one process-wide set of SDK ids and keys, built on first use and replaced in place by
 * tests or the reset hook, so references from Get stay valid and see the new values.
 */
#include "game/services/ServiceSettings.h"

#include <engine/statics.h>

namespace ServiceSettings {
namespace {
Values& Current() {
    static Values values = BuildValues();
    return values;
}

// The build's values again with the other process-wide settings.
const Engine::Statics::ResetHook kResetHook{"ServiceSettings", Engine::Statics::ResetRank::Settings,
                                            [] { Current() = BuildValues(); }};
}  // namespace

// Values is filled by position, so this order must match its field order.
Values BuildValues() {
    return Values{SKYBLAST_AD_APP_ID,           SKYBLAST_AD_INTERSTITIAL_UNIT, SKYBLAST_AD_REWARDED_UNIT,
                  SKYBLAST_AD_BANNER_UNIT,      SKYBLAST_GAME_ANALYTICS_KEY,   SKYBLAST_KV_ANALYTICS_KEY,
                  SKYBLAST_ATTRIBUTION_DEV_KEY, SKYBLAST_CRASH_APP_ID,         SKYBLAST_CRASH_APP_KEY,
                  SKYBLAST_PACKAGE_NAME};
}

const Values& Get() { return Current(); }
void SetForTests(const Values& values) { Current() = values; }

}  // namespace ServiceSettings
