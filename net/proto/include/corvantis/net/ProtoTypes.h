#pragma once
// The type codes, wire types and integer formats of the serializer's tag/length/value
// encoding (the Protocol Buffers wire encoding for every scalar), and the helper that
// maps a value's type to them.

#include <cstdint>

#include <corvantis/script/TypeInfo.h>
#include <corvantis/script/Value.h>
#include <engine/statics.h>

namespace Corvantis::ProtoCSLS {

// The low 3 bits of a field header carry it; SignedVariant is written as 0.
enum class WireType : std::int32_t {
    None = -1,
    Variant = 0,
    Fixed64 = 1,
    String = 2,
    StartGroup = 3,
    EndGroup = 4,
    Fixed32 = 5,
    SignedVariant = 8,
};
const char* WireTypeName(WireType type);

enum class ProtoTypeCode : std::int32_t {
    Empty = 0,
    Unknown = 1,
    Boolean = 3,
    Char = 4,
    SByte = 5,
    Byte = 6,
    Int16 = 7,
    UInt16 = 8,
    Int32 = 9,
    UInt32 = 10,
    Int64 = 11,
    UInt64 = 12,
    Single = 13,
    Double = 14,
    Decimal = 15,
    DateTime = 16,
    String = 18,
    TimeSpan = 100,
    ByteArray = 101,
    Guid = 102,
    Uri = 103,
    Type = 104,
};

enum class DataFormat : std::int32_t { Default = 0, ZigZag = 1, TwosComplement = 2, FixedSize = 3, Group = 4 };

class PBHelperCSLE {
public:
    // Selects the integer encodings of GetWireType. Main thread only.
    static inline DataFormat mDataFormat = DataFormat::Default;
    // Back to the default with the other process-wide settings, wherever it is used.
    static inline const Engine::Statics::ResetHook sResetHook{"Corvantis::ProtoCSLS::PBHelperCSLE",
                                                              Engine::Statics::ResetRank::Settings,
                                                              [] { mDataFormat = DataFormat::Default; }};

    // nullptr: Empty. Classes, lists, arrays and Any: Unknown.
    static ProtoTypeCode GetTypeCode(const Script::TypeInfo* type);
    static ProtoTypeCode GetTypeCode(Script::Kind kind);
    static WireType GetWireType(const Script::TypeInfo* type) { return GetWireType(GetTypeCode(type)); }
    static WireType GetWireType(ProtoTypeCode code);
    static WireType GetIntWireType(DataFormat format, std::int32_t width);
    static WireType GetDateTimeWireType(DataFormat format);
    static bool IsInfinity(double value);
    // Range-checked copy; a range outside either buffer raises Engine::ArgumentOutOfRangeError.
    static void BlockCopy(const std::uint8_t* from, std::size_t fromSize, std::int64_t fromIndex, std::uint8_t* to,
                          std::size_t toSize, std::int64_t toIndex, std::int64_t count);
};

}  // namespace Corvantis::ProtoCSLS
