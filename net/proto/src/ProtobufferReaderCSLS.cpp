/*
 * Decodes protobuf wire data from a byte range into numbers, texts, byte arrays and script values.
 * The methods share mData, mLen and the read position mIndex: a header read leaves the wire type
 * in WType and gives the field number, then a typed read or a skip with that wire type moves
 * mIndex past the value. The order matters, because a value passed over without SkipValue would
 * have its bytes taken as the next header. Fixed-width and length-prefixed reads check the
 * remaining bytes through NeedBytes before touching them, while variable-length integers are first
 * parsed without moving and mIndex advances once they prove whole. Failures surface as Engine
 * errors, apart from the Try methods, ReadBytes and Seek, which can decline quietly.
 */
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include <corvantis/core/Text.h>
#include <corvantis/net/ProtobufferReaderCSLS.h>
#include <engine/errors.h>

namespace Corvantis::ProtoCSLS {

using Script::Value;

namespace {

// Halfway between FLT_MAX (0x1.fffffep127) and 2^128. A double from here up rounds to infinity as
// a float, one below it rounds to FLT_MAX at most.
constexpr double kSingleOverflow = 0x1.ffffffp127;

[[noreturn]] void WrongWireType(const char* operation, WireType wt) {
    throw Engine::InvalidOperationError(std::string("错误的读取类型 ") + operation + ":" + WireTypeName(wt));
}

[[noreturn]] void Overflow() { throw Engine::OverflowError("Value was either too large or too small for the type."); }

// The UTF-8 text into out, each maximal ill-formed subsequence replaced by U+FFFD.
void DecodeUtf8(const std::uint8_t* p, std::size_t n, std::string& out) {
    // Pure ASCII needs no checking and is copied in one go; an empty input also leaves here, with
    // out emptied.
    if (std::all_of(p, p + n, [](std::uint8_t b) { return b < 0x80; })) {
        out.assign(reinterpret_cast<const char*>(p), n);
        return;
    }
    out.clear();
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t b = p[i];
        if (b < 0x80) {
            std::size_t run = i + 1;
            while (run < n && p[run] < 0x80) {
                ++run;
            }
            out.append(reinterpret_cast<const char*>(p + i), run - i);
            i = run;
            continue;
        }
        std::size_t need = 0;
        // Bounds for the second byte only; later bytes use 0x80 to 0xBF. The narrower cases below
        // shut out overlong forms (after E0 and F0), UTF-16 surrogates (after ED) and code points
        // above U+10FFFF (after F4).
        std::uint8_t lo = 0x80;
        std::uint8_t hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            // 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence, so each such byte gets a
            // replacement of its own.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            std::uint8_t c = p[j];
            if (c < (got == 0 ? lo : 0x80) || c > (got == 0 ? hi : 0xBF)) {
                break;
            }
            ++j;
            ++got;
        }
        if (got == need) {
            out.append(reinterpret_cast<const char*>(p + i), j - i);
        } else {
            out += "\xEF\xBF\xBD";
        }
        // The byte that broke a sequence is not consumed but examined again as a possible start.
        // E2 82 41 therefore gives one U+FFFD for the first two bytes, then the letter A.
        i = j;
    }
}

}  // namespace

// Throws before anything is read and leaves mIndex alone. The count is 64-bit, so a 32-bit length
// from the wire is compared without wrapping.
void ProtobufferReaderCSLS::NeedBytes(std::uint64_t count, const char* what) const {
    if (count > Remaining()) {
        throw Engine::EndOfStreamError(std::string("truncated data: ") + what + " needs " + std::to_string(count) +
                                       " bytes at offset " + std::to_string(mIndex) + ", " +
                                       std::to_string(Remaining()) + " left");
    }
}

std::uint32_t ProtobufferReaderCSLS::TakeFixed32() {
    NeedBytes(4, "a 32-bit value");
    std::uint32_t v;
    // memcpy because a value may start at any offset, aligned or not. The wire order is
    // little-endian, hence the swap on big-endian machines.
    std::memcpy(&v, mData + mIndex, 4);
    mIndex += 4;
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap32(v);
    }
    return v;
}

