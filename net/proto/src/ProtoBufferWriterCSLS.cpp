/*
 * Encodes values as protobuf-style fields (a header, then a value) into one growing byte buffer.
 * Control runs as a two-step handshake: writing a header records its wire type as pending, and the
 * value method that follows picks its encoding from that type and clears it. A second header
 * before the value, or a value that does not fit the pending type, raises an error. The entry
 * points taking a Value do both steps, choosing the wire type from the value's kind. Buffers of
 * the first capacity are recycled through a spare kept per thread, while larger ones are freed
 * with their writer.
 */
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <corvantis/core/Text.h>
#include <corvantis/net/ProtoBufferWriterCSLS.h>
#include <engine/errors.h>

namespace Corvantis::ProtoCSLS {

using Script::Kind;
using Script::Value;

namespace {

// The least magnitude a double rounds up from to a single-precision infinity
// (FLT_MAX plus half a unit in its last place).
constexpr double kSingleOverflow = 0x1.ffffffp127;

// One spare buffer of the first capacity per thread: a writer takes it when it is made
// and gives it back when it goes, so writing a message allocates nothing. Writers that
// outlive the spare (at thread exit) allocate and free as usual.
thread_local bool tSpareGone = false;

// The destructor raises a flag instead of relying on the struct itself, because writers may still
// be destroyed after the spare during thread exit. The flag is a plain bool with no destructor, so
// it can still be read then.
struct SpareBuffer {
    std::unique_ptr<std::uint8_t[]> buffer;
    ~SpareBuffer() { tSpareGone = true; }
};

// Null once this thread's spare has been destroyed; both callers test for that and fall back to
// ordinary allocation. The spare is constructed on the first call in each thread.
SpareBuffer* Spare() {
    if (tSpareGone) {
        return nullptr;
    }
    thread_local SpareBuffer spare;
    return &spare;
}

}  // namespace

// Taking the spare leaves its slot empty, so a second writer alive on the same thread allocates
// its own buffer. Either way the contents are uninitialized: only bytes below mIndex mean
// anything.
ProtoBufferWriterCSLS::ProtoBufferWriterCSLS() : mCapacity(kInitialCapacity) {
    SpareBuffer* spare = Spare();
    if (spare && spare->buffer) {
        mDate = std::move(spare->buffer);
    } else {
        mDate = std::make_unique_for_overwrite<std::uint8_t[]>(kInitialCapacity);
    }
}

// Only a buffer still at the first capacity may go back, since the constructor assumes that size
// for whatever it takes from the spare. If another writer has already refilled the slot, this
// buffer is simply freed.
ProtoBufferWriterCSLS::~ProtoBufferWriterCSLS() {
    if (mCapacity != static_cast<std::size_t>(kInitialCapacity)) {
        return;
    }
    SpareBuffer* spare = Spare();
    if (spare && !spare->buffer) {
        spare->buffer = std::move(mDate);
    }
}

// The pending type is set only after the header bytes are in, so a failure while writing them does
// not leave the writer waiting for a value.
void ProtoBufferWriterCSLS::WriteFieldHeader(std::int32_t fieldnumber, WireType type) {
    if (mWireType != WireType::None) {
        throw Engine::InvalidOperationError(std::string("Cannot write a ") + WireTypeName(type) + " header until the " +
                                            WireTypeName(mWireType) + " data has been written");
    }
    WriteHeaderCore(fieldnumber, type);
    mWireType = type;
}

// The field number sits above the three type bits: field 3 with String gives 3 * 8 + 2 = 26, the
// single byte 1A. From field 16 on the header reaches 128 and needs a second byte. SignedVariant
// (8) is masked to 0, so a reader sees a plain varint and must know by other means that the value
// is zigzag.
void ProtoBufferWriterCSLS::WriteHeaderCore(std::int32_t fieldNumber, WireType type) {
    std::uint32_t header = (static_cast<std::uint32_t>(fieldNumber) << 3) | (static_cast<std::uint32_t>(type) & 7u);
    WriteUInt32Variant(header);
}

// Doubles until the need fits: a capacity of 1024 with 3000 bytes needed becomes 4096. The sum is
// taken in 64 bits so it cannot wrap before the limit check. The old buffer is replaced only after
// the copy, so a failed allocation loses nothing, but pointers into mDate are invalid after this
// call.
void ProtoBufferWriterCSLS::Grow(std::int64_t length) {
    std::int64_t need = static_cast<std::int64_t>(mIndex) + length;
    auto capacity = static_cast<std::int64_t>(mCapacity);
    if (length < 0 || need > kMaxCapacity) {
        throw Engine::OverflowError("");
    }
    while (capacity < need) {
        capacity *= 2;
    }
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
    if (mIndex > 0) {
        std::memcpy(grown.get(), mDate.get(), static_cast<std::size_t>(mIndex));
    }
    mDate = std::move(grown);
    mCapacity = static_cast<std::size_t>(capacity);
}

// Accounts for bytes already placed in the buffer past mIndex and ends the pending value. It does
// not grow the buffer, so room must have been made beforehand.
void ProtoBufferWriterCSLS::IncrementedAndReset(std::int32_t length) {
    if (length < 0 || static_cast<std::int64_t>(mIndex) + length > static_cast<std::int64_t>(mCapacity)) {
        throw Engine::ArgumentOutOfRangeError("IncrementedAndReset: the length runs past the buffer");
    }
    mIndex += length;
    mWireType = WireType::None;
}

// Ten bytes is the longest case: nine groups of seven bits carry 63 bits and the tenth byte
// carries the last one.
void ProtoBufferWriterCSLS::WriteUInt64Variant(std::uint64_t value) {
    ChoseLength(10);
    PutVarint64(value);
}

// Emits seven bits at a time, lowest first, with the top bit set on each byte but the last. For
// 300 the first byte is AC and the remaining 2 is written as 02. It makes no room itself;
// WriteUInt64Variant asks for it first.
void ProtoBufferWriterCSLS::PutVarint64(std::uint64_t value) {
    while (value >= 0x80) {
        PutByte(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    PutByte(static_cast<std::uint8_t>(value));
}

// Shifting puts the lowest byte first whatever the host's byte order: 1 becomes 01 00 00 00.
void ProtoBufferWriterCSLS::PutFixed32(std::uint32_t v) {
    ChoseLength(4);
    for (int i = 0; i < 4; ++i) {
        PutByte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void ProtoBufferWriterCSLS::PutFixed64(std::uint64_t v) {
    ChoseLength(8);
    for (int i = 0; i < 8; ++i) {
        PutByte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Stores four bytes, lowest first, into the caller's buffer and leaves the writer's own position
// and pending type alone. In a 10-byte buffer index 6 is the last one accepted.
void ProtoBufferWriterCSLS::WriteInt32ToBuffer(std::int32_t value, std::span<std::uint8_t> buffer, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) + 4 > buffer.size()) {
        throw Engine::ArgumentOutOfRangeError("WriteInt32ToBuffer: index " + std::to_string(index) +
                                              " leaves no room for 4 bytes");
    }
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        buffer[static_cast<std::size_t>(index) + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Always throws, which the value methods depend on: their default branches fall through to the
// reset of mWireType, and WriteString would go on to write under the wrong type if this returned.
void ProtoBufferWriterCSLS::DebugLogTypeError() const {
    throw Engine::ArgumentNullError(std::string("WireType 类型错误:") + WireTypeName(mWireType));
}

void ProtoBufferWriterCSLS::WriteInt32(std::int32_t value) {
    switch (mWireType) {
        case WireType::Variant:
            if (value >= 0) {
                WriteUInt32Variant(static_cast<std::uint32_t>(value));
            } else {
                // Widened with its sign first, so -1 takes ten bytes (nine FF, then 01). The
                // reader's TakeNegativeInt32 recognizes exactly this form; a five-byte form would
                // read as 4294967295 in a 64-bit field.
                WriteUInt64Variant(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
            }
            break;
        case WireType::SignedVariant: WriteUInt32Variant(Zig(value)); break;
        case WireType::Fixed32: PutFixed32(static_cast<std::uint32_t>(value)); break;
        // Sign-extended, so a 64-bit reader gets the same number back.
        case WireType::Fixed64: PutFixed64(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); break;
        default: DebugLogTypeError();
    }
    mWireType = WireType::None;
}

// There is no zigzag case here, so a pending SignedVariant raises the type error.
void ProtoBufferWriterCSLS::WriteUInt32(std::uint32_t value) {
    switch (mWireType) {
        case WireType::Variant: WriteUInt32Variant(value); break;
        case WireType::Fixed32: PutFixed32(value); break;
        // Zero-extended: an unsigned value keeps its magnitude.
        case WireType::Fixed64: PutFixed64(value); break;
        default: DebugLogTypeError();
    }
    mWireType = WireType::None;
}

void ProtoBufferWriterCSLS::WriteInt64(std::int64_t value) {
    switch (mWireType) {
        case WireType::Variant: WriteUInt64Variant(static_cast<std::uint64_t>(value)); break;
        case WireType::SignedVariant: WriteUInt64Variant(Zig(value)); break;
        case WireType::Fixed32:
            // Narrowing to four bytes is allowed only when nothing is lost: 3000000000 is refused
            // here, although WriteUInt64 accepts it under the same wire type.
            if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
                throw Engine::OverflowError("");
            }
            PutFixed32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
            break;
        case WireType::Fixed64: PutFixed64(static_cast<std::uint64_t>(value)); break;
        default: DebugLogTypeError();
    }
    mWireType = WireType::None;
}

void ProtoBufferWriterCSLS::WriteUInt64(std::uint64_t value) {
    switch (mWireType) {
        case WireType::Variant: WriteUInt64Variant(value); break;
        case WireType::Fixed32:
            if (value > std::numeric_limits<std::uint32_t>::max()) {
                throw Engine::OverflowError("");
            }
            PutFixed32(static_cast<std::uint32_t>(value));
            break;
        case WireType::Fixed64: PutFixed64(value); break;
        default: DebugLogTypeError();
    }
    mWireType = WireType::None;
}

// Widening to double for Fixed64 is exact, so a finite value can be narrowed back to the same
// float.
void ProtoBufferWriterCSLS::WriteSingle(float value) {
    switch (mWireType) {
        case WireType::Fixed32: PutFixed32(std::bit_cast<std::uint32_t>(value)); break;
        case WireType::Fixed64: PutFixed64(std::bit_cast<std::uint64_t>(static_cast<double>(value))); break;
        default: DebugLogTypeError();
    }
    mWireType = WireType::None;
}

void ProtoBufferWriterCSLS::WriteDouble(double value) {
    switch (mWireType) {
        case WireType::Fixed32: {
            // Refuses finite values that would become infinite as a float. An infinity or NaN
            // passed in is not an overflow and goes through the plain cast below.
            if (std::isfinite(value) && std::fabs(value) >= kSingleOverflow) {
                throw Engine::InvalidOperationError("WriteDouble Fixed32 " + ToText(value));
            }
            // Values between FLT_MAX and kSingleOverflow are pinned to FLT_MAX with their sign, so
            // the result does not depend on the rounding mode.
            float narrowed = std::isfinite(value) && std::fabs(value) > FLT_MAX
                                 ? std::copysign(FLT_MAX, static_cast<float>(std::signbit(value) ? -1 : 1))
                                 : static_cast<float>(value);
            PutFixed32(std::bit_cast<std::uint32_t>(narrowed));
            break;
        }
        case WireType::Fixed64: PutFixed64(std::bit_cast<std::uint64_t>(value)); break;
        default: DebugLogTypeError();
    }
    mWireType = WireType::None;
}

// The length is found from the terminating zero, so text with embedded zeros must use the
// string_view overload.
void ProtoBufferWriterCSLS::WriteString(const char* text) {
    if (!text) {
        throw Engine::ArgumentNullError("WriteString 写入数据不可为空");
    }
    WriteString(std::string_view(text));
}

// The length prefix counts bytes, not characters. Empty text still writes a length of 0, which
// keeps the field present in the output.
void ProtoBufferWriterCSLS::WriteString(std::string_view text) {
    if (mWireType != WireType::String) {
        DebugLogTypeError();
    }
    if (text.size() > static_cast<std::size_t>(kMaxCapacity)) {
        throw Engine::OverflowError("");
    }
    WriteUInt32Variant(static_cast<std::uint32_t>(text.size()));
    if (!text.empty()) {
        // Room is made before the destination is computed, because growing replaces mDate.
        ChoseLength(static_cast<std::int64_t>(text.size()));
        std::memcpy(mDate.get() + mIndex, text.data(), text.size());
        mIndex += static_cast<std::int32_t>(text.size());
    }
    mWireType = WireType::None;
}

void ProtoBufferWriterCSLS::WriteBytes(const std::uint8_t* data, std::size_t size) {
    if (!data && size > 0) {
        throw Engine::ArgumentNullError("WriteBytes 不可写入null");
    }
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw Engine::OverflowError("");
    }
    // Gives a null pointer with size 0 a valid address, so an empty array passes the null check of
    // the overload below; nothing is read from it.
    static const std::uint8_t empty = 0;
    WriteBytes(data ? data : &empty, size, 0, static_cast<std::int32_t>(size));
}

// Null is refused here even for a length of 0. The range check adds in 64 bits, so a large offset
// plus length cannot wrap past it.
void ProtoBufferWriterCSLS::WriteBytes(const std::uint8_t* data, std::size_t size, std::int32_t offset,
                                       std::int32_t length) {
    if (!data) {
        throw Engine::ArgumentNullError("传入的数组不可为空");
    }
    if (offset < 0 || length < 0 ||
        static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) > static_cast<std::uint64_t>(size)) {
        throw Engine::ArgumentOutOfRangeError("WriteBytes: offset " + std::to_string(offset) + " and length " +
                                              std::to_string(length) + " lie outside the array of " +
                                              std::to_string(size) + " bytes");
    }
    // Only the String form carries a length prefix. The fixed forms copy the bytes as given, so
    // the count must match the width exactly or a reader would lose its place in the fields that
    // follow.
    switch (mWireType) {
        case WireType::String: WriteUInt32Variant(static_cast<std::uint32_t>(length)); break;
        case WireType::Fixed32:
            if (length != 4) {
                throw Engine::InvalidOperationError("length");
            }
            break;
        case WireType::Fixed64:
            if (length != 8) {
                throw Engine::InvalidOperationError("长度与类型不对应 length:" + std::to_string(length) +
                                                    "wiretype:" + WireTypeName(mWireType));
            }
            break;
        default: throw Engine::InvalidOperationError("WriteBytes WireType 类型错误");
    }
    ChoseLength(length);
    if (length > 0) {
        std::memcpy(mDate.get() + mIndex, data + offset, static_cast<std::size_t>(length));
    }
    mIndex += length;
    mWireType = WireType::None;
}

bool ProtoBufferWriterCSLS::IsSupported(const Value& value) {
    Kind kind = value.GetKind();
    return kind != Kind::None && kind != Kind::Object;
}

// All refusals and skips come before the header, so they leave neither bytes nor a pending type
// behind. A none value is left out of the output altogether.
void ProtoBufferWriterCSLS::Write(const Value& value, std::int32_t fieldnumber) {
    if (value.IsNone()) {
        return;
    }
    ProtoTypeCode code = PBHelperCSLE::GetTypeCode(value.GetKind());
    WireType wire = PBHelperCSLE::GetWireType(code);
    if (!IsSupported(value) || wire == WireType::None) {
        const Script::TypeInfo* type = value.RuntimeType();
        throw Engine::ArgumentError("the writer cannot carry a value of type " +
                                    (type ? type->FullName() : std::string("Null")) + " in the format " +
                                    std::to_string(static_cast<int>(PBHelperCSLE::mDataFormat)));
    }
    if (!IsWriteDefaultValue && IsDefaultValue(value)) {
        return;
    }
    WriteFieldHeader(fieldnumber, wire);
    WriteByType(value, code);
}

// The number advances even when the value was skipped as none or default, so later values keep the
// field numbers of their positions.
void ProtoBufferWriterCSLS::Write(const Value& value) {
    Write(value, mFieldNumber);
    ++mFieldNumber;
}

// Expects the code that matches the value's kind, with the header already written. Narrow integers
// are widened first, so an SByte of -1 as a varint takes the same ten bytes as an Int32 of -1.
void ProtoBufferWriterCSLS::WriteByType(const Value& value, ProtoTypeCode code) {
    switch (code) {
        case ProtoTypeCode::Boolean: WriteBoolean(value.As<bool>()); break;
        // A character is carried as its full 16-bit code.
        case ProtoTypeCode::Char: WriteUInt32(value.As<char16_t>()); break;
        case ProtoTypeCode::Byte: WriteUInt32(value.As<std::uint8_t>()); break;
        case ProtoTypeCode::SByte: WriteInt32(value.As<std::int8_t>()); break;
        case ProtoTypeCode::Int16: WriteInt32(value.As<std::int16_t>()); break;
        case ProtoTypeCode::Int32: WriteInt32(value.As<std::int32_t>()); break;
        case ProtoTypeCode::UInt16: WriteUInt32(value.As<std::uint16_t>()); break;
        case ProtoTypeCode::UInt32: WriteUInt32(value.As<std::uint32_t>()); break;
        case ProtoTypeCode::Int64: WriteInt64(value.As<std::int64_t>()); break;
        case ProtoTypeCode::UInt64: WriteUInt64(value.As<std::uint64_t>()); break;
        case ProtoTypeCode::Single: WriteSingle(value.As<float>()); break;
        case ProtoTypeCode::Double: WriteDouble(value.As<double>()); break;
        case ProtoTypeCode::String: WriteString(std::string_view(value.As<std::string>())); break;
        case ProtoTypeCode::ByteArray: WriteBytes(std::span<const std::uint8_t>(value.As<Script::Bytes>())); break;
        default: break;
    }
}

// Only numbers, characters and booleans can count as default, by comparing equal to zero or false.
bool ProtoBufferWriterCSLS::IsDefaultValue(const Value& value) {
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_arithmetic_v<T>) {
                return v == T{};
            } else {
                // An empty string or byte array is therefore still written, as a header and a zero
                // length, even when defaults are skipped.
                return false;
            }
        },
        value.Data());
}

}  // namespace Corvantis::ProtoCSLS
