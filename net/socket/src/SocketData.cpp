/*
 * Builds outgoing packets and reads received ones, both with a header of a 16-bit body length
 * followed by a 16-bit command. SendData starts with a zero length, appends values behind the
 * header and writes the real length when the bytes are first asked for. ReceiveData checks the
 * header, copies the body into storage of its own and reads values one after another, so the reads
 * must follow the order of the adds. The lock in SendData covers finishing, resetting and the size
 * queries but not the adds, so fill a packet on one thread before handing it over.
 */
#include <corvantis/core/DLog.h>
#include <corvantis/net/ProtoBuilders.h>
#include <corvantis/net/SocketData.h>

namespace Corvantis::NetTool {

// ---- SendData ----

SendData::SendData(std::int16_t cmd) : mCmd(cmd), mData(128) {
    BufferBase::SetNetValue<std::int16_t>(0, mData.data());
    BufferBase::SetNetValue<std::int16_t>(cmd, mData.data() + mFirstLen);
    mIndex = static_cast<std::int16_t>(mPackageTopLen);
}

void SendData::ChoseDataLen(int len) {
    if (len < 0) {
        return;
    }
    const std::size_t capacity = mData.size();
    // Grows on an exact fit too: 100 bytes used plus 28 more reach the capacity of 128, and the
    // new size is 28 + 2 * 128 = 284.
    if (static_cast<std::size_t>(mIndex) + static_cast<std::size_t>(len) >= capacity) {
        mData.resize(static_cast<std::size_t>(len) + 2 * capacity);
    }
}

std::uint8_t* SendData::Append(std::size_t n) {
    // Checked before anything changes, so a refused add leaves the packet whole.
    if (static_cast<std::size_t>(mIndex) + n > static_cast<std::size_t>(mMaxPackageLen)) {
        throw Engine::OverflowError("SendData: adding " + std::to_string(n) + " bytes to a packet of " +
                                    std::to_string(mIndex) + " bytes passes the limit of " +
                                    std::to_string(mMaxPackageLen) + " bytes");
    }
    ChoseDataLen(static_cast<int>(n));
    // Taken after ChoseDataLen, because a resize can move the array. For the same reason the
    // pointer returned is good only until the next add.
    std::uint8_t* at = mData.data() + mIndex;
    mIndex = static_cast<std::int16_t>(mIndex + static_cast<int>(n));
    return at;
}

template <class T>
void SendData::AddValue(T value) {
    BufferBase::SetNetValue(value, Append(sizeof(T)));
}

void SendData::AddByte(std::uint8_t value) { *Append(1) = value; }

void SendData::AddBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    std::memcpy(Append(bytes.size()), bytes.data(), bytes.size());
}

void SendData::AddBytes(const Bytes* bytes) {
    if (bytes) {
        AddBytes(std::span<const std::uint8_t>(*bytes));
    }
}

void SendData::AddShort(std::int16_t value) { AddValue(value); }
void SendData::AddInt(std::int32_t value) { AddValue(value); }
void SendData::AddLong(std::int64_t value) { AddValue(value); }
void SendData::AddFloat(float value) { AddValue(value); }
void SendData::AddBool(bool value) { *Append(1) = value ? 1 : 0; }

void SendData::AddString(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(mMaxPackageLen)) {
        throw Engine::OverflowError("SendData: a text of " + std::to_string(text.size()) +
                                    " bytes does not fit a packet");
    }
    // Count and text take their room in one Append, so a refused text leaves no lone count in the
    // packet.
    std::uint8_t* at = Append(2 + text.size());
    BufferBase::SetNetValue(static_cast<std::int16_t>(text.size()), at);
    if (!text.empty()) {
        std::memcpy(at + 2, text.data(), text.size());
    }
}

