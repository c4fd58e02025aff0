/*
 * Decides how a script value is represented on the wire, in two steps: a kind or class becomes a
 * type code, and the type code together with the current mDataFormat becomes a wire type. Types
 * that cannot be mapped come out as Unknown or None and raise nothing, so callers have to look at
 * the result. The rest are helpers: wire type names for messages, an infinity test and a
 * range-checked copy.
 */
#include <cmath>
#include <cstring>
#include <string>

#include <corvantis/net/ProtoTypes.h>
#include <engine/errors.h>

namespace Corvantis::ProtoCSLS {

using Script::Kind;

const char* WireTypeName(WireType type) {
    switch (type) {
        case WireType::None: return "None";
        case WireType::Variant: return "Variant";
        case WireType::Fixed64: return "Fixed64";
        case WireType::String: return "String";
        case WireType::StartGroup: return "StartGroup";
        case WireType::EndGroup: return "EndGroup";
        case WireType::Fixed32: return "Fixed32";
        case WireType::SignedVariant: return "SignedVariant";
    }
    // Wire types 6 and 7 of foreign data have no name; they print as their number.
    static thread_local std::string other;
    // The returned pointer is good only until the next unnamed type is printed on this thread;
    // copy the text to keep it longer.
    other = std::to_string(static_cast<int>(type));
    return other.c_str();
}

ProtoTypeCode PBHelperCSLE::GetTypeCode(Kind kind) {
    switch (kind) {
        case Kind::None: return ProtoTypeCode::Empty;
        case Kind::Boolean: return ProtoTypeCode::Boolean;
        case Kind::Char: return ProtoTypeCode::Char;
        case Kind::SByte: return ProtoTypeCode::SByte;
        case Kind::Byte: return ProtoTypeCode::Byte;
        case Kind::Int16: return ProtoTypeCode::Int16;
        case Kind::UInt16: return ProtoTypeCode::UInt16;
        case Kind::Int32: return ProtoTypeCode::Int32;
        case Kind::UInt32: return ProtoTypeCode::UInt32;
        case Kind::Int64: return ProtoTypeCode::Int64;
        case Kind::UInt64: return ProtoTypeCode::UInt64;
        case Kind::Single: return ProtoTypeCode::Single;
        case Kind::Double: return ProtoTypeCode::Double;
        case Kind::String: return ProtoTypeCode::String;
        case Kind::Bytes: return ProtoTypeCode::ByteArray;
        case Kind::Object: return ProtoTypeCode::Unknown;
    }
    // Catches values outside the enumeration. As the switch has no default label, a compiler can
    // warn when a new kind is not listed.
    return ProtoTypeCode::Unknown;
}

// Only scalar classes are looked at by kind; a list of int32 is Unknown, not Int32.
ProtoTypeCode PBHelperCSLE::GetTypeCode(const Script::TypeInfo* type) {
    if (!type) {
        return ProtoTypeCode::Empty;
    }
    return type->Category() == Script::TypeCategory::Scalar ? GetTypeCode(type->ValueKind()) : ProtoTypeCode::Unknown;
}

WireType PBHelperCSLE::GetWireType(ProtoTypeCode code) {
    switch (code) {
        case ProtoTypeCode::SByte:
        case ProtoTypeCode::Byte:
        case ProtoTypeCode::Int16:
        case ProtoTypeCode::UInt16:
        case ProtoTypeCode::Int32:
        // The narrow integers share the 32-bit width, so a Byte in FixedSize format takes Fixed32.
        case ProtoTypeCode::UInt32: return GetIntWireType(mDataFormat, 32);
        case ProtoTypeCode::Int64:
        case ProtoTypeCode::UInt64: return GetIntWireType(mDataFormat, 64);
        case ProtoTypeCode::Boolean:
        // From here to Type the data format plays no part.
        case ProtoTypeCode::Char: return WireType::Variant;
        case ProtoTypeCode::Single: return WireType::Fixed32;
        case ProtoTypeCode::Double: return WireType::Fixed64;
        case ProtoTypeCode::Decimal:
        case ProtoTypeCode::String:
        case ProtoTypeCode::ByteArray:
        case ProtoTypeCode::Guid:
        case ProtoTypeCode::Uri:
        case ProtoTypeCode::Type: return WireType::String;
        case ProtoTypeCode::DateTime:
        case ProtoTypeCode::TimeSpan: return GetDateTimeWireType(mDataFormat);
        // Empty and Unknown end here.
        default: return WireType::None;
    }
}

// The width matters only for FixedSize, where anything other than 32 is taken as 64 bits.
WireType PBHelperCSLE::GetIntWireType(DataFormat format, std::int32_t width) {
    switch (format) {
        case DataFormat::Default:
        case DataFormat::TwosComplement: return WireType::Variant;
        case DataFormat::ZigZag: return WireType::SignedVariant;
        case DataFormat::FixedSize: return width == 32 ? WireType::Fixed32 : WireType::Fixed64;
        default: return WireType::None;
    }
}

WireType PBHelperCSLE::GetDateTimeWireType(DataFormat format) {
    // Indexed by the numeric value of the format, so the entries must follow the enumeration's
    // order: 0 gives String, 3 gives Fixed64, and 1 and 2 have no wire type.
    static constexpr WireType table[] = {WireType::String, WireType::None, WireType::None, WireType::Fixed64,
                                         WireType::StartGroup};
    auto index = static_cast<std::int32_t>(format);
    return index >= 0 && index < 5 ? table[index] : WireType::None;
}

// True for both signs of infinity and false for NaN.
bool PBHelperCSLE::IsInfinity(double value) { return std::isinf(value); }

void PBHelperCSLE::BlockCopy(const std::uint8_t* from, std::size_t fromSize, std::int64_t fromIndex, std::uint8_t* to,
                             std::size_t toSize, std::int64_t toIndex, std::int64_t count) {
    // A missing buffer raises even when count is 0.
    if (!from || !to) {
        throw Engine::ArgumentNullError("BlockCopy: a buffer is missing");
    }
    // Negative values are ruled out first, so the casts keep their value and the unsigned sums
    // cannot wrap. With 8 bytes, index 4 and count 4 just fit, while index 6 and count 4 reach 10
    // and raise.
    if (fromIndex < 0 || toIndex < 0 || count < 0 ||
        static_cast<std::uint64_t>(fromIndex) + static_cast<std::uint64_t>(count) > fromSize ||
        static_cast<std::uint64_t>(toIndex) + static_cast<std::uint64_t>(count) > toSize) {
        throw Engine::ArgumentOutOfRangeError("BlockCopy: the range lies outside a buffer");
    }
    if (count > 0) {
        // memmove allows the two ranges to overlap, as when data is shifted within one buffer.
        std::memmove(to + toIndex, from + fromIndex, static_cast<std::size_t>(count));
    }
}

}  // namespace Corvantis::ProtoCSLS