std::uint64_t ProtobufferReaderCSLS::TakeFixed64() {
    NeedBytes(8, "a 64-bit value");
    std::uint64_t v;
    std::memcpy(&v, mData + mIndex, 8);
    mIndex += 8;
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

// Gives the number of bytes the integer takes, or -1 when it is cut short or does not fit 32 bits;
// value is written only on success. Each byte adds seven bits, lowest first: AC 02 is 0x2C + (2 <<
// 7) = 300, and the result is 2.
std::int32_t ProtobufferReaderCSLS::TryReadUInt32VariantWithoutMoving(bool trimNegative, std::uint32_t& value) const {
    std::int64_t avail = mLen - mIndex;
    if (avail <= 0) {
        return -1;
    }
    const std::uint8_t* p = mData + mIndex;
    std::uint32_t v = p[0] & 0x7Fu;
    if (!(p[0] & 0x80)) {
        value = v;
        return 1;
    }
    for (int i = 1; i < 4; ++i) {
        if (avail <= i) {
            return -1;
        }
        v |= static_cast<std::uint32_t>(p[i] & 0x7F) << (7 * i);
        if (!(p[i] & 0x80)) {
            value = v;
            return i + 1;
        }
    }
    if (avail < 5) {
        return -1;
    }
    std::uint8_t fifth = p[4];
    // Four bytes have filled 28 bits, so only the low four bits of the fifth still fit. A fifth
    // byte of 0x10 or more carries extra bits or a continuation flag and cannot end a 32-bit
    // value.
    v |= static_cast<std::uint32_t>(fifth & 0x0F) << 28;
    if (fifth < 0x10) {
        value = v;
        return 5;
    }
    // A negative int32 is written sign-extended to 64 bits and takes ten bytes; -1 is nine times
    // FF, then 01. With trimNegative the upper bits are checked to be all ones and dropped, but
    // all ten bytes are counted, so the caller lands after the whole number.
    if (trimNegative && avail >= 10 && fifth >= 0xF0 && p[5] == 0xFF && p[6] == 0xFF && p[7] == 0xFF && p[8] == 0xFF &&
        p[9] == 0x01) {
        value = v;
        return 10;
    }
    return -1;
}

// Like the 32-bit form, -1 means the data ended too early, but a number too large for 64 bits
// throws from here.
std::int32_t ProtobufferReaderCSLS::TryReadUInt64VariantWithoutMoving(std::uint64_t& value) const {
    std::int64_t avail = mLen - mIndex;
    const std::uint8_t* p = mData + mIndex;
    std::uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        if (avail <= i) {
            return -1;
        }
        std::uint8_t b = p[i];
        // Nine bytes fill 63 bits, leaving room for a single bit in the tenth. Anything above 1
        // would overflow or continue past ten bytes.
        if (i == 9 && b > 1) {
            throw Engine::InvalidOperationError("读取u64时出现错误");
        }
        v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            value = v;
            return i + 1;
        }
    }
    return -1;
}

bool ProtobufferReaderCSLS::TryReadUInt32Variant(std::uint32_t& value) {
    std::int32_t n = TryReadUInt32VariantWithoutMoving(false, value);
    if (n <= 0) {
        return false;
    }
    mIndex += n;
    return true;
}

std::uint32_t ProtobufferReaderCSLS::ReadUInt32VariantSlow(bool trimNegative) {
    std::uint32_t value = 0;
    std::int32_t n = TryReadUInt32VariantWithoutMoving(trimNegative, value);
    if (n <= 0) {
        throw Engine::InvalidOperationError("ReadUInt32Variant 读取错误" + std::to_string(mLen));
    }
    mIndex += n;
    return value;
}

