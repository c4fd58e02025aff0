// The default format is the Protocol Buffers wire format: a table of messages written by
// the builders must match what protoc encodes from the same values with a proto2 schema
// numbered in member order, parse with protoc --decode_raw, and read back whole, through
// the compiled codecs and through the reflective walk alike.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include <corvantis/net/ProtoBuilders.h>
#include <engine/files.h>

#include <gtest/gtest.h>

#include "proto_test_classes.h"
#include "test_support.h"

using namespace Corvantis::ProtoCSLS;
using namespace ProtoTests;
using Corvantis::Script::Bytes;

namespace {

// Field numbers follow the member order of AllKinds in proto_test_classes.h, b = 1 to blob = 17,
// so a member moved or added there must be moved or added here too. The narrow kinds use 32-bit
// types, as the format has no smaller ones. An optional proto2 field keeps its presence, so protoc
// writes zeros that the text names. Unpacked nums gives each element its own header.
constexpr const char* kSchema = R"(syntax = "proto2";
message Leaf { optional int32 id = 1; optional string name = 2; }
message AllKinds {
  optional bool b = 1;
  optional uint32 c = 2;
  optional int32 sb = 3;
  optional uint32 by = 4;
  optional int32 s16 = 5;
  optional uint32 u16 = 6;
  optional int32 i32 = 7;
  optional uint32 u32 = 8;
  optional int64 i64 = 9;
  optional uint64 u64 = 10;
  optional float f = 11;
  optional double d = 12;
  optional string str = 13;
  optional Leaf leaf = 14;
  repeated int32 nums = 15 [packed = false];
  repeated Leaf leaves = 16;
  optional bytes blob = 17;
}
)";

// A string literal for protoc's text format. Printable ASCII passes through, except the quote and
// the backslash; other bytes become octal escapes, so 0xC3 turns into \303. The loop takes
// unsigned char because a negative value would print as a long octal number.
std::string Quoted(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char ch : bytes) {
        if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            // A backslash, three digits and the terminator take five of the eight bytes. The
            // digits are padded to three so that a digit following in the text is not drawn into
            // the escape: byte 1 and then '1' gives \0011.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", ch);
            out += escape;
        }
    }
    return out + "\"";
}

// Both members are named even when zero or empty, because the writer puts out defaults: a leaf of
// 0 and "" is 08 00 12 00.
std::string LeafText(const Leaf& leaf) {
    return "{ id: " + std::to_string(leaf.id) + " name: " + Quoted(leaf.name) + " }";
}

// The text form of the values our writer puts out (every scalar, as defaults are written).
std::string TextOf(const AllKinds& m) {
    // Just the numbers go through the fixed buffer, since their length is bounded; the texts,
    // which can run to hundreds of bytes, are appended to the string below.
    char numbers[512];
    // Nine significant digits bring a float back to the same bits and seventeen do so for a
    // double, so protoc parses exactly the value held here.
    std::snprintf(numbers, sizeof numbers,
                  "b: %s c: %u sb: %d by: %u s16: %d u16: %u i32: %d u32: %u i64: %" PRId64 " u64: %" PRIu64
                  " f: %.9g d: %.17g ",
                  m.b ? "true" : "false", static_cast<unsigned>(m.c), m.sb, m.by, m.s16, m.u16, m.i32, m.u32, m.i64,
                  m.u64, static_cast<double>(m.f), m.d);
    std::string text = numbers;
    text += "str: " + Quoted(m.str) + " ";
    if (m.leaf) {
        text += "leaf " + LeafText(*m.leaf) + " ";
    }
    // A null list and an empty one give the same text, because a repeated field without elements
    // has no bytes.
    if (m.nums) {
        for (std::int32_t n : m.nums->Items) {
            text += "nums: " + std::to_string(n) + " ";
        }
    }
    if (m.leaves) {
        for (const auto& leaf : m.leaves->Items) {
            text += "leaves " + LeafText(*leaf) + " ";
        }
    }
    text += "blob: " + Quoted(std::string(m.blob.begin(), m.blob.end()));
    return text;
}

