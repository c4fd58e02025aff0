#pragma once
// Containers shared between the main thread and worker threads: each holds one
// collection and does every operation under one re-entrant lock of its own, so a test
// and the change that depends on it happen as one step. UnsafeMap has SafeMap's
// interface without the lock, for maps of a single thread.

#include <algorithm>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <corvantis/core/DLog.h>
#include <corvantis/core/Text.h>
#include <engine/errors.h>

namespace Corvantis {

namespace detail {

struct NoLock {
    void lock() {}
    void unlock() {}
};

template <class K, class T, class Mutex>
class LockedMap {
public:
    // The value of `key`; a missing key raises KeyNotFoundError.
    T Get(const K& key) const {
        std::lock_guard lock(mMutex);
        auto it = mDMap.find(key);
        if (it == mDMap.end()) {
            throw Engine::KeyNotFoundError("The key '" + ToText(key) + "' was not present in the map");
        }
        return it->second;
    }
    // The value of `key`, or nothing; never inserts.
    std::optional<T> TryGet(const K& key) const {
        std::lock_guard lock(mMutex);
        auto it = mDMap.find(key);
        return it == mDMap.end() ? std::nullopt : std::optional<T>(it->second);
    }
    // Sets or replaces silently.
    void Set(const K& key, T value) {
        std::lock_guard lock(mMutex);
        mDMap.insert_or_assign(key, std::move(value));
    }
    // Snapshots taken under the lock (a live view could not be walked safely).
    std::vector<T> values() const {
        std::lock_guard lock(mMutex);
        std::vector<T> out;
        for (const auto& [key, value] : mDMap) {
            out.push_back(value);
        }
        return out;
    }
    std::vector<K> Keys() const {
        std::lock_guard lock(mMutex);
        std::vector<K> out;
        for (const auto& [key, value] : mDMap) {
            out.push_back(key);
        }
        return out;
    }
    bool ContainsKey(const K& key) const {
        std::lock_guard lock(mMutex);
        return mDMap.count(key) != 0;
    }
    bool ContainsValue(const T& value) const {
        std::lock_guard lock(mMutex);
        return std::any_of(mDMap.begin(), mDMap.end(), [&](const auto& entry) { return entry.second == value; });
    }
    // A key already present is logged and the map stays as it was.
    void Add(const K& key, T value) {
        std::lock_guard lock(mMutex);
        if (mDMap.count(key) != 0) {
            DLog::LogErrorFormat(DuplicateMessage(), key);
            return;
        }
        mDMap.emplace(key, std::move(value));
    }
    // A missing key is logged.
    void Remove(const K& key) {
        std::lock_guard lock(mMutex);
        if (mDMap.erase(key) == 0) {
            DLog::LogErrorFormat(MissingMessage(), key);
        }
    }
    void Clear() {
        std::lock_guard lock(mMutex);
        mDMap.clear();
    }
    int Count() const {
        std::lock_guard lock(mMutex);
        return static_cast<int>(mDMap.size());
    }

private:
    static constexpr bool kLocked = !std::is_same_v<Mutex, NoLock>;
    static const char* DuplicateMessage() {
        return kLocked ? "SafeMap关键字={0}:不能重复添加." : "UnsafeMap关键字={0}:不能重复添加.";
    }
    static const char* MissingMessage() {
        return kLocked ? "SafeMap关键字={0}:找不到要删除的对象." : "UnsafeMap关键字={0}:找不到要删除的对象.";
    }

