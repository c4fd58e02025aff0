#pragma once
// Network packets: a 2-byte body length, a 2-byte command, then the body.
// SendData builds an outgoing packet value by value; ReceiveData holds an incoming one
// and reads its values back in the same order. Every read stays inside the packet's
// own body length, whatever the size of the buffer behind it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include <corvantis/net/BufferBase.h>
#include <engine/math.h>

namespace Corvantis {
class CodeToolBase;
namespace Script {
class Object;
}
}  // namespace Corvantis

namespace Corvantis::NetTool {

struct Vector4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
    constexpr bool operator==(const Vector4&) const = default;
};

struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;
    constexpr bool operator==(const Quaternion&) const = default;
};

class SocketDataBase {
public:
    static constexpr std::int32_t mFirstLen = 2;
    static constexpr std::int32_t mCmdLen = 2;
    static constexpr std::int32_t mPackageTopLen = mFirstLen + mCmdLen;
    // The index is 16-bit, so a packet holds at most this many bytes, header included.
    static constexpr std::int32_t mMaxPackageLen = 32767;
};

class SendData : public SocketDataBase {
public:
    explicit SendData(std::int16_t cmd);
    SendData(const SendData&) = delete;
    SendData& operator=(const SendData&) = delete;

    // Every add either appends all of its bytes or, when the packet would pass
    // mMaxPackageLen bytes, raises OverflowError and leaves the packet as it was.
    void AddByte(std::uint8_t value);
    void AddBytes(std::span<const std::uint8_t> bytes);
    // None appends nothing.
    void AddBytes(const Bytes* bytes);
    void AddShort(std::int16_t value);
    void AddInt(std::int32_t value);
    void AddLong(std::int64_t value);
    void AddFloat(float value);
    void AddBool(bool value);
    // The UTF-8 byte count as a 16-bit number, then the bytes.
    void AddString(std::string_view text);
    void AddVector2(Engine::Vec2 value);
    void AddVector3(Engine::Vec3 value);
    void AddVector4(Vector4 value);
    void AddQuaternion(Quaternion value);
    // The object's members in the wire encoding of the serializer; nothing when it
    // writes no fields.
    void AddCSLEObject(CodeToolBase* codetool, const std::shared_ptr<Script::Object>& obj);

    // Makes room for `len` more bytes: when they reach the capacity it becomes
    // len + 2 × the old capacity.
    void ChoseDataLen(int len);

    // The first call writes the body length into the header and finishes the packet;
    // returns the whole buffer, of which the first SendLen() bytes are the packet.
    Bytes GetData();
    Bytes Data() { return GetData(); }
    // The finished packet's bytes, exactly SendLen() of them; what the send threads use.
    Bytes GetPacketBytes();
    // Reusable with the same command; the body is written again from offset 4.
    void Rest();

    std::int16_t Len() const;
    std::int16_t SendLen() const;
    std::int16_t Cmd() const { return mCmd; }
    bool IsEnd() const;
    int Capacity() const;

    bool Sended = false;

private:
    // Checks that `n` more bytes fit, grows, and gives the place to write them.
    std::uint8_t* Append(std::size_t n);
    template <class T>
    void AddValue(T value);
    void Finish();

    // GetData may run on a send thread while the owner still holds the packet.
    mutable std::mutex mLock;
    std::int16_t mCmd;
    std::int16_t mLen = 0;
    Bytes mData;
    std::int16_t mIndex = 0;
    bool mIsEnd = false;
};

class ReceiveData : public SocketDataBase {
public:
    ReceiveData() = default;
    // The packet whose header starts at `offset`; PacketFormatError when the header
    // or the body does not lie inside `buffer` or the length reads negative.
    ReceiveData(std::span<const std::uint8_t> buffer, int offset);
    // An empty body buffer of `len` bytes.
    explicit ReceiveData(int len);

    void SetBuffer(std::span<const std::uint8_t> buffer, int offset);

    // Reads at the read position inside the body and moves it on by the value's size,
    // also when the value lay outside the body (it then reads 0).
    std::uint8_t ReadByte();
    Bytes ReadBytes(int count);
    std::int16_t ReadShort();
    std::int32_t ReadInt();
    std::int64_t ReadLong();
    float ReadFloat();
    bool ReadBool();
    std::string ReadString();
    Engine::Vec2 ReadVector2();
    Engine::Vec3 ReadVector3();
    Vector4 ReadVector4();
    Quaternion ReadQuaternion();
    // The whole body decoded as an object of `classname`; the first result is kept and
    // returned by every later call, whatever class it names. Decoding errors reach the
    // caller and nothing is kept.
    std::shared_ptr<Script::Object> GetCSLEObject(CodeToolBase* codetool, const std::string& classname);

    std::int16_t Cmd() const { return mCmd; }
    std::int32_t Len() const { return mLen; }
    // The body buffer; it may be longer than Len().
    const Bytes& Data() const { return mData; }
    const Bytes& GetData() const { return mData; }
    std::span<const std::uint8_t> Body() const { return {mData.data(), static_cast<std::size_t>(mLen)}; }
    int ReadPosition() const { return mIndex; }

    std::int32_t ArrayIndex = 0;
    bool DataUsed = false;

private:
    template <class T>
    T ReadValue();

    std::int16_t mCmd = 0;
    std::int32_t mLen = 0;
    Bytes mData;
    std::int32_t mIndex = 0;
    // The body decoded as a script object, kept after the first decoding.
    std::shared_ptr<Script::Object> mCSLEObject;
    bool mHasCSLEObject = false;
};

}  // namespace Corvantis::NetTool
