// The byte level: headers, every value under every wire type, growth, and the reader's
// checks against damaged or truncated data.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <corvantis/net/ProtoBufferWriterCSLS.h>
#include <corvantis/net/ProtobufferReaderCSLS.h>
#include <corvantis/script/Reflect.h>
#include <engine/errors.h>
#include <engine/statics.h>

#include <gtest/gtest.h>

using namespace Corvantis::ProtoCSLS;
using Corvantis::Script::Bytes;
using Corvantis::Script::Value;

namespace {

// Copies the bytes written so far into a Bytes, which the tests can slice and compare with a
// literal.
Bytes Written(const ProtoBufferWriterCSLS& w) { return Bytes(w.Written().begin(), w.Written().end()); }

// The bytes of one value written after a header of the given wire type, header excluded.
Bytes ValueBytes(WireType wt, const std::function<void(ProtoBufferWriterCSLS&)>& write) {
    // A value's form depends on the header before it: WriteFieldHeader leaves its wire type
    // pending and the value method encodes for that type. The bytes are therefore taken from a
    // real header and value pair, with the header cut off at the length noted in between.
    ProtoBufferWriterCSLS w;
    w.WriteFieldHeader(1, wt);
    std::int32_t header = w.Length();
    write(w);
    // Writing the value must clear the pending type, or the next header would be refused.
    EXPECT_EQ(w.PendingWireType(), WireType::None);
    Bytes all = Written(w);
    return Bytes(all.begin() + header, all.end());
}

// Turns the outcome of an action into text, so that one comparison checks both the error's type
// and its message. An error outside the family of E comes back with the prefix "wrong error: ",
// and an action that raises nothing gives "no error"; neither can equal an expected message.
template <class E>
std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong error: ") + e.what();
    }
    return "no error";
}

// Sets the shared static format for one scope. The destructor runs also when an ASSERT returns
// early, so later tests do not inherit the format. It goes back to Default, not to the earlier
// value, so guards must not be nested.
class FormatGuard {
public:
    explicit FormatGuard(DataFormat format) { PBHelperCSLE::mDataFormat = format; }
    ~FormatGuard() { PBHelperCSLE::mDataFormat = DataFormat::Default; }
};

}  // namespace