void SendData::AddVector2(Engine::Vec2 value) {
    // Room for both components is taken at once, so a vector that does not fit leaves no half
    // behind; the other vector adds do the same.
    std::uint8_t* at = Append(8);
    BufferBase::SetNetValue(value.x, at);
    BufferBase::SetNetValue(value.y, at + 4);
}

void SendData::AddVector3(Engine::Vec3 value) {
    std::uint8_t* at = Append(12);
    BufferBase::SetNetValue(value.x, at);
    BufferBase::SetNetValue(value.y, at + 4);
    BufferBase::SetNetValue(value.z, at + 8);
}

void SendData::AddVector4(Vector4 value) {
    std::uint8_t* at = Append(16);
    BufferBase::SetNetValue(value.x, at);
    BufferBase::SetNetValue(value.y, at + 4);
    BufferBase::SetNetValue(value.z, at + 8);
    BufferBase::SetNetValue(value.w, at + 12);
}

void SendData::AddQuaternion(Quaternion value) { AddVector4({value.x, value.y, value.z, value.w}); }

void SendData::AddCSLEObject(CodeToolBase* codetool, const std::shared_ptr<Script::Object>& obj) {
    ProtoCSLS::ProtoBufferWriterBuilderCSLS builder(codetool, obj);
    // No count is written in front, and GetCSLEObject takes the whole body, so a packet with such
    // an object should carry nothing else.
    AddBytes(builder.Written());
}

// Fixes the length at its first call, so all adds have to come before it; Rest opens the packet
// again. The header is not counted: an int and a bool give a length of 5.
void SendData::Finish() {
    if (!mIsEnd) {
        mLen = static_cast<std::int16_t>(mIndex - mPackageTopLen);
        BufferBase::SetNetValue(mLen, mData.data());
        mIsEnd = true;
    }
}

// Returns the whole array with its unused room, at least 128 bytes, while GetPacketBytes returns
// only the bytes of the packet.
Bytes SendData::GetData() {
    std::lock_guard lock(mLock);
    Finish();
    return mData;
}

Bytes SendData::GetPacketBytes() {
    std::lock_guard lock(mLock);
    Finish();
    return Bytes(mData.begin(), mData.begin() + mIndex);
}

void SendData::Rest() {
    std::lock_guard lock(mLock);
    // The command in the header and the array's size stay, so the packet can be filled again for
    // the same command. The old length stays in the bytes until the next Finish.
    mIndex = static_cast<std::int16_t>(mPackageTopLen);
    mLen = 0;
    mIsEnd = false;
    Sended = false;
}

std::int16_t SendData::Len() const {
    std::lock_guard lock(mLock);
    // Written by Finish, so it does not follow the adds; SendLen does, and includes the header.
    return mLen;
}
std::int16_t SendData::SendLen() const {
    std::lock_guard lock(mLock);
    return mIndex;
}
bool SendData::IsEnd() const {
    std::lock_guard lock(mLock);
    return mIsEnd;
}
int SendData::Capacity() const {
    std::lock_guard lock(mLock);
    return static_cast<int>(mData.size());
}

// ---- ReceiveData ----

ReceiveData::ReceiveData(std::span<const std::uint8_t> buffer, int offset) { SetBuffer(buffer, offset); }

ReceiveData::ReceiveData(int len) : mData(static_cast<std::size_t>(len > 0 ? len : 0)) {}