std::uint64_t ProtobufferReaderCSLS::ReadUInt64Variant() {
    std::uint64_t value = 0;
    std::int32_t n = TryReadUInt64VariantWithoutMoving(value);
    if (n <= 0) {
        throw Engine::InvalidOperationError("ReadUint64Variant 读取错误");
    }
    mIndex += n;
    return value;
}

// A header is the field number shifted left by three, with the wire type in the low three bits:
// 0x12 is field 2, wire type 2. The result 0 tells the caller to stop; it covers the end of the
// data, a header that cannot be parsed and a zero header, and WType is then None.
std::int32_t ProtobufferReaderCSLS::ReadFieldHeaderSlow() {
    std::uint32_t header = 0;
    if (mIndex >= mLen || !TryReadUInt32Variant(header) || header == 0) {
        WType = WireType::None;
        return 0;
    }
    WType = static_cast<WireType>(header & 7);
    auto fieldnumber = static_cast<std::int32_t>(header >> 3);
    // Values 1 to 7 have a wire type but field number 0, which protobuf does not allow.
    if (header < 8) {
        throw Engine::InvalidOperationError("PB取得了错误的数据标识 FieldNumber: " + std::to_string(fieldnumber));
    }
    if (WType == WireType::EndGroup) {
        throw Engine::InvalidOperationError("暂不支持 WireType.EndGroup 类型");
    }
    return fieldnumber;
}

std::int32_t ProtobufferReaderCSLS::ReadInt32Slow(WireType wt) {
    switch (wt) {
        // trimNegative is on because a negative int32 may arrive in the ten-byte form.
        case WireType::Variant: return static_cast<std::int32_t>(ReadUInt32Variant(true));
        case WireType::SignedVariant: return Zag(ReadUInt32Variant(true));
        case WireType::Fixed32: return static_cast<std::int32_t>(TakeFixed32());
        case WireType::Fixed64: {
            std::int64_t v = ReadInt64(WireType::Fixed64);
            // The range is tested before narrowing, so a value such as 2^31 raises an error
            // instead of turning negative. Its eight bytes are already consumed by then.
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
                Overflow();
            }
            return static_cast<std::int32_t>(v);
        }
        default: WrongWireType("ReadInt32", wt);
    }
}

// Negative numbers in the ten-byte form are refused here, since trimNegative is off, and
// SignedVariant is not accepted.
std::uint32_t ProtobufferReaderCSLS::ReadUInt32(WireType wt) {
    switch (wt) {
        case WireType::Variant: return ReadUInt32Variant(false);
        case WireType::Fixed32: return TakeFixed32();
        case WireType::Fixed64: {
            std::uint64_t v = ReadUInt64(WireType::Fixed64);
            if (v > std::numeric_limits<std::uint32_t>::max()) {
                Overflow();
            }
            return static_cast<std::uint32_t>(v);
        }
        default: WrongWireType("ReadUInt32", wt);
    }
}

std::int64_t ProtobufferReaderCSLS::ReadInt64(WireType wt) {
    switch (wt) {
        case WireType::Variant: return static_cast<std::int64_t>(ReadUInt64Variant());
        case WireType::SignedVariant: return Zag(ReadUInt64Variant());
        // Goes through the signed 32-bit read so the sign is extended: FF FF FF FF becomes -1.
        // ReadUInt64 takes the unsigned route and gets 4294967295 from the same bytes.
        case WireType::Fixed32: return ReadInt32(WireType::Fixed32);
        case WireType::Fixed64: return static_cast<std::int64_t>(TakeFixed64());
        default: WrongWireType("ReadInt64", wt);
    }
}

std::uint64_t ProtobufferReaderCSLS::ReadUInt64(WireType wt) {
    switch (wt) {
        case WireType::Variant: return ReadUInt64Variant();
        case WireType::Fixed32: return ReadUInt32(WireType::Fixed32);
        case WireType::Fixed64: return TakeFixed64();
        default: WrongWireType("ReadUInt64", wt);
    }
}

