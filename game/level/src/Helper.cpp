/*
 * Holds small helpers that levels share: short number texts, parsing of bracketed vectors, the
 * clock, vibration and sound. The parsers return a default value instead of raising an error, so
 * callers cannot tell bad text from a default. Vibration passes the player's setting first, then
 * goes to whichever callback was set.
 */
#include "game/level/Helper.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include <corvantis/assets/PlayAudioManager.h>
#include <corvantis/core/DLog.h>
#include <corvantis/core/Text.h>

#include "game/data/PlayerInfo.h"

namespace {

// The format is 'f' or 'F' plus a digit count: 1.5 with "f2" gives "1.50". Other formats mean no
// decimals, and the clamp to 9 bounds the text length.
std::string Fixed(double value, std::string_view format) {
    int digits = 0;
    if (format.size() >= 2 && (format[0] == 'f' || format[0] == 'F')) {
        std::from_chars(format.data() + 1, format.data() + format.size(), digits);
    }
    digits = std::clamp(digits, 0, 9);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    return buffer;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The numbers between the brackets; false unless exactly `count` of them read whole.
bool ReadNumbers(std::string_view text, float* out, std::size_t count) {
    if (text.size() < 2) {
        return false;
    }
    std::string_view inner = text.substr(1, text.size() - 2);
    std::size_t n = 0;
    while (true) {
        std::size_t comma = inner.find(',');
        std::string_view piece = Trim(inner.substr(0, comma));
        // Checked before the write, so a fourth number in a text meant for three is refused and
        // not stored past the end of out.
        if (n >= count) {
            return false;
        }
        auto [end, error] = Engine::FromChars(piece.data(), piece.data() + piece.size(), out[n]);
        // The number must fill its piece: "1x" and an empty piece both fail.
        if (error != std::errc() || end != piece.data() + piece.size()) {
            return false;
        }
        ++n;
        if (comma == std::string_view::npos) {
            break;
        }
        inner.remove_prefix(comma + 1);
    }
    return n == count;
}

}  // namespace

// Below 1000, negatives included, the number keeps its plain text and the format is ignored. 1500
// with "f1" gives "1.5K".
std::string Helper::GetNumberKM(float number, std::string_view format) {
    double n = number;
    if (n < 1000.0) {
        return Corvantis::ToText(number);
    }
    if (n < 1e6) {
        return Fixed(n / 1e3, format) + "K";
    }
    if (n < 1e9) {
        return Fixed(n / 1e6, format) + "M";
    }
    if (n < 1e12) {
        return Fixed(n / 1e9, format) + "G";
    }
    return Fixed(n / 1e12, format) + "T";
}

Engine::Vec3 Helper::Vector3Format(std::string_view text) {
    float v[3] = {0, 0, 0};
    // One bad number discards them all; the values already read are not returned.
    if (text.empty() || !ReadNumbers(text, v, 3)) {
        return {};
    }
    return {v[0], v[1], v[2]};
}

Quaternion Helper::QuaternionFormat(std::string_view text) {
    float v[4] = {0, 0, 0, 1};
    if (text.empty() || !ReadNumbers(text, v, 4)) {
        return {};
    }
    return {v[0], v[1], v[2], v[3]};
}

std::int64_t Helper::GetUnixTime() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void DeviceTool::SetVibrator(std::function<void(int)> vibrator) { sVibrator = std::move(vibrator); }

void DeviceTool::Vibrate(int millSecond, int /*ampl*/) {
    try {
        // Counts requests, so it rises even when no callback is set.
        ++sCount;
        if (sVibrator) {
            sVibrator(millSecond);
        }
    } catch (const std::exception& e) {
        DLog::LogError(std::string("DeviceTool: the call of SetVibrator failed: ") + e.what());
    }
}

void PlayerTool::Vibrate(int millSceond, int ampl) {
    if (PlayerInfo::vibrateOn) {
        DeviceTool::Vibrate(millSceond, ampl);
    }
}

void PlayerTool::PlayAudio(const Engine::AudioClipRef& clip) { Corvantis::PlayAudioManager::PlaySound(clip); }

void PlayerTool::PlayAudio(std::string_view) {}

void PlayerTool::PlayBackMusic(const Engine::AudioClipRef& clip) { Corvantis::PlayAudioManager::PlayMusic(clip); }
