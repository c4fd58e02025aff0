/*
 * Gathers received bytes in one growing array and cuts packets out of it, beside static helpers
 * that turn single values into network bytes and back. New bytes go in at mIndex, the end of the
 * stored data, and packets come out at mPos, the start of what is still unread. A reader calls
 * Push, then IsFullData before each packet it takes, and then Pop, which moves an incomplete rest
 * to the front for the next Push.
 */
#include <algorithm>

#include <corvantis/core/DLog.h>
#include <corvantis/net/BufferBase.h>
#include <corvantis/net/SocketData.h>

namespace Corvantis::NetTool {

BufferBase::BufferBase(int bufferlen)
    : mBuffer(static_cast<std::size_t>(std::max(bufferlen, 0))), mSize(std::max(bufferlen, 0)) {}

void BufferBase::Clear() { mIndex = mPos = 0; }

void BufferBase::Push(const std::uint8_t* bytes, int len) {
    if (len <= 0 || bytes == nullptr) {
        return;
    }
    // Only the room behind mIndex counts, as Push does not reclaim the bytes before mPos. With
    // mSize 1024, mIndex 1000 and len 100 the 24 free bytes are too few, and the size becomes 1024
    // + 100 + 1024 = 2148.
    if (mSize - mIndex < len) {
        mSize = mSize + len + 1024;
        mBuffer.resize(static_cast<std::size_t>(mSize));
    }
    std::memcpy(mBuffer.data() + mIndex, bytes, static_cast<std::size_t>(len));
    mIndex += len;
}

void BufferBase::Pop() {
    const int rest = mIndex - mPos;
    if (rest > 0 && mPos > 0) {
        // The two ranges overlap when the rest is longer than mPos, which memcpy does not allow.
        // With mPos 10 and mIndex 25, 15 bytes move and mIndex becomes 15.
        std::memmove(mBuffer.data(), mBuffer.data() + mPos, static_cast<std::size_t>(rest));
    }
    mIndex = std::max(rest, 0);
    mPos = 0;
}

bool BufferBase::IsFullData() const {
    const int stored = mIndex - mPos;
    if (stored < SocketDataBase::mPackageTopLen) {
        return false;
    }
    // The view ends at mIndex, so old bytes further back in the array are not taken for a header.
    std::span<const std::uint8_t> view(mBuffer.data(), static_cast<std::size_t>(mIndex));
    const std::int16_t len = GetNetValue<std::int16_t>(view, mPos);
    // The length is the only mark of where the next packet starts, so a negative one cannot be
    // skipped over.
    if (len < 0) {
        throw PacketFormatError("packet header with the negative body length " + std::to_string(len));
    }
    return stored - SocketDataBase::mPackageTopLen >= len;
}

std::shared_ptr<ReceiveData> BufferBase::GetReceiveData() {
    auto data = std::make_shared<ReceiveData>();
    SetReceiveData(*data);
    return data;
}

void BufferBase::SetReceiveData(ReceiveData& data) {
    data.SetBuffer(std::span<const std::uint8_t>(mBuffer.data(), static_cast<std::size_t>(mIndex)), mPos);
    // Reached only if SetBuffer did not throw, so a refused packet leaves mPos where it was.
    mPos += SocketDataBase::mPackageTopLen + data.Len();
}

void BufferBase::LogOutOfRange() { DLog::LogError("GetNetValue数组越界"); }

std::uint8_t BufferBase::SReadByte(std::span<const std::uint8_t> buffer, int start) {
    return GetNetValue<std::uint8_t>(buffer, start);
}

Bytes BufferBase::SReadBytes(std::span<const std::uint8_t> buffer, int start, int count) {
    if (count <= 0) {
        return {};
    }
    // The sign is tested before the cast, which would turn a negative start into a huge number.
    if (start < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > buffer.size()) {
        LogOutOfRange();
        return {};
    }
    return Bytes(buffer.begin() + start, buffer.begin() + start + count);
}

std::int16_t BufferBase::SReadShort(std::span<const std::uint8_t> buffer, int start) {
    return GetNetValue<std::int16_t>(buffer, start);
}
std::int32_t BufferBase::SReadInt(std::span<const std::uint8_t> buffer, int start) {
    return GetNetValue<std::int32_t>(buffer, start);
}
std::int64_t BufferBase::SReadLong(std::span<const std::uint8_t> buffer, int start) {
    return GetNetValue<std::int64_t>(buffer, start);
}
float BufferBase::SReadFloat(std::span<const std::uint8_t> buffer, int start) {
    return GetNetValue<float>(buffer, start);
}
bool BufferBase::SReadBool(std::span<const std::uint8_t> buffer, int start) {
    // Only the lowest bit decides: 2 reads as false, 3 as true.
    return (GetNetValue<std::uint8_t>(buffer, start) & 1) != 0;
}

std::string BufferBase::SReadString(std::span<const std::uint8_t> buffer, int start) {
    const std::int16_t count = GetNetValue<std::int16_t>(buffer, start);
    Bytes bytes = SReadBytes(buffer, start + 2, count);
    return std::string(bytes.begin(), bytes.end());
}

namespace {
template <class T>
Bytes BytesOf(T value) {
    Bytes out(sizeof(T));
    BufferBase::SetNetValue(value, out.data());
    return out;
}
}  // namespace

Bytes BufferBase::GetBuffer(std::int32_t value) { return BytesOf(value); }
Bytes BufferBase::GetBuffer(std::int16_t value) { return BytesOf(value); }
Bytes BufferBase::GetBuffer(std::int64_t value) { return BytesOf(value); }
Bytes BufferBase::GetBuffer(float value) { return BytesOf(value); }
Bytes BufferBase::GetBuffer(bool value) { return Bytes{static_cast<std::uint8_t>(value ? 1 : 0)}; }

Bytes BufferBase::GetBuffer(std::string_view text) {
    // SReadString takes the count as a signed 16-bit number, so 32767 bytes is the longest text it
    // can read back.
    if (text.size() > static_cast<std::size_t>(INT16_MAX)) {
        throw Engine::OverflowError("text of " + std::to_string(text.size()) + " bytes does not fit a 16-bit count");
    }
    Bytes out = BytesOf(static_cast<std::int16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace Corvantis::NetTool