TEST(WireWriter, ValuesByWireType) {
    using W = ProtoBufferWriterCSLS;
    struct Case {
        const char* name;
        WireType wt;
        std::function<void(W&)> write;
        Bytes bytes;
    };
    // Varints carry seven bits a byte, lowest first, with the high bit set on all but the last:
    // 300 is 2 * 128 + 44, so AC 02. A negative int32 is sign-extended to 64 bits and takes ten
    // bytes. Zigzag maps -1 to 1 and -2 to 3, keeping small negatives short. Fixed forms are
    // little-endian: the float 1.5 is 0x3FC00000 and ends in C0 3F.
    const Case cases[] = {
        {"int32 5 variant", WireType::Variant, [](W& w) { w.WriteInt32(5); }, {0x05}},
        {"int32 -1 variant",
         WireType::Variant,
         [](W& w) { w.WriteInt32(-1); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"int32 300 variant", WireType::Variant, [](W& w) { w.WriteInt32(300); }, {0xAC, 0x02}},
        {"int32 -2 zigzag", WireType::SignedVariant, [](W& w) { w.WriteInt32(-2); }, {0x03}},
        {"int32 -1 fixed32", WireType::Fixed32, [](W& w) { w.WriteInt32(-1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"int32 5 fixed64", WireType::Fixed64, [](W& w) { w.WriteInt32(5); }, {5, 0, 0, 0, 0, 0, 0, 0}},
        // Sign-extended under a 64-bit header, so it reads back as -1.
        {"int32 -1 fixed64", WireType::Fixed64, [](W& w) { w.WriteInt32(-1); }, Bytes(8, 0xFF)},
        // Zero-extended: 2^32-1 stays positive.
        {"uint32 max fixed64",
         WireType::Fixed64,
         [](W& w) { w.WriteUInt32(0xFFFFFFFFu); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"uint32 max variant",
         WireType::Variant,
         [](W& w) { w.WriteUInt32(0xFFFFFFFFu); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"int64 min variant",
         WireType::Variant,
         [](W& w) { w.WriteInt64(std::numeric_limits<std::int64_t>::min()); },
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"int64 -1 zigzag", WireType::SignedVariant, [](W& w) { w.WriteInt64(-1); }, {0x01}},
        {"int64 -3 fixed32", WireType::Fixed32, [](W& w) { w.WriteInt64(-3); }, {0xFD, 0xFF, 0xFF, 0xFF}},
        {"uint64 7 fixed32", WireType::Fixed32, [](W& w) { w.WriteUInt64(7); }, {7, 0, 0, 0}},
        {"bool true", WireType::Variant, [](W& w) { w.WriteBoolean(true); }, {0x01}},
        {"byte 255", WireType::Variant, [](W& w) { w.WriteByte(255); }, {0xFF, 0x01}},
        {"sbyte -1 zigzag", WireType::SignedVariant, [](W& w) { w.WriteSByte(-1); }, {0x01}},
        {"float 1.5", WireType::Fixed32, [](W& w) { w.WriteSingle(1.5f); }, {0, 0, 0xC0, 0x3F}},
        {"float 1.5 as double", WireType::Fixed64, [](W& w) { w.WriteSingle(1.5f); }, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"double inf fixed32",
         WireType::Fixed32,
         [](W& w) { w.WriteDouble(std::numeric_limits<double>::infinity()); },
         {0, 0, 0x80, 0x7F}},
        {"empty string", WireType::String, [](W& w) { w.WriteString(""); }, {0x00}},
        {"string ab", WireType::String, [](W& w) { w.WriteString("ab"); }, {0x02, 'a', 'b'}},
        {"bytes range",
         WireType::String,
         [](W& w) {
             // Offset 1 and length 2 pick the bytes 2 and 3; the prefix counts the range, not the
             // whole array.
             const std::uint8_t data[] = {1, 2, 3, 4};
             w.WriteBytes(data, 4, 1, 2);
         },
         {0x02, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueBytes(c.wt, c.write), c.bytes) << c.name;
    }
}

// A header is the field number shifted left by three, with the wire type in the low bits. Zigzag
// shares its header with the plain varint, here 08, so the bytes alone do not tell the two apart.
// The second header is 0D, field 1 again: an explicit number does not move the writer's own
// counter on, while WriteFieldHeaderAddFieldNumber uses the counter and then raises it to 2.
TEST(WireWriter, HeadersCarryTheLowThreeBits) {
    ProtoBufferWriterCSLS w;
    w.WriteFieldHeader(1, WireType::SignedVariant);
    w.WriteInt32(-2);
    w.WriteFieldHeaderAddFieldNumber(WireType::Fixed32);
    w.WriteInt32(0);
    EXPECT_EQ(Written(w), (Bytes{0x08, 0x03, 0x0D, 0, 0, 0, 0}));
    EXPECT_EQ(w.FieldNumber(), 2);
}

// The cases are grouped by the error type raised. A wire type that a scalar or string method does
// not support counts as an ArgumentNullError, like a null argument, while WriteBytes reports its
// mismatches as InvalidOperationError. Callers that catch one type depend on this split.
TEST(WireWriter, Errors) {
    using W = ProtoBufferWriterCSLS;
    struct Case {
        const char* name;
        std::function<void(W&)> action;
        std::string text;
    };
    const std::uint8_t four[] = {1, 2, 3, 4};
    const Case invalid[] = {
        {"header while pending",
         [](W& w) {
             w.WriteFieldHeader(1, WireType::String);
             w.WriteFieldHeader(2, WireType::Variant);
         },
         "Cannot write a Variant header until the String data has been written"},
        {"double overflow",
         [](W& w) {
             // A finite double beyond the float range raises instead of turning into infinity; a
             // true infinity is accepted, as the table of values above shows.
             w.WriteFieldHeader(1, WireType::Fixed32);
             w.WriteDouble(1e300);
         },
         "WriteDouble Fixed32 1e+300"},
        {"fixed32 bytes",
         [&](W& w) {
             // Under a fixed header the byte count is given by the wire type and no length is
             // written, so three bytes cannot stand for four, nor four for eight in the next case.
             w.WriteFieldHeader(1, WireType::Fixed32);
             w.WriteBytes(four, 4, 0, 3);
         },
         "length"},
        {"fixed64 bytes",
         [&](W& w) {
             w.WriteFieldHeader(1, WireType::Fixed64);
             w.WriteBytes(four, 4, 0, 4);
         },
         "长度与类型不对应 length:4wiretype:Fixed64"},
        {"variant bytes",
         [&](W& w) {
             w.WriteFieldHeader(1, WireType::Variant);
             w.WriteBytes(four, 4, 0, 4);
         },
         "WriteBytes WireType 类型错误"},
    };
    for (const Case& c : invalid) {
        // Each case needs a fresh writer, because a header written before the error stays in the
        // buffer.
        W w;
        EXPECT_EQ(ErrorText<Engine::InvalidOperationError>([&] { c.action(w); }), c.text) << c.name;
    }
    const Case missing[] = {
        {"uint32 zigzag",
         [](W& w) {
             w.WriteFieldHeader(1, WireType::SignedVariant);
             w.WriteUInt32(1);
         },
         "WireType 类型错误:SignedVariant"},
        {"single variant",
         [](W& w) {
             w.WriteFieldHeader(1, WireType::Variant);
             w.WriteSingle(1);
         },
         "WireType 类型错误:Variant"},
        {"string fixed32",
         [](W& w) {
             w.WriteFieldHeader(1, WireType::Fixed32);
             w.WriteString("x");
         },
         "WireType 类型错误:Fixed32"},
        {"null string",
         [](W& w) {
             w.WriteFieldHeader(1, WireType::String);
             // The cast gives the null a type, so the call resolves to the const char* overload.
             w.WriteString(static_cast<const char*>(nullptr));
         },
         "WriteString 写入数据不可为空"},
        {"null bytes",
         [](W& w) {
             w.WriteFieldHeader(1, WireType::String);
             w.WriteBytes(nullptr, 3);
         },
         "WriteBytes 不可写入null"},
        {"null range",
         [](W& w) {
             w.WriteFieldHeader(1, WireType::String);
             // The overload with a range refuses null even for a length of 0, before the empty
             // range could make it harmless.
             w.WriteBytes(nullptr, 0, 0, 0);
         },
         "传入的数组不可为空"},
    };
    for (const Case& c : missing) {
        W w;
        EXPECT_EQ(ErrorText<Engine::ArgumentNullError>([&] { c.action(w); }), c.text) << c.name;
    }
    // The first two values lie one past the largest that fits 32 bits: 2^31 for a signed value and
    // 2^32 for an unsigned one.
    const std::function<void(W&)> overflow[] = {
        [](W& w) {
            w.WriteFieldHeader(1, WireType::Fixed32);
            w.WriteInt64(std::int64_t{1} << 31);
        },
        [](W& w) {
            w.WriteFieldHeader(1, WireType::Fixed32);
            w.WriteUInt64(std::uint64_t{1} << 32);
        },
        [](W& w) { w.ChoseLength(W::kMaxCapacity + 1); },  // past 2^30 bytes in all
    };
    for (const auto& action : overflow) {
        W w;
        EXPECT_THROW(action(w), Engine::OverflowError);
    }
    // Byte ranges outside the array.
    const std::pair<std::int32_t, std::int32_t> ranges[] = {
        {-1, 1}, {0, 5}, {3, 2}, {0, -1}, {std::numeric_limits<std::int32_t>::max(), 2}};
    // The array has four bytes: {0, 5} is too long, {3, 2} would end at 5, and the largest offset
    // plus 2 does not fit an int32, so a plain 32-bit sum could not be used to check it.
    for (auto [offset, length] : ranges) {
        W w;
        w.WriteFieldHeader(1, WireType::String);
        EXPECT_THROW(w.WriteBytes(four, 4, offset, length), Engine::ArgumentOutOfRangeError) << offset << "," << length;
        // The one byte is the header: the range is checked before the length prefix goes out, so a
        // refused call adds nothing.
        EXPECT_EQ(w.Length(), 1);
    }
}

// Data() is the whole buffer and Length() the part in use. The message needs 1 header byte, 2
// length bytes and 3000 of text, 3003 in all; doubling from 1024 passes 2048, which is too small,
// and stops at 4096.
TEST(WireWriter, GrowsByDoubling) {
    ProtoBufferWriterCSLS w;
    EXPECT_EQ(w.Data().size(), 1024u);
    w.WriteFieldHeader(1, WireType::String);
    w.WriteString(std::string(3000, 'x'));
    EXPECT_EQ(w.Data().size(), 4096u);
    EXPECT_EQ(w.Length(), 1 + 2 + 3000);
}

// Numbers stand for member positions, so a skipped value must still use up its own or all later
// members would shift. Here none takes number 2, "ab" gets the header 1A (3 * 8 + 2) and the bytes
// get 22 (4 * 8 + 2); the counter ends at 5, the next free number.
TEST(WireWriter, WriteByValueUsesUpOneNumberPerCall) {
    ProtoBufferWriterCSLS w;
    w.Write(Value(7));
    w.Write(Value());  // none: skipped, number used up
    w.Write(Value("ab"));
    w.Write(Value(Bytes{9}));
    EXPECT_EQ(Written(w), (Bytes{0x08, 0x07, 0x1A, 0x02, 'a', 'b', 0x22, 0x01, 0x09}));
    EXPECT_EQ(w.FieldNumber(), 5);

    // A value the encoding cannot carry raises before anything is written.
    ProtoBufferWriterCSLS objects;
    // The length of 0 shows that the kind is checked before the header is written, so a refused
    // value leaves no stray header behind.
    EXPECT_THROW(objects.Write(Value(std::make_shared<Corvantis::Script::List<int>>())), Engine::ArgumentError);
    EXPECT_EQ(objects.Length(), 0);

    // The setting is static and shared by all writers, so it is put back before the check below.
    // The three zeros are left out but use up numbers 1 to 3, which places the empty text in field
    // 4, header 22.
    ProtoBufferWriterCSLS::IsWriteDefaultValue = false;
    ProtoBufferWriterCSLS skip;
    skip.Write(Value(0));
    skip.Write(Value(0.0));
    skip.Write(Value(false));
    skip.Write(Value(""));
    ProtoBufferWriterCSLS::IsWriteDefaultValue = true;
    EXPECT_EQ(Written(skip), (Bytes{0x22, 0x00}));  // text is never a default
}

// Each default must be a real zero of its own kind, not none: Write skips none in any case, but
// skips a zero just when IsWriteDefaultValue is off. Types held by reference give none instead, so
// an empty text is not taken for a default.
TEST(WireWriter, DefaultValuesAreTheZerosIsDefaultValueKnows) {
    using W = ProtoBufferWriterCSLS;
    const Value zeros[] = {W::GetDefaultValue<bool>(),         W::GetDefaultValue<char16_t>(),
                           W::GetDefaultValue<std::int8_t>(),  W::GetDefaultValue<std::uint16_t>(),
                           W::GetDefaultValue<std::int32_t>(), W::GetDefaultValue<std::uint64_t>(),
                           W::GetDefaultValue<float>(),        W::GetDefaultValue<double>()};
    for (const Value& zero : zeros) {
        EXPECT_TRUE(W::IsDefaultValue(zero)) << zero.ToString();
        EXPECT_FALSE(zero.IsNone());
    }
    EXPECT_EQ(W::GetDefaultValue<std::int64_t>(), Value(std::int64_t{0}));
    EXPECT_EQ(W::GetDefaultValue<double>().GetKind(), Corvantis::Script::Kind::Double);
    // Reference types have none.
    EXPECT_TRUE(W::GetDefaultValue<std::string>().IsNone());
    EXPECT_TRUE(W::GetDefaultValue<Bytes>().IsNone());
    EXPECT_TRUE(W::GetDefaultValue<Corvantis::Script::ObjectPtr>().IsNone());
}

TEST(WireReader, Headers) {
    struct Case {
        Bytes bytes;
        std::int32_t field;
        WireType wt;
    };
    // Field 0 with no wire type is the reader's sign for the end, given for empty data, for a zero
    // header and for a header cut off inside its varint. The five-byte case decodes to 0xFFFFFFFD:
    // the low three bits are 5, Fixed32, and the rest is 0x1FFFFFFF, the largest number that 29
    // bits hold.
    const Case cases[] = {
        {{}, 0, WireType::None},
        {{0x00}, 0, WireType::None},
        {{0x08}, 1, WireType::Variant},
        {{0x12}, 2, WireType::String},
        {{0xFD, 0xFF, 0xFF, 0xFF, 0x0F}, 0x1FFFFFFF, WireType::Fixed32},
        {{0x80}, 0, WireType::None},  // ends inside the varint
    };
    for (const Case& c : cases) {
        ProtobufferReaderCSLS r(c.bytes, static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_EQ(r.ReadFieldHeader(), c.field);
        EXPECT_EQ(r.WType, c.wt);
    }
    // 0x04 holds field 0 and type 4. The message names the field number, so that check comes
    // before the one on the type; a nonzero header with field 0 is an error, not the end. 0x0C
    // below is field 1 with the same type.
    Bytes zeroField{0x04};
    ProtobufferReaderCSLS r1(zeroField, 1);
    EXPECT_EQ(ErrorText<Engine::InvalidOperationError>([&] { r1.ReadFieldHeader(); }),
              "PB取得了错误的数据标识 FieldNumber: 0");
    Bytes endGroup{0x0C};
    ProtobufferReaderCSLS r2(endGroup, 1);
    EXPECT_EQ(ErrorText<Engine::InvalidOperationError>([&] { r2.ReadFieldHeader(); }),
              "暂不支持 WireType.EndGroup 类型");
}

TEST(WireReader, RoundTripsEveryScalarUnderEveryWireType) {
    // The values sit at the edges of their kinds, where a wrong sign extension or a narrowing
    // would show. The text of 5000 bytes also outgrows the writer's first 1024.
    const Value values[] = {Value(true),
                            Value(char16_t{0x4E2D}),
                            Value(std::int8_t{-128}),
                            Value(std::uint8_t{255}),
                            Value(std::int16_t{-300}),
                            Value(std::uint16_t{65535}),
                            Value(std::int32_t{-1}),
                            Value(std::numeric_limits<std::int32_t>::min()),
                            Value(std::uint32_t{0xFFFFFFFF}),
                            Value(std::numeric_limits<std::int64_t>::min()),
                            Value(std::uint64_t{~0ull}),
                            Value(1.5f),
                            Value(-0.0f),
                            Value(1e300),
                            Value(std::string("h\xC3\xA9llo")),
                            Value(std::string(5000, 'q')),
                            Value(std::string()),
                            Value(Bytes{0, 1, 255})};
    for (DataFormat format : {DataFormat::Default, DataFormat::ZigZag, DataFormat::FixedSize}) {
        // The guard must cover the reading as well as the writing, since a zigzag header looks the
        // same as a plain varint's.
        FormatGuard guard(format);
        for (const Value& v : values) {
            ProtoBufferWriterCSLS w;
            // Some pairs of value and format have no encoding. Those raise in the writer and are
            // passed over, so the checks below run just for values that were written.
            try {
                w.Write(v);
            } catch (const Engine::ArgumentNullError&) {
                // Unsigned values cannot be written in the zigzag format.
                EXPECT_EQ(format, DataFormat::ZigZag) << v.ToString();
                continue;
            } catch (const Engine::OverflowError&) {
                // 64-bit values outside 32 bits cannot use the fixed 32-bit form.
                continue;
            }
            ProtobufferReaderCSLS r(w.Written(), w.Length());
            ASSERT_EQ(r.ReadFieldHeader(), 1);
            EXPECT_EQ(r.ReadByData(v.RuntimeType(), r.WType), v)
                << v.ToString() << " in format " << static_cast<int>(format);
            // Nothing may remain: a value that read back right but left bytes behind would make
            // the next header start in the wrong place.
            EXPECT_EQ(r.Remaining(), 0u);
        }
    }
}

TEST(WireReader, RangeAndKindErrors) {
    // Makes a reader at the first byte; r is assigned anew before each read, because a read may
    // move the position even when it raises.
    auto reader = [](const Bytes& b) { return ProtobufferReaderCSLS(b, static_cast<std::int64_t>(b.size())); };
    Bytes v300{0xAC, 0x02};
    // -200 sign-extended to 64 bits: its low seven bits are 0x38, giving B8 with the high bit, the
    // next seven are 0x7E, giving FE, and the rest are ones. The same bytes are a valid int32, too
    // small for an sbyte and no uint32 at all.
    Bytes minus200{0xB8, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    Bytes two{0x02};
    auto r = reader(v300);
    EXPECT_THROW(r.ReadByte(WireType::Variant), Engine::OverflowError);
    r = reader(minus200);
    EXPECT_THROW(r.ReadSByte(WireType::Variant), Engine::OverflowError);
    r = reader(minus200);
    EXPECT_EQ(r.ReadInt32(WireType::Variant), -200);
    r = reader(minus200);  // a negative int32 is no uint32
    EXPECT_THROW(r.ReadUInt32(WireType::Variant), Engine::InvalidOperationError);
    // A boolean is 0 or 1 on the wire; 2 raises rather than counting as true.
    r = reader(two);
    EXPECT_EQ(ErrorText<Engine::InvalidOperationError>([&] { r.ReadBoolean(WireType::Variant); }),
              "错误的读取类型 ReadBoolean:Variant");
    r = reader(two);
    EXPECT_EQ(ErrorText<Engine::InvalidOperationError>([&] { r.ReadSingle(WireType::Variant); }),
              "错误的读取类型 ReadSingle:Variant");
    r = reader(two);
    EXPECT_EQ(ErrorText<Engine::ArgumentNullError>([&] { r.ReadString(WireType::Variant); }), "字符串读取错误");
    Bytes bigDouble(8);
    double d = 1e300;
    // The copy takes the machine's byte order, which is the wire's order on a little-endian
    // machine.
    std::memcpy(bigDouble.data(), &d, 8);
    r = reader(bigDouble);
    EXPECT_EQ(ErrorText<Engine::InvalidOperationError>([&] { r.ReadSingle(WireType::Fixed64); }),
              "ReadSingle 读取错误 value:1e+300");
    // Nine bytes supply 63 bits, so the tenth may add just one more and must end the number; 0xFF
    // does neither.
    Bytes badU64(10, 0xFF);
    r = reader(badU64);
    EXPECT_EQ(ErrorText<Engine::InvalidOperationError>([&] { r.ReadUInt64(WireType::Variant); }), "读取u64时出现错误");
}

TEST(WireReader, TruncatedValuesRaiseInsteadOfReadingDefaults) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(ProtobufferReaderCSLS&)> read;
    };
    // The length FF FF FF FF 0F is 4294967295 with a single byte after it. It must not turn
    // negative or wrap around when compared with what is left, or the check would pass.
    const Case cases[] = {
        {"fixed32 with 3 bytes", {1, 2, 3}, [](auto& r) { r.ReadInt32(WireType::Fixed32); }},
        {"fixed64 with 7 bytes", Bytes(7, 1), [](auto& r) { r.ReadDouble(WireType::Fixed64); }},
        {"text longer than the data", {0x05, 'a', 'b'}, [](auto& r) { r.ReadString(WireType::String); }},
        {"text length near 2^32", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}, [](auto& r) { r.ReadString(WireType::String); }},
        {"bytes longer than the data", {0x03, 1}, [](auto& r) { r.ReadByteArray(WireType::String); }},
    };
    for (const Case& c : cases) {
        ProtobufferReaderCSLS r(c.bytes, static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_THROW(c.read(r), Engine::EndOfStreamError) << c.name;
    }
    // The length limits what is read, also when the buffer holds more.
    Bytes four{1, 2, 3, 4};
    // The stated length and the buffer's size both bound the reader, and the smaller one wins: 3
    // of 4 bytes is too short for a fixed32, while 1000 comes down to 4. ReadBytes at the end
    // gives an empty result instead of raising.
    ProtobufferReaderCSLS limited(four, 3);
    EXPECT_THROW(limited.ReadUInt32(WireType::Fixed32), Engine::EndOfStreamError);
    ProtobufferReaderCSLS clamped(four, 1000);
    EXPECT_EQ(clamped.ReadUInt32(WireType::Fixed32), 0x04030201u);
    EXPECT_FALSE(clamped.ReadBytes(1).has_value());
    Bytes varint{0x80, 0x80};
    ProtobufferReaderCSLS cut(varint, 2);
    // A varint cut short raises here, whereas ReadFieldHeader takes the same thing for the end of
    // the data.
    EXPECT_THROW(cut.ReadUInt32Variant(false), Engine::InvalidOperationError);
}

TEST(WireReader, MalformedTextBecomesReplacementCharacters) {
    // The number of replacements matters: a sequence cut short but valid so far, E4 B8, becomes
    // one character, while ED A0 80 gives three, since A0 may not follow ED and each byte then
    // fails on its own. The first expected text is split because a 'b' right after \xBD would be
    // read as another hex digit.
    const std::pair<Bytes, std::string> cases[] = {
        {{'a', 0xFF, 'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {{0xE4, 0xB8}, "\xEF\xBF\xBD"},                                // cut short
        {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {{0xE4, 0xB8, 0xAD}, "\xE4\xB8\xAD"},
    };
    for (const auto& [text, expected] : cases) {
        // One byte is enough for the length, as all the texts are shorter than 128 bytes.
        Bytes field{static_cast<std::uint8_t>(text.size())};
        field.insert(field.end(), text.begin(), text.end());
        ProtobufferReaderCSLS r(field, static_cast<std::int64_t>(field.size()));
        EXPECT_EQ(r.ReadString(WireType::String), expected);
    }
}

TEST(WireReader, VarintsOfNegativeInt32) {
    Bytes minus1{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    ProtobufferReaderCSLS r(minus1, 10);
    std::uint32_t value = 0;
    // The result is the number of bytes the varint takes, or -1 when it cannot be read. With true,
    // the ten-byte form of a negative int32 is accepted and cut to its low 32 bits; with false it
    // is refused. The position stays put, so the same reader can be asked twice.
    EXPECT_EQ(r.TryReadUInt32VariantWithoutMoving(true, value), 10);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(r.TryReadUInt32VariantWithoutMoving(false, value), -1);
    ProtobufferReaderCSLS shortBuffer(minus1, 9);
    // With nine bytes the last one still announces another, so no value can be given.
    EXPECT_EQ(shortBuffer.TryReadUInt32VariantWithoutMoving(true, value), -1);
    // Zag halves the number and flips all bits when it was odd: 3 becomes 1 and then -2. The
    // largest unsigned value pairs with the smallest signed one in both directions.
    EXPECT_EQ(ProtobufferReaderCSLS::Zag(std::uint32_t{3}), -2);
    EXPECT_EQ(ProtobufferReaderCSLS::Zag(std::uint64_t{~0ull}), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ProtoBufferWriterCSLS::Zig(std::numeric_limits<std::int32_t>::min()), 0xFFFFFFFFu);
}

namespace {

// The writer's settings go back to their defaults with the registered resets, so a run
// that changed them leaves nothing behind.
TEST(WireSettings, ComeBackWithTheRegisteredResets) {
    // The settings are first moved off their defaults, since otherwise the checks would pass even
    // if the reset did nothing.
    ProtoBufferWriterCSLS::IsWriteDefaultValue = false;
    ProtoBufferWriterCSLS::mDataFormat = DataFormat::FixedSize;
    PBHelperCSLE::mDataFormat = DataFormat::ZigZag;
    Engine::Statics::ResetAll();
    EXPECT_TRUE(ProtoBufferWriterCSLS::IsWriteDefaultValue);
    EXPECT_EQ(ProtoBufferWriterCSLS::mDataFormat, DataFormat::Default);
    EXPECT_EQ(PBHelperCSLE::mDataFormat, DataFormat::Default);
}

}  // namespace