float ProtobufferReaderCSLS::ReadSingle(WireType wt) {
    switch (wt) {
        case WireType::Fixed32: return std::bit_cast<float>(TakeFixed32());
        case WireType::Fixed64: {
            double d = ReadDouble(WireType::Fixed64);
            if (std::isfinite(d) && std::fabs(d) >= kSingleOverflow) {
                throw Engine::InvalidOperationError("ReadSingle 读取错误 value:" + ToText(d));
            }
            // Still rounds to FLT_MAX, but C++ leaves converting a double beyond the float range
            // undefined, so the limit is returned directly. NaN and infinities fail the isfinite
            // tests and go through the cast.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
                return std::signbit(d) ? -FLT_MAX : FLT_MAX;
            }
            return static_cast<float>(d);
        }
        default: WrongWireType("ReadSingle", wt);
    }
}

double ProtobufferReaderCSLS::ReadDouble(WireType wt) {
    switch (wt) {
        case WireType::Fixed32: return ReadSingle(WireType::Fixed32);
        case WireType::Fixed64: return std::bit_cast<double>(TakeFixed64());
        default: WrongWireType("ReadDouble", wt);
    }
}

// Accepts 0 and 1 only; a larger number is reported with the same error as an unsuitable wire
// type.
bool ProtobufferReaderCSLS::ReadBoolean(WireType wt) {
    std::uint32_t v = ReadUInt32(wt);
    if (v > 1) {
        WrongWireType("ReadBoolean", wt);
    }
    return v == 1;
}

// The narrow integer reads decode at 32 bits and then check the range, so 256 raises OverflowError
// here rather than becoming 0.
std::uint8_t ProtobufferReaderCSLS::ReadByte(WireType wt) {
    std::uint32_t v = ReadUInt32(wt);
    if (v > std::numeric_limits<std::uint8_t>::max()) {
        Overflow();
    }
    return static_cast<std::uint8_t>(v);
}

std::uint16_t ProtobufferReaderCSLS::ReadUInt16(WireType wt) {
    std::uint32_t v = ReadUInt32(wt);
    if (v > std::numeric_limits<std::uint16_t>::max()) {
        Overflow();
    }
    return static_cast<std::uint16_t>(v);
}

std::int8_t ProtobufferReaderCSLS::ReadSByte(WireType wt) {
    std::int32_t v = ReadInt32(wt);
    if (v < std::numeric_limits<std::int8_t>::min() || v > std::numeric_limits<std::int8_t>::max()) {
        Overflow();
    }
    return static_cast<std::int8_t>(v);
}

std::int16_t ProtobufferReaderCSLS::ReadInt16(WireType wt) {
    std::int32_t v = ReadInt32(wt);
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) {
        Overflow();
    }
    return static_cast<std::int16_t>(v);
}

std::string ProtobufferReaderCSLS::ReadString(WireType wt) {
    std::string text;
    ReadString(wt, text);
    return text;
}

// Fills the caller's string, so its storage can be reused between calls. If the announced bytes
// are not all there, text keeps its old content, though the length prefix has been consumed.
void ProtobufferReaderCSLS::ReadString(WireType wt, std::string& text) {
    if (wt != WireType::String) {
        throw Engine::ArgumentNullError("字符串读取错误");
    }
    std::uint32_t length = ReadUInt32Variant(false);
    if (length == 0) {
        text.clear();
        return;
    }
    NeedBytes(length, "a text");
    DecodeUtf8(mData + mIndex, length, text);
    // Advances by the length on the wire, not by text.size(), which can be larger because a bad
    // byte becomes a three-byte U+FFFD.
    mIndex += static_cast<std::int32_t>(length);
}

Script::Bytes ProtobufferReaderCSLS::ReadByteArray(WireType wt) {
    if (wt != WireType::String) {
        WrongWireType("ReadByteArray", wt);
    }
    std::uint32_t length = ReadUInt32Variant(false);
    NeedBytes(length, "a byte string");
    Script::Bytes bytes(mData + mIndex, mData + mIndex + length);
    mIndex += static_cast<std::int32_t>(length);
    return bytes;
}

