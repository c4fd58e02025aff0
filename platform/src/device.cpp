/*
 * Supplies a device identifier that stays the same between runs, and the current UTC time in
 * milliseconds. The identifier is read from a text file in the persistent data folder, or made and
 * written there when the file is missing or malformed, then cached. The cache and the replaceable
 * clock share one State behind a mutex, and the reset hook at the end empties both.
 */
#include <chrono>
#include <mutex>
#include <random>

#include <engine/files.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <engine/statics.h>
#include <platform/device.h>

namespace Platform::Device {
namespace {

struct State {
    std::mutex mutex;
    std::function<double()> clock;
    // The folder the cached id belongs to. When the data path changes, the cache misses and the id
    // is looked up again.
    std::string idFolder;
    std::string id;
};

State& GetState() {
    static State state;
    return state;
}

std::string MakeIdentifier() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        // The low four bits pick the digit: 0x2B & 15 is 11, which gives 'b'.
        id += kHex[device() & 15u];
    }
    return id;
}

bool IsIdentifier(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string UniqueIdentifier() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    std::string folder = Engine::Paths::PersistentDataPath();
    if (folder == state.idFolder && !state.id.empty()) {
        return state.id;
    }
    std::string path = folder + "/device_id.txt";
    std::string id;
    try {
        if (Engine::Files::Exists(path)) {
            id = Engine::Files::ReadAllText(path);
            // The file is written with a trailing newline. Left in place it would make 33
            // characters, fail IsIdentifier and replace the id on the next read.
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) {
                id.pop_back();
            }
        }
        if (!IsIdentifier(id)) {
            id = MakeIdentifier();
            Engine::Files::WriteAllText(path, id + "\n");
        }
    } catch (const std::exception& e) {
        // Without a writable folder the id lasts for this run only.
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, std::string("Device id not kept: ") + e.what());
        // An id made before a failed write is already valid and is kept; only a failed look-up or
        // read arrives here without one.
        if (!IsIdentifier(id)) {
            id = MakeIdentifier();
        }
    }
    state.idFolder = folder;
    state.id = id;
    return id;
}

double UtcMilliseconds() {
    std::function<double()> clock;
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        // Copied so that the clock runs outside the lock: std::mutex is not recursive, and a clock
        // that called back into this namespace would lock it twice.
        clock = state.clock;
    }
    if (clock) {
        return clock();
    }
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

void SetClockForTests(std::function<double()> utcMilliseconds) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.clock = std::move(utcMilliseconds);
}

}  // namespace Platform::Device

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics): the
// wall clock again (a clock a test set would call into what it has freed), and the id
// read again from the data folder.
const Engine::Statics::ResetHook kResetHook{"Platform::Device", Engine::Statics::ResetRank::Services, [] {
                                                Platform::Device::SetClockForTests(nullptr);
                                                auto& state = Platform::Device::GetState();
                                                // Taken only after SetClockForTests has returned,
                                                // since that locks the same mutex.
                                                std::lock_guard lock(state.mutex);
                                                state.idFolder.clear();
                                                state.id.clear();
                                            }};
}  // namespace
