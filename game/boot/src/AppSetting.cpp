/*
 * Fills the static settings from key=value text. Init loads the resource and hands its text to
 * InitFromText, which cuts it into lines and passes each key and value to TrySetField; that picks
 * the field by name and parses the value in the field's own type. A field is written only after
 * its whole value has parsed, so bad input leaves it as it was. Fields the text does not name keep
 * their current values, since nothing here resets them first.
 */
#include "game/boot/AppSetting.h"

#include <charconv>
#include <cmath>

#include <corvantis/core/DLog.h>
#include <engine/resources.h>
#include <engine/std_compat.h>
#include <engine/world.h>

namespace {

// The result is a view into the caller's text, valid only as long as that text; input of nothing
// but blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A decimal number of the whole text (a leading '+' allowed), or false.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    // The number parser takes no leading plus sign, so it is dropped here: "+5" reads as 5, and a
    // lone "+" is refused as empty.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    T value{};
    auto [end, error] = Engine::FromChars(text.data(), text.data() + text.size(), value);
    // Parsing must reach the end of the text: "14px" fails, and so does "14.5" for an integer
    // field, where reading stops at the dot. A number too large for the type fails through the
    // error code.
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    // Floating-point parsing can accept words such as "inf" and "nan", which are refused here.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    out = value;
    return true;
}

template <class T>
AppSetting::FieldResult Store(std::string_view value, T& field) {
    return ParseNumber(value, field) ? AppSetting::FieldResult::Applied : AppSetting::FieldResult::BadValue;
}

}  // namespace

// The field's type decides what is accepted: 30.5 suits ADMaxTime but is a bad value for
// HitVibrateTime. A new setting needs a line here and one in ResetToDefaults.
AppSetting::FieldResult AppSetting::TrySetField(std::string_view key, std::string_view value) {
    if (key == "HitVibrateTime") return Store(value, HitVibrateTime);
    if (key == "NewPlayerLevel") return Store(value, NewPlayerLevel);
    if (key == "ADMaxTime") return Store(value, ADMaxTime);
    if (key == "VideoMaxTime") return Store(value, VideoMaxTime);
    if (key == "maxVideoRevCount") return Store(value, maxVideoRevCount);
    if (key == "maxGoldRevCount") return Store(value, maxGoldRevCount);
    if (key == "minRevGold") return Store(value, minRevGold);
    if (key == "minStackLevel") return Store(value, minStackLevel);
    if (key == "minCurLevel") return Store(value, minCurLevel);
    if (key == "minGetSkinGold") return Store(value, minGetSkinGold);
    if (key == "relifeInvincibleTime") return Store(value, relifeInvincibleTime);
    return FieldResult::UnknownKey;
}

void AppSetting::SetField(const std::string& key, const std::string& value) {
    if (TrySetField(key, value) == FieldResult::BadValue) {
        DLog::LogErrorFormat("AppSetting: the value '{0}' of the setting {1} is not a number; it keeps {1}'s value",
                             value, key);
    }
}

void AppSetting::InitFromText(std::string_view text) {
    // Skips a UTF-8 byte order mark; left in place it would become part of the first key, which
    // would then match no setting.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    int number = 0;
    while (!text.empty()) {
        // Lines end at "\r\n", "\n" or "\r".
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // "\r\n" is removed as one line end. Taken as two, it would leave an empty line after
            // the first setting and end the reading there.
            text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
        }
        ++number;
        // Only a line with no characters at all ends the reading; one holding just spaces is
        // reported below for its missing '='.
        if (line.empty()) {
            break;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            DLog::LogErrorFormat("AppSetting: line {0} \"{1}\" has no '='; skipped", number, line);
            continue;
        }
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view rest = line.substr(eq + 1);
        // The value stops at a second '=', so "minRevGold = 500 = x" stores 500.
        std::string_view value = Trim(rest.substr(0, rest.find('=')));
        if (TrySetField(key, value) == FieldResult::BadValue) {
            DLog::LogErrorFormat("AppSetting: line {0} \"{1}\" has a value that is not a number; skipped", number,
                                 line);
        }
    }
}

void AppSetting::Init() {
    std::optional<std::vector<std::uint8_t>> bytes =
        Engine::Resources::LoadBytes(Engine::World::Current(), kResourcePath);
    if (!bytes) {
        DLog::LogErrorFormat("AppSetting: the settings resource {0} is missing; every setting keeps its default",
                             kResourcePath);
        return;
    }
    // The view borrows from bytes, which outlives the call.
    InitFromText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// These values repeat the initializers in the class and must change together with them, or a reset
// would differ from a fresh start.
void AppSetting::ResetToDefaults() {
    HitVibrateTime = 14;
    NewPlayerLevel = 19;
    ADMaxTime = 30;
    VideoMaxTime = 15;
    maxVideoRevCount = 1;
    maxGoldRevCount = 1;
    minRevGold = 300;
    minStackLevel = 1;
    minCurLevel = 1;
    minGetSkinGold = 300;
    relifeInvincibleTime = 1;
}