void ReceiveData::SetBuffer(std::span<const std::uint8_t> buffer, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) + mPackageTopLen > buffer.size()) {
        throw PacketFormatError("packet header outside its buffer (offset " + std::to_string(offset) + ", size " +
                                std::to_string(buffer.size()) + ")");
    }
    const std::int16_t len = BufferBase::GetNetValue<std::int16_t>(buffer, offset);
    const std::int16_t cmd = BufferBase::GetNetValue<std::int16_t>(buffer, offset + mFirstLen);
    if (len < 0) {
        throw PacketFormatError("packet header with the negative body length " + std::to_string(len));
    }
    const std::size_t bodyStart = static_cast<std::size_t>(offset) + mPackageTopLen;
    // Bytes behind the body are no error, since a stream buffer may already hold the start of the
    // next packet.
    if (bodyStart + static_cast<std::size_t>(len) > buffer.size()) {
        throw PacketFormatError("packet body of " + std::to_string(len) + " bytes runs past its buffer");
    }
    // Nothing is assigned before all checks have passed, so a throw leaves the previous packet
    // readable.
    mLen = len;
    mCmd = cmd;
    DataUsed = false;
    mIndex = 0;
    // The cached object was built from the previous body.
    mCSLEObject.reset();
    mHasCSLEObject = false;
    // The storage never shrinks: after a body of 100 bytes, one of 10 leaves 90 old bytes behind
    // it. The end of the body is therefore mLen, not mData.size().
    if (mData.size() < static_cast<std::size_t>(len)) {
        mData.assign(static_cast<std::size_t>(len), 0);
    }
    if (len > 0) {
        std::memcpy(mData.data(), buffer.data() + bodyStart, static_cast<std::size_t>(len));
    }
}

template <class T>
T ReceiveData::ReadValue() {
    T value = BufferBase::GetNetValue<T>(Body(), mIndex);
    // ReadInt and then ReadShort on a new packet leave the position at 4 + 2 = 6.
    mIndex += static_cast<std::int32_t>(sizeof(T));
    return value;
}

std::uint8_t ReceiveData::ReadByte() { return ReadValue<std::uint8_t>(); }
std::int16_t ReceiveData::ReadShort() { return ReadValue<std::int16_t>(); }
std::int32_t ReceiveData::ReadInt() { return ReadValue<std::int32_t>(); }
std::int64_t ReceiveData::ReadLong() { return ReadValue<std::int64_t>(); }
float ReceiveData::ReadFloat() { return ReadValue<float>(); }
bool ReceiveData::ReadBool() { return (ReadValue<std::uint8_t>() & 1) != 0; }

Bytes ReceiveData::ReadBytes(int count) {
    if (count <= 0) {
        return {};
    }
    Bytes bytes = BufferBase::SReadBytes(Body(), mIndex, count);
    // Moves by the full count even when SReadBytes found too few bytes and returned none. The
    // position is then past the end, so later reads are out of range too instead of picking up
    // bytes of the wrong field.
    mIndex += count;
    return bytes;
}

std::string ReceiveData::ReadString() {
    const std::int16_t count = ReadShort();
    Bytes bytes = ReadBytes(count);
    return std::string(bytes.begin(), bytes.end());
}

Engine::Vec2 ReceiveData::ReadVector2() {
    Engine::Vec2 v;
    v.x = ReadFloat();
    v.y = ReadFloat();
    return v;
}

Engine::Vec3 ReceiveData::ReadVector3() {
    Engine::Vec3 v;
    // Separate statements fix the order x, y, z; as arguments of one function call the reads could
    // run in any order.
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    return v;
}

Vector4 ReceiveData::ReadVector4() {
    Vector4 v;
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    v.w = ReadFloat();
    return v;
}

std::shared_ptr<Script::Object> ReceiveData::GetCSLEObject(CodeToolBase* codetool, const std::string& classname) {
    // The flag marks the cache as filled, not the pointer, so a null result is not built again.
    // Until the next SetBuffer, later calls get the first object whatever class name they pass.
    if (!mHasCSLEObject) {
        mCSLEObject = ProtoCSLS::ProtoBufferReaderBuilderCSLS::GetCSLEObject(codetool, Body(), mLen, classname);
        mHasCSLEObject = true;
    }
    return mCSLEObject;
}

Quaternion ReceiveData::ReadQuaternion() {
    Vector4 v = ReadVector4();
    return {v.x, v.y, v.z, v.w};
}

}  // namespace Corvantis::NetTool