// Hands out a view into mData without copying, so it must not outlive that buffer. A refusal by
// CanRead gives nullopt and does not move the position.
std::optional<std::span<const std::uint8_t>> ProtobufferReaderCSLS::ReadBytes(std::uint64_t len) {
    if (!CanRead(len)) {
        return std::nullopt;
    }
    std::span<const std::uint8_t> out(mData + mIndex, static_cast<std::size_t>(len));
    mIndex += static_cast<std::int32_t>(len);
    return out;
}

void ProtobufferReaderCSLS::Seek(std::int64_t pos) {
    // A position outside the data is ignored and the old one kept; mLen itself is allowed and
    // means the end.
    if (pos >= 0 && pos <= mLen) {
        mIndex = static_cast<std::int32_t>(pos);
    }
}

Value ProtobufferReaderCSLS::ReadByData(const Script::TypeInfo* type, WireType wt) {
    ProtoTypeCode code = PBHelperCSLE::GetTypeCode(type);
    // In the zigzag format signed integers go out as SignedVariant, whose header carries
    // the plain variant bits; read them back the way they were written.
    auto integer = [&](WireType w) {
        // Only the signed cases below pass through this. Under ZigZag a Variant byte 03 is read as
        // -2, not 3.
        return w == WireType::Variant && PBHelperCSLE::mDataFormat == DataFormat::ZigZag ? WireType::SignedVariant : w;
    };
    switch (code) {
        case ProtoTypeCode::Boolean: return Value(ReadBoolean(wt));
        case ProtoTypeCode::Char: return Value(static_cast<char16_t>(ReadUInt16(wt)));
        case ProtoTypeCode::SByte: return Value(ReadSByte(integer(wt)));
        case ProtoTypeCode::Byte: return Value(ReadByte(wt));
        case ProtoTypeCode::Int16: return Value(ReadInt16(integer(wt)));
        case ProtoTypeCode::UInt16: return Value(ReadUInt16(wt));
        case ProtoTypeCode::Int32: return Value(ReadInt32(integer(wt)));
        case ProtoTypeCode::UInt32: return Value(ReadUInt32(wt));
        case ProtoTypeCode::Int64: return Value(ReadInt64(integer(wt)));
        case ProtoTypeCode::UInt64: return Value(ReadUInt64(wt));
        case ProtoTypeCode::Single: return Value(ReadSingle(wt));
        case ProtoTypeCode::Double: return Value(ReadDouble(wt));
        case ProtoTypeCode::String: return Value(ReadString(wt));
        case ProtoTypeCode::ByteArray: return Value(ReadByteArray(wt));
        default:
            // The value is passed over, so the next header is read where it starts.
            SkipValue(wt);
            return Value();
    }
}

void ProtobufferReaderCSLS::SkipValue(WireType wt) {
    switch (wt) {
        case WireType::Variant:
        // Read at 64 bits even for smaller fields, because the 32-bit parser would reject a large
        // value that only has to be passed over.
        case WireType::SignedVariant: ReadUInt64Variant(); break;
        case WireType::Fixed32: TakeFixed32(); break;
        case WireType::Fixed64: TakeFixed64(); break;
        case WireType::String: {
            std::uint32_t length = ReadUInt32Variant(false);
            NeedBytes(length, "a length-delimited value");
            mIndex += static_cast<std::int32_t>(length);
            break;
        }
        default: WrongWireType("SkipValue", wt);
    }
}

// Keeps the field number in SelfFieldnumber for the caller to inspect. When it is 0 no value is
// read and an empty Value comes back; otherwise the value is decoded by the wt passed in.
Value ProtobufferReaderCSLS::ReadByDataForward(const Script::TypeInfo* type, WireType wt) {
    SelfFieldnumber = ReadFieldHeader();
    return SelfFieldnumber > 0 ? ReadByData(type, wt) : Value();
}

}  // namespace Corvantis::ProtoCSLS
