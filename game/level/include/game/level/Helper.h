#pragma once
// Small static helpers of level and actor code: number texts, vector texts, Unix time,
// and the player tool, the level code's one door to the device and the sound.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <engine/audio.h>
#include <engine/math.h>
#include <engine/statics.h>

// A rotation of four floats (x, y, z, w).
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;
    bool operator==(const Quaternion&) const = default;
};

// Methods are never looked up by name here: level and actor code binds its handlers as
// lambdas where it makes them, so the helpers carry no method lookup or delegate
// binding (the script bridge's code tools do that for script classes).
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

public:
    // Registered with the one list of process-wide resets, wherever this holder is used:
    // the count and the platform side both go back to their start (a closure a run or a
    // test installed must not be called after it).
    static inline const Engine::Statics::ResetHook sResetHook{"DeviceTool", Engine::Statics::ResetRank::Settings, [] {
                                                                  sCount = 0;
                                                                  sVibrator = nullptr;
                                                              }};
};

class PlayerTool {
public:
    // Vibrates only with the profile's vibration switch on.
    static void Vibrate(int millSceond, int ampl);
    // A sound effect through the audio manager, whose volumes carry the sound switch.
    static void PlayAudio(const Engine::AudioClipRef& clip);
    // A clip named by text plays nothing: level code hands clips, not names.
    static void PlayAudio(std::string_view name);
    // The clip as the background music.
    static void PlayBackMusic(const Engine::AudioClipRef& clip);
};