std::shared_ptr<Leaf> MakeLeaf(std::int32_t id, std::string name) {
    auto leaf = std::make_shared<Leaf>();
    leaf->id = id;
    leaf->name = std::move(name);
    return leaf;
}

// The ASSERT leaves this helper alone, not the calling test, but its failure is still recorded.
// The first argument must not be null.
void ExpectSameLeaf(const std::shared_ptr<Leaf>& a, const std::shared_ptr<Leaf>& b) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->name, b->name);
}

class ProtocCompat : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, so the stub branches of Encode and
    // DecodesRaw serve just to make the file compile without protoc.
    void SetUp() override {
#ifndef PROTOC_EXECUTABLE
        GTEST_SKIP() << "protoc is not installed";
#else
        Engine::Files::WriteAllText(dir.File("all.proto"), kSchema);
#endif
    }

    // protoc's encoding of the text, or nothing when protoc fails.
    std::optional<Bytes> Encode(const std::string& text) {
#ifdef PROTOC_EXECUTABLE
        // The text goes through a file rather than the command line, so its quotes and backslashes
        // never meet the shell.
        Engine::Files::WriteAllText(dir.File("in.txt"), text);
        std::string command = std::string(PROTOC_EXECUTABLE) + " --proto_path=" + dir.Path() +
                              " --encode=AllKinds all.proto < " + dir.File("in.txt") + " > " + dir.File("out.bin") +
                              " 2> " + dir.File("err.txt");
        if (std::system(command.c_str()) != 0) {
            // The fatal ASSERT macros need a function returning void, so the failure is added here
            // with protoc's own message and the caller stops on the empty result.
            ADD_FAILURE() << Engine::Files::ReadAllText(dir.File("err.txt")) << "\n" << text;
            return std::nullopt;
        }
        return Engine::Files::ReadAllBytes(dir.File("out.bin"));
#else
        (void)text;
        return std::nullopt;
#endif
    }

    // Raw decoding needs no schema: it checks that headers and lengths fit together, whatever the
    // fields mean.
    bool DecodesRaw(const Bytes& bytes) {
#ifdef PROTOC_EXECUTABLE
        Engine::Files::WriteAllBytes(dir.File("ours.bin"), bytes);
        std::string command = std::string(PROTOC_EXECUTABLE) + " --decode_raw < " + dir.File("ours.bin") + " > " +
                              dir.File("raw.txt") + " 2>&1";
        return std::system(command.c_str()) == 0;
#else
        (void)bytes;
        return false;
#endif
    }

    TestSupport::TempDir dir;
};

}  // namespace

