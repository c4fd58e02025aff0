#pragma once
// ProtoBufferWriterCSLS: appends field headers and values to a growing byte buffer,
// numbering the fields itself one after another. Each value write needs a header whose
// value is pending; the header's wire type chooses the encoding.
//
// Errors: Engine::ArgumentNullError (missing argument and the wire-type error),
// Engine::InvalidOperationError, Engine::OverflowError (value does not fit, or the buffer
// would pass 2^30 bytes), Engine::ArgumentOutOfRangeError (a byte range outside its array),
// Engine::ArgumentError (a value of a kind the encoding does not carry).

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <corvantis/net/ProtoTypes.h>
#include <corvantis/script/Value.h>
#include <engine/statics.h>

namespace Corvantis::ProtoCSLS {

class ProtoBufferWriterCSLS {
public:
    static constexpr std::int32_t kInitialCapacity = 1024;
    static constexpr std::int64_t kMaxCapacity = std::int64_t{1} << 30;

    // Values equal to their type's zero are written too. Main thread only.
    static inline bool IsWriteDefaultValue = true;
    static inline DataFormat mDataFormat = DataFormat::Default;
    // Both back to their defaults with the other process-wide settings, wherever they are used.
    static inline const Engine::Statics::ResetHook sResetHook{"Corvantis::ProtoCSLS::ProtoBufferWriterCSLS",
                                                              Engine::Statics::ResetRank::Settings, [] {
                                                                  IsWriteDefaultValue = true;
                                                                  mDataFormat = DataFormat::Default;
                                                              }};

    ProtoBufferWriterCSLS();
    ~ProtoBufferWriterCSLS();
    ProtoBufferWriterCSLS(const ProtoBufferWriterCSLS&) = delete;
    ProtoBufferWriterCSLS& operator=(const ProtoBufferWriterCSLS&) = delete;

    // Headers.
    void WriteFieldHeader(std::int32_t fieldnumber, WireType type);
    void WriteFieldHeader(WireType type) { WriteFieldHeader(mFieldNumber, type); }
    void WriteFieldHeaderAddFieldNumber(WireType type) {
        WriteFieldHeader(mFieldNumber, type);
        ++mFieldNumber;
    }
    void WriteHeaderCore(std::int32_t fieldNumber, WireType type);
    void FieldNumberForward() { ++mFieldNumber; }
    void FieldNumberBack() { --mFieldNumber; }
    std::int32_t FieldNumber() const { return mFieldNumber; }
    WireType PendingWireType() const { return mWireType; }

    // Values (each after a header).
    void WriteBoolean(bool value) { WriteUInt32(value ? 1u : 0u); }
    void WriteByte(std::uint8_t value) { WriteUInt32(value); }
    void WriteSByte(std::int8_t value) { WriteInt32(value); }
    void WriteInt16(std::int16_t value) { WriteInt32(value); }
    void WriteUInt16(std::uint16_t value) { WriteUInt32(value); }
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt64(std::int64_t value);
    void WriteUInt64(std::uint64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteString(std::string_view text);
    void WriteString(const char* text);  // nullptr: missing-argument error
    void WriteBytes(const std::uint8_t* data, std::size_t size);
    void WriteBytes(std::span<const std::uint8_t> data) { WriteBytes(data.data(), data.size()); }
    void WriteBytes(const std::uint8_t* data, std::size_t size, std::int32_t offset, std::int32_t length);

    // Raw.
    void WriteUInt32Variant(std::uint32_t value) {
        ChoseLength(5);
        while (value >= 0x80) {
            PutByte(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        PutByte(static_cast<std::uint8_t>(value));
    }
    void WriteUInt64Variant(std::uint64_t value);
    static void WriteInt32ToBuffer(std::int32_t value, std::span<std::uint8_t> buffer, std::int32_t index);
    static std::uint32_t Zig(std::int32_t value) {
        return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
    }
    static std::uint64_t Zig(std::int64_t value) {
        return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    }
    // Makes room for `length` more bytes.
    void ChoseLength(std::int64_t length) {
        if (static_cast<std::int64_t>(mIndex) + length > static_cast<std::int64_t>(mCapacity)) {
            Grow(length);
        }
    }
    void IncrementedAndReset(std::int32_t length);

    // By value.
    void Write(const Script::Value& value);
    void Write(const Script::Value& value, std::int32_t fieldnumber);
    void WriteByType(const Script::Value& value, ProtoTypeCode code);
    static bool IsDefaultValue(const Script::Value& value);
    // The zero of a type as a value: false, 0 or 0.0 for the scalar kinds; none for texts,
    // byte strings and objects, which are reference types to the script world.
    template <class T>
    static Script::Value GetDefaultValue() {
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>) {
            return Script::Value(T{});
        } else {
            return Script::Value();
        }
    }
    // Whether Write can carry a value of this kind (numbers, text and bytes).
    static bool IsSupported(const Script::Value& value);

    // Empties the writer for reuse, keeping its buffer.
    void Reset() {
        mIndex = 0;
        mFieldNumber = 1;
        mWireType = WireType::None;
    }

    std::int32_t Length() const { return mIndex; }
    // The whole buffer, capacity beyond Length included. The bytes past Length are not
    // cleared: a buffer is reused between writers of one thread without a fill, so they
    // may hold an earlier message. Send Written(), never Data().
    std::span<const std::uint8_t> Data() const { return {mDate.get(), mCapacity}; }
    std::span<const std::uint8_t> Written() const { return {mDate.get(), static_cast<std::size_t>(mIndex)}; }

    // Raw access for encoders that write many fields at once: room for `more` bytes past
    // Length (the buffer may move), then the new length. No header may be pending.
    std::uint8_t* Room(std::size_t more) {
        ChoseLength(static_cast<std::int64_t>(more));
        return mDate.get();
    }
    std::size_t Capacity() const { return mCapacity; }
    void SetLength(std::int32_t length) { mIndex = length; }

private:
    void Grow(std::int64_t length);
    void PutByte(std::uint8_t b) { mDate[static_cast<std::size_t>(mIndex++)] = b; }
    void PutFixed32(std::uint32_t v);
    void PutFixed64(std::uint64_t v);
    void PutVarint64(std::uint64_t v);
    [[noreturn]] void DebugLogTypeError() const;

    std::unique_ptr<std::uint8_t[]> mDate;
    std::size_t mCapacity = 0;
    std::int32_t mIndex = 0;
    std::int32_t mFieldNumber = 1;
    WireType mWireType = WireType::None;
};

}  // namespace Corvantis::ProtoCSLS
