// Script objects to bytes and back through the reflection builders.
#include <corvantis/net/ProtoBuilders.h>
#include <engine/errors.h>

#include <gtest/gtest.h>

#include "proto_test_classes.h"
#include "test_support.h"

using namespace Corvantis::ProtoCSLS;
using namespace ProtoTests;
using Corvantis::Script::Bytes;
using Corvantis::Script::ObjectPtr;

namespace {

// An absent buffer and an empty one both come out as empty Bytes here; a test that needs to tell
// them apart calls GetBuffer itself.
Bytes Write(const ObjectPtr& obj) { return ProtoBufferWriterBuilderCSLS(&Tool(), obj).GetBuffer().value_or(Bytes{}); }

// The cast is unchecked, so T must be the C++ class registered under `name`, or a base such as
// Object.
template <class T>
std::shared_ptr<T> Read(const Bytes& bytes, const std::string& name) {
    return std::static_pointer_cast<T>(
        ProtoBufferReaderBuilderCSLS::GetCSLEObject(&Tool(), bytes, static_cast<std::int64_t>(bytes.size()), name));
}

template <class E>
std::shared_ptr<List<E>> ListOf(std::initializer_list<E> items) {
    auto list = std::make_shared<List<E>>();
    list->Items = items;
    return list;
}

// Returns a fixed text when nothing is thrown, so a comparison with the expected message fails
// readably. Reading as Object suits every class name.
std::string ReadError(const Bytes& bytes, const std::string& name) {
    try {
        Read<Corvantis::Script::Object>(bytes, name);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(Builders, MembersAreNumberedByPositionAndNoneUsesUpItsNumber) {
    auto sample = std::make_shared<Sample>();
    sample->a = 7;
    sample->b = "ab";
    sample->d = 1.5f;
    // Each header byte is the field number times 8 plus the wire type: 08 is field 1 as a varint,
    // 12 is field 2 with a length (2, then "ab"), 25 is field 4 with four bytes, 1.5f in little
    // endian. Member c is none and would be field 3, so d is still 4.
    const Bytes expected{0x08, 0x07, 0x12, 0x02, 0x61, 0x62, 0x25, 0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(Write(sample), expected);

    auto back = Read<Sample>(expected, "T.Sample");
    EXPECT_EQ(back->a, 7);
    EXPECT_EQ(back->b, "ab");
    EXPECT_EQ(back->d, 1.5f);
    // Script-object members are set after reading, also when the data lacks them.
    ASSERT_NE(back->c, nullptr);
    EXPECT_EQ(back->c->id, 0);
}

TEST(Builders, ListsAreRepeatedUnpackedFields) {
    auto list = std::make_shared<IntList>();
    list->items = ListOf<std::int32_t>({1, 2, 3});
    list->after = 4;
    // The header 08 comes again before each element, with no packed block; 10 is field 2, the
    // member after the list.
    const Bytes expected{0x08, 0x01, 0x08, 0x02, 0x08, 0x03, 0x10, 0x04};
    EXPECT_EQ(Write(list), expected);
    auto back = Read<IntList>(expected, "T.IntList");
    EXPECT_EQ(back->items->Items, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(back->after, 4);

    // An empty or none list writes nothing; the next member keeps its own number.
    for (auto items : {ListOf<std::int32_t>({}), std::shared_ptr<List<std::int32_t>>()}) {
        list->items = items;
        EXPECT_EQ(Write(list), (Bytes{0x10, 0x04}));
        auto read = Read<IntList>(Bytes{0x10, 0x04}, "T.IntList");
        ASSERT_NE(read->items, nullptr);  // made and stored though absent
        EXPECT_TRUE(read->items->Items.empty());
    }
}

TEST(Builders, AnAllNoneObjectIsLeftOutButKeepsItsPlaceInAList) {
    auto holder = std::make_shared<WithEmpty>();
    holder->single = std::make_shared<Empty>();
    holder->many = std::make_shared<List<std::shared_ptr<Empty>>>();
    holder->many->Items = {std::make_shared<Empty>(), std::make_shared<Empty>()};
    holder->after = 1;
    // single: nothing; many: two empty length-delimited fields; after: field 3.
    const Bytes expected{0x12, 0x00, 0x12, 0x00, 0x18, 0x01};
    EXPECT_EQ(Write(holder), expected);
    auto back = Read<WithEmpty>(expected, "T.WithEmpty");
    EXPECT_EQ(back->many->Items.size(), 2u);
    // Field 1 does not occur in the bytes, yet reading makes the object.
    EXPECT_NE(back->single, nullptr);

    // A none element has no encoding and is dropped.
    holder->many->Items = {nullptr, std::make_shared<Empty>()};
    EXPECT_EQ(Write(holder), (Bytes{0x12, 0x00, 0x18, 0x01}));

    // Nothing written at all: no buffer.
    auto empty = std::make_shared<Empty>();
    // Asks the builder directly, because Write would turn the absent buffer into empty Bytes.
    EXPECT_FALSE(ProtoBufferWriterBuilderCSLS(&Tool(), empty).GetBuffer().has_value());
}

TEST(Builders, NestedObjectsRoundTrip) {
    auto holder = std::make_shared<Holder>();
    holder->inner = std::make_shared<Sample>();
    holder->inner->a = -5;
    holder->inner->c = std::make_shared<Leaf>();
    holder->inner->c->id = 3;
    holder->inner->c->name = "leaf";
    holder->more = std::make_shared<List<std::shared_ptr<Holder>>>();
    auto child = std::make_shared<Holder>();
    child->after = 9;
    holder->more->Items = {child};
    holder->after = 2;

    Bytes bytes = Write(holder);
    auto back = Read<Holder>(bytes, "T.Holder");
    EXPECT_EQ(back->inner->a, -5);
    EXPECT_EQ(back->inner->c->id, 3);
    EXPECT_EQ(back->inner->c->name, "leaf");
    ASSERT_EQ(back->more->Items.size(), 1u);
    EXPECT_EQ(back->more->Items[0]->after, 9);
    EXPECT_EQ(back->after, 2);
    // Compared with a second trip and not with `bytes`: reading also sets object members that were
    // none, such as the child's inner, and the next write then includes them. After one trip the
    // output has to stay the same.
    EXPECT_EQ(Write(back), Write(Read<Holder>(Write(back), "T.Holder")));
}

TEST(Builders, ArraysAreFilledInPlaceAndNeverGrow) {
    auto arrays = std::make_shared<Arrays>();
    arrays->ints->Items = {5, -6};
    arrays->floats = std::make_shared<Array<float>>(1);
    arrays->floats->Items = {0.5f};
    Bytes bytes = Write(arrays);
    // -6 is sign-extended to 64 bits and so takes ten varint bytes, FA, eight times FF, then 01.
    // The two ints fill 13 bytes; 15 then opens field 2, the float 0.5.
    EXPECT_EQ(bytes, (Bytes{0x08, 0x05, 0x08, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x15, 0x00,
                            0x00, 0x00, 0x3F}));
    // Only the 13 bytes of the int array are read back, because an array is filled in the size the
    // class gives it and the float array has no room.
    auto back = Read<Arrays>(Bytes(bytes.begin(), bytes.begin() + 13), "T.Arrays");
    EXPECT_EQ(back->ints->Items, (std::vector<std::int32_t>{5, -6}));
    ASSERT_NE(back->floats, nullptr);  // made (empty) though absent

    // The class's int array holds 2 elements; a third in the data is out of range.
    Bytes three{0x08, 0x01, 0x08, 0x02, 0x08, 0x03};
    EXPECT_THROW(Read<Arrays>(three, "T.Arrays"), Engine::ArgumentOutOfRangeError);
    // The float array is made empty, so any element is out of range.
    EXPECT_THROW(Read<Arrays>(Bytes{0x15, 0, 0, 0, 0x3F}, "T.Arrays"), Engine::ArgumentOutOfRangeError);
}

TEST(Builders, OtherArraysAreRefused) {
    auto doubles = std::make_shared<DoubleArray>();
    doubles->values = std::make_shared<Array<double>>(1);
    try {
        // The refusal is an exception, so reaching the next line is itself a failure.
        Write(doubles);
        ADD_FAILURE();
    } catch (const Engine::NullReferenceError& e) {
        EXPECT_EQ(std::string(e.what()), "write Array类型未能支持，请使用list<>(System.Double[]|System.Double[])");
    }
    // Even empty data is refused: it is the member's type that cannot be read, not its content.
    EXPECT_EQ(ReadError(Bytes{}, "T.DoubleArray"),
              "Array类型未能支持，请使用list<>(Corvantis.SystemType(System.Double[])|System.Double[])");
}

TEST(Builders, ListsOfListsAreFlattenedAndReadBackAsNone) {
    auto lists = std::make_shared<ListOfLists>();
    lists->lists = std::make_shared<List<std::shared_ptr<List<std::int32_t>>>>();
    lists->lists->Items = {ListOf<std::int32_t>({1, 2}), ListOf<std::int32_t>({3})};
    Bytes bytes = Write(lists);
    // {1, 2} and {3} become three entries of field 1, so the borders between the inner lists are
    // gone from the bytes. Reading makes one element per entry, each of them none.
    EXPECT_EQ(bytes, (Bytes{0x08, 0x01, 0x08, 0x02, 0x08, 0x03}));
    auto back = Read<ListOfLists>(bytes, "T.ListOfLists");
    ASSERT_EQ(back->lists->Items.size(), 3u);
    for (const auto& element : back->lists->Items) {
        EXPECT_EQ(element, nullptr);
    }
}

TEST(Builders, ReadErrors) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* cls;
        std::string text;
    };
    // The numbers in the messages follow from the bytes. 48 is 9 * 8 + 0, field 9 in a class with
    // five. 0A 05 announces five nested bytes with two left. 12 09 ends at offset 2, where the
    // text should start with nine bytes and one is left. 25 takes one byte, so the float starts at
    // offset 1.
    const Case cases[] = {
        {"field 9 of five",
         {0x48, 0x01},
         "T.Five",
         "ProtoReaderMemberObject 未能从builder中找到对应的字段 fieldnumber:9"},
        {"nested cut short",
         {0x0A, 0x05, 0x08, 0x01},
         "T.Holder",
         "truncated data: a nested T.Sample needs 5 bytes, 2 left"},
        {"text cut short", {0x12, 0x09, 'a'}, "T.Sample", "truncated data: a text needs 9 bytes at offset 2, 1 left"},
        {"float cut short",
         {0x25, 0x00, 0x00},
         "T.Sample",
         "truncated data: a 32-bit value needs 4 bytes at offset 1, 2 left"},
        {"self-containing class",
         {},
         "T.SelfRef",
         "the class T.SelfRef contains itself (T.SelfRef -> T.SelfRef); it cannot be read"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadError(c.bytes, c.cls), c.text) << c.name;
    }
    EXPECT_EQ(ProtoBufferReaderBuilderCSLS::GetCSLEObject(&Tool(), Bytes{}, 0, ""), nullptr);
    TestSupport::LogCapture log;
    // An unknown class name throws, unlike broken data, which is reported through the texts above.
    EXPECT_THROW(Read<Sample>(Bytes{}, "T.Nobody"), Engine::ArgumentNullError);
}

TEST(Builders, CyclesAndDeepNestingAreRefused) {
    auto node = std::make_shared<Node>();
    node->children = std::make_shared<List<std::shared_ptr<Node>>>();
    // The node now sits in its own list, so writing it without a check would never end.
    node->children->Items = {node};
    try {
        Write(node);
        ADD_FAILURE();
    } catch (const Engine::InvalidOperationError& e) {
        EXPECT_NE(std::string(e.what()).find("T.Node refers to itself"), std::string::npos) << e.what();
    }
    node->children->Items.clear();  // break the cycle so the node is freed

    // Nesting through lists is data driven: a deep chain is refused before the stack runs out.
    Bytes deep{0x08, 0x01};
    // Each round wraps the bytes so far as one element of field 2: header 12, the length as a
    // varint, then the content. After 200 rounds the innermost node lies 200 lists deep.
    for (int level = 0; level < 200; ++level) {
        Bytes outer{0x12};
        Bytes length;
        std::uint32_t n = static_cast<std::uint32_t>(deep.size());
        // Seven bits at a time, low bits first, with the top bit set while more follow. The cast
        // drops what lies above eight bits: 300 gives AC, then 300 >> 7 = 2 gives 02.
        while (n >= 0x80) {
            outer.push_back(static_cast<std::uint8_t>(n | 0x80));
            n >>= 7;
        }
        outer.push_back(static_cast<std::uint8_t>(n));
        outer.insert(outer.end(), deep.begin(), deep.end());
        deep = outer;
        // A control: after eleven rounds the same kind of bytes still reads well, so the refusal
        // at the end comes from the depth and not from a badly built wrapper.
        if (level == 10) {
            auto shallow = Read<Node>(deep, "T.Node");
            EXPECT_EQ(shallow->children->Items.size(), 1u);
        }
    }
    EXPECT_NE(ReadError(deep, "T.Node").find("nested deeper than"), std::string::npos);
}

TEST(Builders, ZigZagFormatReadsBackSignedValues) {
    // The format is one setting for writer and reader, so it must still be in place for the Read
    // below and be put back before other tests run.
    PBHelperCSLE::mDataFormat = DataFormat::ZigZag;
    auto sample = std::make_shared<Sample>();
    sample->a = -3;
    sample->b = "z";
    Bytes bytes = Write(sample);
    auto back = Read<Sample>(bytes, "T.Sample");
    PBHelperCSLE::mDataFormat = DataFormat::Default;
    // bytes[0] is the header of field 1. ZigZag maps -3 to 2 * 3 - 1 = 5, a single byte where the
    // default format needs ten.
    EXPECT_EQ(bytes[1], 0x05);  // zigzag of -3
    EXPECT_EQ(back->a, -3);
}