TEST_F(ProtocCompat, MessagesMatchProtocByteForByte) {
    struct Case {
        const char* name;
        std::function<void(AllKinds&)> fill;
    };
    // Each fill starts from a default AllKinds and sets what its case is about; the other scalars
    // are still written as zeros.
    const Case cases[] = {
        {"defaults", [](AllKinds&) {}},
        {"negatives",
         [](AllKinds& m) {
             // A negative 32-bit or narrower value is sign-extended to 64 bits in protobuf's
             // int32, so -128, -32768 and -1 take ten varint bytes each.
             m.sb = -128;
             m.s16 = -32768;
             m.i32 = -1;
             m.i64 = std::numeric_limits<std::int64_t>::min();
             m.f = -0.25f;
             m.d = -2.5;
         }},
        {"maxima",
         [](AllKinds& m) {
             m.b = true;
             m.c = 0xFFFF;
             m.sb = 127;
             m.by = 255;
             m.s16 = 32767;
             m.u16 = 65535;
             m.i32 = std::numeric_limits<std::int32_t>::max();
             m.u32 = std::numeric_limits<std::uint32_t>::max();
             m.i64 = std::numeric_limits<std::int64_t>::max();
             m.u64 = std::numeric_limits<std::uint64_t>::max();
             m.f = 3.4e38f;
             m.d = 1e300;
         }},
        {"texts",
         [](AllKinds& m) {
             // The text is 310 bytes long, past the 127 that a one-byte length can hold, so its
             // length is written as B6 02. The blob below takes each escaping branch of Quoted.
             m.str = std::string(300, 'x') + "h\xC3\xA9llo \xE4\xB8\xAD";
             m.blob = {0, 1, 255, '"', '\\'};
             m.c = u'Z';
         }},
        {"nested and repeated",
         [](AllKinds& m) {
             m.leaf = MakeLeaf(7, "ab");
             m.nums = std::make_shared<List<std::int32_t>>();
             // The zero at the end must still be written, since leaving out an element would
             // shorten the list.
             m.nums->Items = {1, -2, 300, 0};
             m.leaves = std::make_shared<List<std::shared_ptr<Leaf>>>();
             m.leaves->Items = {MakeLeaf(1, ""), MakeLeaf(0, ""), MakeLeaf(2, "z")};
             m.u32 = 150;
         }},
        {"empty lists and a default nested object",
         [](AllKinds& m) {
             // A default leaf is present, unlike a null one, and writes 72 04 08 00 12 00; the two
             // empty lists write nothing.
             m.leaf = MakeLeaf(0, "");
             m.nums = std::make_shared<List<std::int32_t>>();
             m.leaves = std::make_shared<List<std::shared_ptr<Leaf>>>();
         }},
    };
    for (const Case& c : cases) {
        for (CodecPath path : {CodecPath::Compiled, CodecPath::Reflective}) {
            SCOPED_TRACE(std::string(c.name) + (path == CodecPath::Compiled ? " (compiled)" : " (reflective)"));
            auto message = std::make_shared<AllKinds>();
            c.fill(*message);
            Bytes ours = ProtoBufferWriterBuilderCSLS(&Tool(), message, path).GetBuffer().value();
            std::optional<Bytes> theirs = Encode(TextOf(*message));
            ASSERT_TRUE(theirs.has_value());
            EXPECT_EQ(ours, *theirs);
            EXPECT_TRUE(DecodesRaw(ours));

            auto back = std::static_pointer_cast<AllKinds>(ProtoBufferReaderBuilderCSLS::GetCSLEObject(
                &Tool(), ours, static_cast<std::int64_t>(ours.size()), "T.AllKinds", path));
            ASSERT_NE(back, nullptr);
            // The numeric part holds no " str:", so the first match ends the scalars. Comparing
            // them as text shows all the differing numbers in one message; the remaining members
            // are compared one by one below.
            EXPECT_EQ(TextOf(*back).substr(0, TextOf(*back).find(" str:")),
                      TextOf(*message).substr(0, TextOf(*message).find(" str:")));
            EXPECT_EQ(back->str, message->str);
            EXPECT_EQ(back->blob, message->blob);
            if (message->leaf) {
                ExpectSameLeaf(message->leaf, back->leaf);
            }
            // A null list cannot be told from an empty one on the wire and reads back as an empty
            // list, so null counts as size 0 here. The size is asserted first because the loop
            // indexes both lists.
            std::size_t nums = message->nums ? message->nums->Items.size() : 0;
            ASSERT_EQ(back->nums->Items.size(), nums);
            for (std::size_t i = 0; i < nums; ++i) {
                EXPECT_EQ(back->nums->Items[i], message->nums->Items[i]);
            }
            std::size_t leaves = message->leaves ? message->leaves->Items.size() : 0;
            ASSERT_EQ(back->leaves->Items.size(), leaves);
            for (std::size_t i = 0; i < leaves; ++i) {
                ExpectSameLeaf(message->leaves->Items[i], back->leaves->Items[i]);
            }
        }
    }
}
