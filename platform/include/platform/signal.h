/*
 * Keeps the listeners of one event under a lock and calls them in the order they subscribed.
 */
#pragma once
// A multicast callback for the platform's events.

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {

// A multicast callback, safe to raise from any thread. Listeners are kept by token.
template <class... Args>
class Signal {
public:
    using Token = std::uint64_t;
    Token Subscribe(std::function<void(Args...)> listener) {
        std::lock_guard lock(mMutex);
        // Tokens count up from 1 and are not reused, so 0 never names a listener.
        mListeners.emplace_back(++mNext, std::move(listener));
        return mNext;
    }
    void Unsubscribe(Token token) {
        std::lock_guard lock(mMutex);
        std::erase_if(mListeners, [token](const auto& entry) { return entry.first == token; });
    }
    void Clear() {
        std::lock_guard lock(mMutex);
        mListeners.clear();
    }
    void Emit(Args... args) const {
        // Calling from a copy, with the mutex released, lets a listener subscribe or unsubscribe
        // without deadlock. A listener removed during the call is still in the copy and still
        // runs.
        std::vector<std::function<void(Args...)>> copy;
        {
            std::lock_guard lock(mMutex);
            for (const auto& entry : mListeners) {
                copy.push_back(entry.second);
            }
        }
        for (const auto& listener : copy) {
            listener(args...);
        }
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::pair<Token, std::function<void(Args...)>>> mListeners;
    Token mNext = 0;
};

}  // namespace Platform
