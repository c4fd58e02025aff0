// The sound device on SDL's disk driver (a real mixer writing its output to a file, no
// sound card): the mixer opens when the device does, clips get sample data, a playing
// voice is mixed into the output, and closing the device leaves the voices silent.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <engine/audio.h>
#include <engine/game_object.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::AudioClip;
using Engine::AudioSource;

// A PCM WAV file: 16-bit stereo at 44100 Hz, `frames` frames of a square wave.
std::vector<std::uint8_t> SquareWav(std::uint32_t frames) {
    std::vector<std::uint8_t> out;
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    auto put16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const std::uint32_t dataBytes = frames * 4;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);  // PCM
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::uint16_t>((i / 50) % 2 ? 12000 : -12000);
        put16(sample);
        put16(sample);
    }
    return out;
}

class AudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", mOutput.c_str(), 1);
    }
    void TearDown() override {
        Engine::Audio::CloseDevice();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }

    TestSupport::TempDir mDir;
    std::string mOutput = mDir.File("mixed.raw");
};

TEST_F(AudioDeviceTest, TheMixerOpensWithTheDeviceAndMixesAPlayingVoice) {
    TestSupport::HeadlessEngine engine{0.01f};
    ASSERT_TRUE(Engine::Audio::OpenDevice());
    EXPECT_TRUE(Engine::Audio::HasDevice());
    const std::vector<std::uint8_t> wav = SquareWav(44100);
    Engine::AudioClipRef clip = AudioClip::FromBytes("Sounds/square.wav", wav.data(), wav.size());
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip->NativeChunk(), nullptr);
    EXPECT_NEAR(clip->Length(), 1.0f, 1e-4f);
    AudioSource& voice = Engine::CreateGameObject("voice").AddComponent<AudioSource>();
    voice.SetClip(clip);
    voice.Play();
    EXPECT_TRUE(voice.IsPlaying());
    voice.Pause();
    EXPECT_FALSE(voice.IsPlaying());
    voice.UnPause();
    EXPECT_TRUE(voice.IsPlaying());
    // The driver writes the mix as it goes, silence (zero samples) until the voice plays:
    // some of the voice within ten seconds (the driver writes on a thread of its own, which a
    // loaded machine may hold back for a while).
    std::uintmax_t written = 0;
    bool heard = false;
    for (int i = 0; i < 1000 && !heard; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(mOutput, std::ios::binary);
        std::vector<char> bytes(1 << 16);
        written = 0;
        while (!heard && in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())).gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            written += got;
            for (std::size_t b = 0; b < got && !heard; ++b) {
                heard = bytes[b] != 0;
            }
        }
    }
    EXPECT_TRUE(heard) << "bytes written: " << written;
    voice.Stop();
    EXPECT_FALSE(voice.IsPlaying());
    Engine::Audio::CloseDevice();
    EXPECT_FALSE(Engine::Audio::HasDevice());
    // Without the device the same voice plays silently.
    voice.Play();
    EXPECT_TRUE(voice.IsPlaying());
}

}  // namespace
