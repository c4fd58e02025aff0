#pragma once
// Small static helpers of level and actor code: number texts, vector texts, Unix time,
// and vibration that honours the player's switch.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <engine/math.h>

// A rotation of four floats (x, y, z, w).
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;
    bool operator==(const Quaternion&) const = default;
};

class Helper {
public:
    // Short number text: below 1000 the plain number, then "K", "M", "G", "T" with the
    // format "fN" (N digits after the point).
    static std::string GetNumberKM(float number, std::string_view format);
    // "(x, y, z)" to a vector; the zero vector for an empty text or an unreadable one.
    static Engine::Vec3 Vector3Format(std::string_view text);
    // "(x, y, z, w)" to a rotation; the identity for an empty or unreadable text.
    static Quaternion QuaternionFormat(std::string_view text);
    // Whole seconds since 1970-01-01 UTC.
    static std::int64_t GetUnixTime();
};

class DeviceTool {
public:
    // Calls the platform's "SetVibrator" with the length in milliseconds; a failure is
    // logged, never raised. The amplitude is not passed on.
    static void Vibrate(int millSecond, int ampl);
    // The platform side of "SetVibrator"; by default (desktop) it only counts the call.
    static void SetVibrator(std::function<void(int)> vibrator);
    static int VibrateCount() { return sCount; }
    static void ResetCount() { sCount = 0; }

private:
    static inline std::function<void(int)> sVibrator;
    static inline int sCount = 0;
};

class PlayerTool {
public:
    // Vibrates only with the profile's vibration switch on.
    static void Vibrate(int millSceond, int ampl);
};
