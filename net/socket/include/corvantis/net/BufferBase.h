#pragma once
// The byte level of network packets: numbers and texts in the packet byte order
// (little-endian, or big-endian while IsHDate is set), and the accumulation buffer that
// cuts whole packets out of a TCP byte stream.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <engine/errors.h>
#include <engine/statics.h>

namespace Corvantis::NetTool {

using Bytes = std::vector<std::uint8_t>;

// Bytes that cannot be a packet (a negative length, a header or body outside its
// buffer). Receivers drop the data or end the connection; nothing reads past it.
class PacketFormatError : public Engine::Error {
    using Engine::Error::Error;
};

class ReceiveData;

class BufferBase {
public:
    // Big-endian packets when set. Read by worker threads while they build and cut
    // packets, hence atomic.
    static inline std::atomic<bool> IsHDate{false};
    // Back to little-endian with the other process-wide settings, wherever it is used
    // (the resets run once the threads that read it have stopped).
    static inline const Engine::Statics::ResetHook sResetHook{
        "Corvantis::BufferBase", Engine::Statics::ResetRank::Settings, [] { IsHDate.store(false); }};

    explicit BufferBase(int bufferlen);

    void Clear();
    // Appends len bytes, growing to capacity + len + 1024 when they do not fit.
    void Push(const std::uint8_t* bytes, int len);
    // Moves the bytes after the packet just taken to the front.
    void Pop();
    // A whole packet is stored at the read position. A header whose length reads
    // negative raises PacketFormatError: the stream cannot be cut any further.
    bool IsFullData() const;
    std::shared_ptr<ReceiveData> GetReceiveData();
    void SetReceiveData(ReceiveData& data);

    int Index() const { return mIndex; }
    int Pos() const { return mPos; }
    int Size() const { return mSize; }
    const Bytes& Buffer() const { return mBuffer; }

    // n bytes at `start` as a number; out of range logs "GetNetValue数组越界" and gives 0.
    template <class T>
    static T GetNetValue(std::span<const std::uint8_t> buffer, int start);
    // The bytes of a number in the packet byte order, written at `out`.
    template <class T>
    static void SetNetValue(T value, std::uint8_t* out);

    static std::uint8_t SReadByte(std::span<const std::uint8_t> buffer, int start);
    // `count` bytes from `start`; out of range logs and gives nothing.
    static Bytes SReadBytes(std::span<const std::uint8_t> buffer, int start, int count);
    static std::int16_t SReadShort(std::span<const std::uint8_t> buffer, int start);
    static std::int32_t SReadInt(std::span<const std::uint8_t> buffer, int start);
    static std::int64_t SReadLong(std::span<const std::uint8_t> buffer, int start);
    static float SReadFloat(std::span<const std::uint8_t> buffer, int start);
    static bool SReadBool(std::span<const std::uint8_t> buffer, int start);
    // The 16-bit UTF-8 byte count at `start`, then the text.
    static std::string SReadString(std::span<const std::uint8_t> buffer, int start);

    static Bytes GetBuffer(std::int32_t value);
    static Bytes GetBuffer(std::int16_t value);
    static Bytes GetBuffer(std::int64_t value);
    static Bytes GetBuffer(float value);
    static Bytes GetBuffer(bool value);
    static Bytes GetBuffer(std::string_view text);

private:
    static void LogOutOfRange();

    Bytes mBuffer;
    int mIndex = 0;  // end of the stored bytes
    int mPos = 0;    // start of the first packet not yet taken
    int mSize = 0;
};

namespace detail {
template <class T>
auto ToBits(T value) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<std::uint64_t>(value);
    } else {
        return static_cast<std::make_unsigned_t<T>>(value);
    }
}
}  // namespace detail

template <class T>
T BufferBase::GetNetValue(std::span<const std::uint8_t> buffer, int start) {
    constexpr int n = static_cast<int>(sizeof(T));
    if (start < 0 || static_cast<std::size_t>(start) + n > buffer.size()) {
        LogOutOfRange();
        return T{};
    }
    using Bits = decltype(detail::ToBits(T{}));
    Bits bits = 0;
    const bool big = IsHDate.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        const int at = big ? i : n - 1 - i;
        bits = static_cast<Bits>((static_cast<std::uint64_t>(bits) << 8) |
                                 buffer[static_cast<std::size_t>(start) + static_cast<std::size_t>(at)]);
    }
    if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<T>(bits);
    } else {
        return static_cast<T>(bits);
    }
}

template <class T>
void BufferBase::SetNetValue(T value, std::uint8_t* out) {
    constexpr int n = static_cast<int>(sizeof(T));
    auto bits = static_cast<std::uint64_t>(detail::ToBits(value));
    const bool big = IsHDate.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        const int at = big ? n - 1 - i : i;
        out[at] = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
}

}  // namespace Corvantis::NetTool
