#pragma once
// ProtobufferReaderCSLS: reads field headers and values from a byte buffer it does not
// own (the buffer must outlive the reader). Only the first `len` bytes are read.
//
// A value or a length-delimited field that runs past the end raises Engine::EndOfStreamError;
// the reader never reads a default and carries on inside the data. Other errors:
// Engine::InvalidOperationError (malformed data, wrong wire type), Engine::ArgumentNullError
// (a text read with another wire type), Engine::OverflowError (a value outside its type).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include <corvantis/net/ProtoTypes.h>
#include <corvantis/script/Value.h>

namespace Corvantis::ProtoCSLS {

class ProtobufferReaderCSLS {
public:
    // `len` is clamped to [0, buffer.size()].
    ProtobufferReaderCSLS(std::span<const std::uint8_t> buffer, std::int64_t len)
        : mData(buffer.data()),
          mLen(static_cast<std::int32_t>(
              std::clamp<std::int64_t>(len, 0,
                                       std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()),
                                                              std::numeric_limits<std::int32_t>::max())))) {}
    ProtobufferReaderCSLS(const std::uint8_t* buffer, std::size_t size, std::int64_t len)
        : ProtobufferReaderCSLS(std::span<const std::uint8_t>(buffer, size), len) {}

    // The field number of the next header, or 0 (with WType None) at the end.
    std::int32_t ReadFieldHeader() {
        // A one-byte header of a field 1 ... 15 that is not an end-group is the common case.
        if (mIndex < mLen) {
            std::uint8_t b = mData[mIndex];
            if (b < 0x80 && b >= 8 && (b & 7) != 4) {
                ++mIndex;
                WType = static_cast<WireType>(b & 7);
                return b >> 3;
            }
            return ReadFieldHeaderSlow();
        }
        WType = WireType::None;
        return 0;
    }
    WireType WType = WireType::None;
    std::int32_t SelfFieldnumber = 0;

    // The value of a field of the given type, or none (the value passed over) for a type
    // it does not know.
    Script::Value ReadByData(const Script::TypeInfo* type, WireType wt);
    Script::Value ReadByDataForward(const Script::TypeInfo* type, WireType wt);
    // Moves past one value of the wire type.
    void SkipValue(WireType wt);

    bool ReadBoolean(WireType wt);
    std::uint8_t ReadByte(WireType wt);
    std::int8_t ReadSByte(WireType wt);
    std::int16_t ReadInt16(WireType wt);
    std::uint16_t ReadUInt16(WireType wt);
    std::int32_t ReadInt32(WireType wt) {
        std::uint32_t value;
        if (wt == WireType::Variant && (TakeShortVarint(value) || TakeNegativeInt32(value))) {
            return static_cast<std::int32_t>(value);
        }
        return ReadInt32Slow(wt);
    }
    std::uint32_t ReadUInt32(WireType wt);
    std::int64_t ReadInt64(WireType wt);
    std::uint64_t ReadUInt64(WireType wt);
    float ReadSingle(WireType wt);
    double ReadDouble(WireType wt);
    std::string ReadString(WireType wt);
    // The same into text (its storage reused); on an error text is left as it was.
    void ReadString(WireType wt, std::string& text);
    // A length-delimited byte string (the form the writer gives raw bytes).
    Script::Bytes ReadByteArray(WireType wt);

    std::uint32_t ReadUInt32Variant(bool trimNegative) {
        std::uint32_t value;
        return TakeShortVarint(value) ? value : ReadUInt32VariantSlow(trimNegative);
    }
    std::uint64_t ReadUInt64Variant();
    bool TryReadUInt32Variant(std::uint32_t& value);
    // The varint's byte count without moving, or -1.
    std::int32_t TryReadUInt32VariantWithoutMoving(bool trimNegative, std::uint32_t& value) const;
    std::int32_t TryReadUInt64VariantWithoutMoving(std::uint64_t& value) const;
    static std::int32_t Zag(std::uint32_t value) {
        return static_cast<std::int32_t>((value >> 1) ^ (~(value & 1u) + 1u));
    }
    static std::int64_t Zag(std::uint64_t value) {
        return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1u) + 1u));
    }

    // The next `len` bytes, or nothing when fewer are left (the position stays).
    std::optional<std::span<const std::uint8_t>> ReadBytes(std::uint64_t len);
    bool CanRead(std::uint64_t readlen) const { return readlen <= Remaining(); }
    void Seek(std::int64_t pos);
    std::int32_t Position() const { return mIndex; }
    std::uint64_t Remaining() const { return static_cast<std::uint64_t>(mLen - mIndex); }

private:
    // A varint of one to three bytes (below 2^21), the common case, read in line; false
    // (nothing moved) for anything else.
    bool TakeShortVarint(std::uint32_t& value) {
        if (mLen - mIndex < 3) {
            if (mIndex < mLen && mData[mIndex] < 0x80) {
                value = mData[mIndex++];
                return true;
            }
            return false;
        }
        const std::uint8_t* p = mData + mIndex;
        if (p[0] < 0x80) {
            value = p[0];
            mIndex += 1;
            return true;
        }
        if (p[1] < 0x80) {
            value = (p[0] & 0x7Fu) | (static_cast<std::uint32_t>(p[1]) << 7);
            mIndex += 2;
            return true;
        }
        if (p[2] < 0x80) {
            value = (p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | (static_cast<std::uint32_t>(p[2]) << 14);
            mIndex += 3;
            return true;
        }
        return false;
    }
    // The ten-byte form of a negative int32 (four full groups, a fifth byte of F0 or more,
    // then FF FF FF FF 01), read in line; false (nothing moved) for anything else.
    bool TakeNegativeInt32(std::uint32_t& value) {
        if (mLen - mIndex < 10) {
            return false;
        }
        const std::uint8_t* p = mData + mIndex;
        if (!(p[0] & p[1] & p[2] & p[3] & 0x80) || p[4] < 0xF0 || p[5] != 0xFF || p[6] != 0xFF || p[7] != 0xFF ||
            p[8] != 0xFF || p[9] != 0x01) {
            return false;
        }
        value = (p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | ((p[2] & 0x7Fu) << 14) | ((p[3] & 0x7Fu) << 21) |
                ((p[4] & 0x0Fu) << 28);
        mIndex += 10;
        return true;
    }
    std::int32_t ReadFieldHeaderSlow();
    std::uint32_t ReadUInt32VariantSlow(bool trimNegative);
    std::int32_t ReadInt32Slow(WireType wt);
    std::uint32_t TakeFixed32();
    std::uint64_t TakeFixed64();
    void NeedBytes(std::uint64_t count, const char* what) const;

    std::int32_t mIndex = 0;
    const std::uint8_t* mData;
    std::int32_t mLen;
};

}  // namespace Corvantis::ProtoCSLS