    mutable Mutex mMutex;
    std::unordered_map<K, T> mDMap;
};

}  // namespace detail

template <class K, class T>
class SafeMap : public detail::LockedMap<K, T, std::recursive_mutex> {};

template <class K, class T>
class UnsafeMap : public detail::LockedMap<K, T, detail::NoLock> {};

template <class T>
class SafeList {
public:
    // Index errors raise ArgumentOutOfRangeError; the lock is released first.
    T Get(int index) const {
        std::lock_guard lock(mMutex);
        return mList[CheckIndex(index, mList.size())];
    }
    void Set(int index, T item) {
        std::lock_guard lock(mMutex);
        mList[CheckIndex(index, mList.size())] = std::move(item);
    }
    int IndexOf(const T& item) const {
        std::lock_guard lock(mMutex);
        auto it = std::find(mList.begin(), mList.end(), item);
        return it == mList.end() ? -1 : static_cast<int>(it - mList.begin());
    }
    void Insert(int index, T item) {
        std::lock_guard lock(mMutex);
        mList.insert(mList.begin() + CheckIndex(index, mList.size() + 1), std::move(item));
    }
    void RemoveAt(int index) {
        std::lock_guard lock(mMutex);
        mList.erase(mList.begin() + CheckIndex(index, mList.size()));
    }
    int Count() const {
        std::lock_guard lock(mMutex);
        return static_cast<int>(mList.size());
    }
    bool IsReadOnly() const { return false; }
    void Add(T item) {
        std::lock_guard lock(mMutex);
        mList.push_back(std::move(item));
    }
    void Clear() {
        std::lock_guard lock(mMutex);
        mList.clear();
    }
    bool Contains(const T& item) const {
        std::lock_guard lock(mMutex);
        return std::find(mList.begin(), mList.end(), item) != mList.end();
    }
    void CopyTo(std::vector<T>& array, int arrayIndex) const {
        std::lock_guard lock(mMutex);
        if (arrayIndex < 0 || static_cast<std::size_t>(arrayIndex) + mList.size() > array.size()) {
            throw Engine::ArgumentOutOfRangeError("The target array is too small for CopyTo");
        }
        std::copy(mList.begin(), mList.end(), array.begin() + arrayIndex);
    }
    bool Remove(const T& item) {
        std::lock_guard lock(mMutex);
        auto it = std::find(mList.begin(), mList.end(), item);
        if (it == mList.end()) {
            return false;
        }
        mList.erase(it);
        return true;
    }
    // A copy taken under the lock, for walking without holding it.
    std::vector<T> Snapshot() const {
        std::lock_guard lock(mMutex);
        return mList;
    }

private:
    static std::size_t CheckIndex(int index, std::size_t size) {
        if (index < 0 || static_cast<std::size_t>(index) >= size) {
            throw Engine::ArgumentOutOfRangeError("Index " + std::to_string(index) +
                                                  " was out of range. Must be non-negative and less than the size "
                                                  "of the collection (" +
                                                  std::to_string(size) + ")");
        }
        return static_cast<std::size_t>(index);
    }
    mutable std::recursive_mutex mMutex;
    std::vector<T> mList;
};

namespace detail {
// Null pointers, empty handles and empty optionals count as none.
template <class T>
bool IsNone(const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        return value == nullptr;
    } else if constexpr (std::is_constructible_v<bool, const T&> && !std::is_arithmetic_v<T>) {
        return !static_cast<bool>(value);
    } else {
        return false;
    }
}
}  // namespace detail

template <class T>
class SafeQueue {
public:
    // A none object (null pointer or empty handle) is logged and not queued.
    void Enqueue(T obj) {
        std::lock_guard lock(mMutex);
        if (detail::IsNone(obj)) {
            DLog::LogError("Enqueue 不能添加空的对象到队列!");
            return;
        }
        mQueue.push(std::move(obj));
    }
    // The oldest element, or nothing (logged) on an empty queue.
    std::optional<T> Dequeue() {
        std::lock_guard lock(mMutex);
        if (mQueue.empty()) {
            DLog::LogError("Dequeue 已经是空队列了!");
            return std::nullopt;
        }
        T front = std::move(mQueue.front());
        mQueue.pop();
        return front;
    }
    std::optional<T> Peek() const {
        std::lock_guard lock(mMutex);
        if (mQueue.empty()) {
            DLog::LogError("Peek 已经是空队列了!");
            return std::nullopt;
        }
        return mQueue.front();
    }
    // The oldest element or nothing, without a log line: for polling loops.
    std::optional<T> TryDequeue() {
        std::lock_guard lock(mMutex);
        if (mQueue.empty()) {
            return std::nullopt;
        }
        T front = std::move(mQueue.front());
        mQueue.pop();
        return front;
    }
    int Count() const {
        std::lock_guard lock(mMutex);
        return static_cast<int>(mQueue.size());
    }
    void Clear() {
        std::lock_guard lock(mMutex);
        mQueue = {};
    }

private:
    mutable std::recursive_mutex mMutex;
    std::queue<T> mQueue;
};

}  // namespace Corvantis
