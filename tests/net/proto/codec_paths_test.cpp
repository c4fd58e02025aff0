// The compiled codecs against the reflective walk: for one table of messages both give the
// same bytes, rebuild the same objects and raise the same errors; classes the compiled
// codec does not take are served by the walk.
#include <atomic>
#include <functional>
#include <limits>
#include <set>
#include <thread>

#include <corvantis/net/ProtoBuilders.h>
#include <engine/errors.h>

#include <gtest/gtest.h>

#include "proto_test_classes.h"
#include "test_support.h"

using namespace Corvantis::ProtoCSLS;
using namespace ProtoTests;
using Corvantis::Script::Bytes;
using Corvantis::Script::ObjectPtr;
using Corvantis::Script::Value;

namespace {

// The builders as callers use them (compiled where it can be) and the walk alone.
constexpr CodecPath kPaths[] = {CodecPath::Best, CodecPath::Reflective};

const char* PathName(CodecPath path) { return path == CodecPath::Reflective ? "reflective" : "best"; }

// What a write or read gave: bytes, or an error's kind and text.
struct Outcome {
    Bytes bytes;
    std::string error;
    // Compares bytes and error together, so one path throwing where the other writes counts as a
    // difference.
    bool operator==(const Outcome&) const = default;
};

// typeid of a reference to a polymorphic class gives the thrown class itself, so two errors with
// one text but different classes do not compare equal. The name's form depends on the compiler,
// which is fine because it is only compared within one run.
std::string Describe(const std::exception& e) { return std::string(typeid(e).name()) + ": " + e.what(); }

// Constructor and GetBuffer both lie inside the try, so it does not matter which of them refuses
// the object. No buffer and an empty buffer give the same Outcome.
Outcome WriteWith(const ObjectPtr& obj, CodecPath path) {
    try {
        return {ProtoBufferWriterBuilderCSLS(&Tool(), obj, path).GetBuffer().value_or(Bytes{}), {}};
    } catch (const std::exception& e) {
        return {{}, Describe(e)};
    }
}

// A failure gives null and, if asked for, the error text. On success *error is left alone, so
// callers pass in an empty string and take "still empty" to mean no error.
ObjectPtr ReadWith(const Bytes& bytes, const std::string& cls, CodecPath path, std::string* error = nullptr) {
    try {
        return ProtoBufferReaderBuilderCSLS::GetCSLEObject(&Tool(), bytes, static_cast<std::int64_t>(bytes.size()), cls,
                                                           path);
    } catch (const std::exception& e) {
        if (error) {
            *error = Describe(e);
        }
        return nullptr;
    }
}

// Two values of the script world alike member by member (objects by class and members,
// lists and arrays by elements).
::testing::AssertionResult Same(const Value& a, const Value& b, const std::string& at = "") {
    if (a.GetKind() != b.GetKind()) {
        return ::testing::AssertionFailure() << at << ": kinds differ";
    }
    // Settles plain values and none. Two none objects are alike, a none against a set object is
    // not, and == is used for plain values only. Past this block both sides are objects that
    // exist.
    if (!a.IsObject() || a.IsNone() || b.IsNone()) {
        if (a.IsNone() != b.IsNone() || (!a.IsObject() && !(a == b))) {
            return ::testing::AssertionFailure() << at << ": " << a.ToString() << " vs " << b.ToString();
        }
        return ::testing::AssertionSuccess();
    }
    const auto& x = *a.AsObject();
    const auto& y = *b.AsObject();
    // Compares the addresses of the type descriptions. One shared type also makes the static_casts
    // of y below valid, since only x is tested with dynamic_cast.
    if (&x.GetType() != &y.GetType()) {
        return ::testing::AssertionFailure() << at << ": classes differ";
    }
    // Walks n elements through `get` and stops at the first difference. The index is added to the
    // path, so a failure can read ".more[0].after".
    auto items = [&](std::size_t n, auto get) -> ::testing::AssertionResult {
        for (std::size_t i = 0; i < n; ++i) {
            if (auto r = Same(get(x, i), get(y, i), at + "[" + std::to_string(i) + "]"); !r) {
                return r;
            }
        }
        return ::testing::AssertionSuccess();
    };
    if (const auto* list = dynamic_cast<const Corvantis::Script::ListBase*>(&x)) {
        const auto& other = static_cast<const Corvantis::Script::ListBase&>(y);
        // Lengths are compared first, so GetItem on the other list stays within its range.
        if (list->Count() != other.Count()) {
            return ::testing::AssertionFailure() << at << ": list lengths differ";
        }
        return items(list->Count(), [](const auto& o, std::size_t i) {
            return static_cast<const Corvantis::Script::ListBase&>(o).GetItem(i);
        });
    }
    if (const auto* array = dynamic_cast<const Corvantis::Script::ArrayBase*>(&x)) {
        const auto& other = static_cast<const Corvantis::Script::ArrayBase&>(y);
        if (array->Length() != other.Length()) {
            return ::testing::AssertionFailure() << at << ": array lengths differ";
        }
        return items(array->Length(), [](const auto& o, std::size_t i) {
            return static_cast<const Corvantis::Script::ArrayBase&>(o).GetItem(i);
        });
    }
    // Lists and arrays have returned by now; this is an ordinary object, compared field by field.
    // The recursion follows every object member, so the objects given here must not contain
    // cycles.
    for (const auto& field : x.GetType().Fields()) {
        if (auto r = Same(field.GetValue(&x), field.GetValue(&y), at + "." + field.Name); !r) {
            return r;
        }
    }
    return ::testing::AssertionSuccess();
}

// T cannot be deduced from a lambda, so callers name it; the object is filled before anyone else
// holds it.
template <class T>
std::shared_ptr<T> Make(std::function<void(T&)> fill) {
    auto obj = std::make_shared<T>();
    fill(*obj);
    return obj;
}

std::shared_ptr<Leaf> MakeLeaf(std::int32_t id, std::string name) {
    // Capturing by reference is enough here, because Make runs the lambda before it returns.
    return Make<Leaf>([&](Leaf& l) {
        l.id = id;
        l.name = std::move(name);
    });
}

template <class E>
std::shared_ptr<List<E>> ListOf(std::vector<E> items) {
    auto list = std::make_shared<List<E>>();
    list->Items = std::move(items);
    return list;
}

// Builds `levels` nodes numbered from 0, each the only child of the one before. The last one keeps
// its children unset, so Chain(1) is a lone root without a list.
std::shared_ptr<Node> Chain(int levels) {
    auto root = Make<Node>([](Node& n) { n.v = 0; });
    Node* at = root.get();
    for (int i = 1; i < levels; ++i) {
        auto child = Make<Node>([&](Node& n) { n.v = i; });
        at->children = ListOf<std::shared_ptr<Node>>({child});
        // A raw pointer is enough to walk down: each child is owned by its parent's list, and the
        // root is held for the whole loop.
        at = child.get();
    }
    return root;
}

// Holds a function in place of an object, so each test gets a fresh one and cannot change what the
// next test sees. `cls` is the script name used to read the bytes back and must fit the object
// made.
struct Message {
    const char* name;
    const char* cls;
    std::function<ObjectPtr()> make;
};

// Every member kind the codecs know, with edge values, nesting and the shapes the walk
// alone takes.
const std::vector<Message>& Messages() {
    static const std::vector<Message> messages = {
        {"members by position", "T.Sample",
         [] {
             return Make<Sample>([](Sample& s) {
                 s.a = 7;
                 s.b = "ab";
                 s.d = 1.5f;
             });
         }},
        {"nested leaf, negative", "T.Sample",
         [] {
             return Make<Sample>([](Sample& s) {
                 s.a = -1;
                 // The name is one character of three bytes in UTF-8, so a length counted in
                 // characters would be wrong.
                 s.c = MakeLeaf(-300, "\xE4\xB8\xAD");
             });
         }},
        {"an all-default nested object", "T.Sample",
         [] { return Make<Sample>([](Sample& s) { s.c = MakeLeaf(0, ""); }); }},
        {"int list", "T.IntList",
         [] {
             return Make<IntList>([](IntList& l) {
                 // Values of different varint sizes: 1 takes one byte, 300 takes two (AC 02), and
                 // the negative ones ten each after sign extension.
                 l.items = ListOf<std::int32_t>({1, -2, 300, std::numeric_limits<std::int32_t>::min(), 0});
                 l.after = 4;
             });
         }},
        {"empty int list", "T.IntList",
         [] { return Make<IntList>([](IntList& l) { l.items = ListOf<std::int32_t>({}); }); }},
        {"empty objects in and out of a list", "T.WithEmpty",
         [] {
             return Make<WithEmpty>([](WithEmpty& w) {
                 w.single = std::make_shared<Empty>();
                 // The null in the middle has no encoding and is dropped, so two elements come
                 // back. Each of the others is an empty field, the bytes 12 00.
                 w.many =
                     ListOf<std::shared_ptr<Empty>>({std::make_shared<Empty>(), nullptr, std::make_shared<Empty>()});
                 w.after = 1;
             });
         }},
        {"holders in holders", "T.Holder",
         [] {
             return Make<Holder>([](Holder& h) {
                 h.inner = Make<Sample>([](Sample& s) {
                     s.a = 5;
                     // The leaf takes 2 bytes for the id and 1 + 2 + 200 for the name, 205 in all.
                     // A codec that reserves one byte for the length has to make room for the
                     // second.
                     s.c = MakeLeaf(3, std::string(200, 'z'));  // a nested length of two bytes
                 });
                 auto child = Make<Holder>([](Holder& c) { c.after = 9; });
                 child->more = ListOf<std::shared_ptr<Holder>>({Make<Holder>([](Holder& g) { g.after = 10; })});
                 // The second element has no member set by the test, next to a child that itself
                 // holds a list, so lists, nesting and default objects meet in one message.
                 h.more = ListOf<std::shared_ptr<Holder>>({child, Make<Holder>([](Holder&) {})});
                 h.after = 2;
             });
         }},
        {"a long nested text", "T.Sample",
         [] { return Make<Sample>([](Sample& s) { s.c = MakeLeaf(1, std::string(20000, 'q')); }); }},
        {"arrays", "T.Arrays",
         [] {
             return Make<Arrays>([](Arrays& a) {
                 // A new Arrays already has its int array with room for two elements, so that one
                 // is filled in place; the float array has to be made first.
                 a.ints->Items = {5, -6};
                 a.floats = std::make_shared<Array<float>>(1);
                 // Reading makes the float array empty, so this element is out of range. The
                 // message is written by both paths, but reading has to fail on both with one
                 // error.
                 a.floats->Items = {0.5f};
             });
         }},
        {"a tree", "T.Node",
         [] {
             auto root = Chain(5);
             // Gives the root a second child of another depth. The push needs an existing list,
             // which Chain makes for two levels or more.
             root->children->Items.push_back(Chain(2));
             return root;
         }},
        {"every scalar at its limits", "T.AllKinds",
         [] {
             // Integers sit at an end of their range, so a codec that narrows a value or extends
             // the wrong sign gives other bytes or another object than the walk.
             return Make<AllKinds>([](AllKinds& m) {
                 m.b = true;
                 m.c = 0xFFFF;
                 m.sb = -128;
                 m.by = 255;
                 m.s16 = -32768;
                 m.u16 = 65535;
                 m.i32 = std::numeric_limits<std::int32_t>::max();
                 m.u32 = std::numeric_limits<std::uint32_t>::max();
                 m.i64 = std::numeric_limits<std::int64_t>::min();
                 m.u64 = std::numeric_limits<std::uint64_t>::max();
                 m.f = -3.4e38f;
                 m.d = 1e300;
                 m.str = "h\xC3\xA9llo";
                 m.leaf = MakeLeaf(7, "ab");
                 m.nums = ListOf<std::int32_t>({1, -2});
                 // The second leaf has only default values, yet it must keep its place in the
                 // list.
                 m.leaves = ListOf<std::shared_ptr<Leaf>>({MakeLeaf(1, ""), MakeLeaf(0, "")});
                 // The zero byte at the start shows whether the content is handled by its length
                 // and not as text that ends at a zero.
                 m.blob = {0, 1, 255};
             });
         }},
        {"every scalar at zero", "T.AllKinds", [] { return std::make_shared<AllKinds>(); }},
        {"a list of lists (walk only)", "T.ListOfLists",
         [] {
             return Make<ListOfLists>([](ListOfLists& l) {
                 // Both numbers are written as entries of one field, and reading gives two none
                 // elements in place of the inner list.
                 l.lists = ListOf<std::shared_ptr<List<std::int32_t>>>({ListOf<std::int32_t>({1, 2})});
             });
         }},
        {"a class that contains itself (written by both)", "T.SelfRef",
         [] {
             return Make<SelfRef>([](SelfRef& s) {
                 s.v = 1;
                 // The chain ends at the second object, whose next is none, so writing ends too.
                 // Reading is refused for the class as such: object members are made even when the
                 // data lacks them, and here that would go on without end. Node escapes this
                 // because it contains itself only through a list.
                 s.next = Make<SelfRef>([](SelfRef& n) { n.v = 2; });
             });
         }},
        {"a double array (refused)", "T.DoubleArray",
         [] { return Make<DoubleArray>([](DoubleArray& d) { d.values = std::make_shared<Array<double>>(1); }); }},
        {"too deep", "T.Node", [] { return Chain(40); }},
    };
    return messages;
}

}  // namespace

TEST(CodecPaths, BothPathsWriteTheSameBytesAndRebuildTheSameObjects) {
    for (const Message& m : Messages()) {
        SCOPED_TRACE(m.name);
        ObjectPtr obj = m.make();
        Outcome best = WriteWith(obj, CodecPath::Best);
        // The walk is the reference: its outcome decides what follows, and its bytes are the ones
        // read back.
        Outcome walked = WriteWith(obj, CodecPath::Reflective);
        EXPECT_EQ(best, walked);
        // A refused message has no bytes to read; that both paths refuse it with the same error is
        // already checked above.
        if (!walked.error.empty()) {
            continue;
        }
        std::string errors[2];
        ObjectPtr back[2];
        for (int p = 0; p < 2; ++p) {
            // Both readers get the walk's bytes, so a fault in the compiled writer cannot pass
            // over into the comparison of the readers.
            back[p] = ReadWith(walked.bytes, m.cls, kPaths[p], &errors[p]);
        }
        EXPECT_EQ(errors[0], errors[1]);
        // Skipping the comparison hides nothing: if just one read failed, its error text is set
        // and the other is empty, which the line above reports.
        if (back[0] && back[1]) {
            EXPECT_TRUE(Same(Value(back[0]), Value(back[1])));
        }
    }
}

TEST(CodecPaths, TheCompiledCodecTakesEveryClassItCan) {
    // Written by the compiled codec: all but the shapes the walk alone takes.
    const std::set<std::string> walkOnlyForWriting = {"T.ListOfLists", "T.DoubleArray"};
    // SelfRef is in this set only. Its objects can be written as long as the chain ends, but the
    // class cannot be read.
    const std::set<std::string> walkOnlyForReading = {"T.ListOfLists", "T.DoubleArray", "T.SelfRef"};
    for (const Message& m : Messages()) {
        SCOPED_TRACE(m.name);
        ObjectPtr obj = m.make();
        // CodecPath::Compiled does not fall back to the walk; it raises an error when the class
        // has no compiled codec, which makes the choice visible here.
        Outcome compiled = WriteWith(obj, CodecPath::Compiled);
        if (walkOnlyForWriting.count(m.cls)) {
            EXPECT_NE(compiled.error.find("has no compiled codec"), std::string::npos) << compiled.error;
        } else {
            // Whole outcomes are compared, so messages that are refused for their content, and not
            // for their class, must give the walk's error here too.
            EXPECT_EQ(compiled, WriteWith(obj, CodecPath::Reflective));
        }
        std::string error;
        // Empty input is enough, because the question is only whether the class has a compiled
        // reader. Other errors may come up and do not matter.
        ReadWith({}, m.cls, CodecPath::Compiled, &error);
        // Checks both directions: a class in the set must be refused and a class outside it must
        // not, so the set cannot go out of date unnoticed.
        EXPECT_EQ(error.find("has no compiled codec") != std::string::npos, walkOnlyForReading.count(m.cls) != 0)
            << error;
    }
}

TEST(CodecPaths, ReadErrorsAreTheSameOnBothPaths) {
    struct Case {
        const char* name;
        const char* cls;
        Bytes bytes;
    };
    Bytes deep{0x08, 0x01};
    // Wraps the node in field 2 again and again, as one child in one list. The first 63 rounds add
    // two bytes each, from 2 to 128.
    for (int level = 0; level < 70; ++level) {
        Bytes outer{0x12, static_cast<std::uint8_t>(deep.size())};
        // From 128 bytes on the length needs two varint bytes: 128 gives 80 01. Two bytes reach up
        // to 16383, and the 70 rounds end at 149, so no longer form is needed.
        if (deep.size() >= 0x80) {
            outer = {0x12, static_cast<std::uint8_t>(deep.size() | 0x80), static_cast<std::uint8_t>(deep.size() >> 7)};
        }
        outer.insert(outer.end(), deep.begin(), deep.end());
        deep = outer;
    }
    // Some of the bytes worked out: 20 AC 02 is field 4 with 44 + 2 * 128 = 300, too large for a
    // byte. 18 B8 FE ... 01 is field 3 with -200, and 40 FF ... 01 is field 8 with -1 for an
    // unsigned member. 0C is field 1 with wire type 4, the end of a group. 0A gives field 1 a
    // length where T.Five has a number.
    const Case cases[] = {
        {"field 9 of five", "T.Five", {0x48, 0x01}},
        {"nested cut short", "T.Holder", {0x0A, 0x05, 0x08, 0x01}},
        {"element cut short", "T.Holder", {0x12, 0x07, 0x18, 0x01}},
        {"text cut short", "T.Sample", {0x12, 0x09, 'a'}},
        {"float cut short", "T.Sample", {0x25, 0x00, 0x00}},
        {"a text where a number is", "T.Five", {0x0A, 0x01, 0x01}},
        {"a number where a text is", "T.Sample", {0x10, 0x01}},
        {"a boolean of 2", "T.AllKinds", {0x08, 0x02}},
        {"a byte of 300", "T.AllKinds", {0x20, 0xAC, 0x02}},
        {"a signed byte of -200", "T.AllKinds", {0x18, 0xB8, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"an unsigned -1", "T.AllKinds", {0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"a varint cut short", "T.Five", {0x08, 0xFF, 0xFF}},
        {"an end-group header", "T.Five", {0x0C}},
        {"a third element in a two-element array", "T.Arrays", {0x08, 0x01, 0x08, 0x02, 0x08, 0x03}},
        {"an element in an empty array", "T.Arrays", {0x15, 0, 0, 0, 0x3F}},
        {"nesting through lists too deep", "T.Node", deep},
        {"a class that contains itself", "T.SelfRef", {}},
        {"an unknown class", "T.Nobody", {}},
    };
    TestSupport::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string errors[2];
        for (int p = 0; p < 2; ++p) {
            // ReadWith gives null when the reader throws, so this demands a refusal from each path
            // by itself.
            EXPECT_EQ(ReadWith(c.bytes, c.cls, kPaths[p], &errors[p]), nullptr) << PathName(kPaths[p]);
        }
        // Without this, two empty texts would pass as equal below.
        EXPECT_FALSE(errors[0].empty());
        EXPECT_EQ(errors[0], errors[1]);
    }
}

TEST(CodecPaths, ARepeatedObjectFieldReadsIntoOneObject) {
    // Field 1 comes twice: 0A 02 holds a = 5 and 0A 03 holds b = "x"; 18 03 sets `after`, field 3.
    // If the second occurrence made a new object, a would be 0 again, so the 5 below shows that
    // both went into one.
    const Bytes bytes{0x0A, 0x02, 0x08, 0x05, 0x0A, 0x03, 0x12, 0x01, 'x', 0x18, 0x03};
    std::string errors[2];
    ObjectPtr back[2];
    for (int p = 0; p < 2; ++p) {
        back[p] = ReadWith(bytes, "T.Holder", kPaths[p], &errors[p]);
    }
    EXPECT_EQ(errors[0], errors[1]);
    ASSERT_NE(back[0], nullptr) << errors[0];
    EXPECT_TRUE(Same(Value(back[0]), Value(back[1])));
    // The checks on one object are enough, since Same has just shown the other to be alike.
    auto holder = std::static_pointer_cast<Holder>(back[0]);
    EXPECT_EQ(holder->inner->a, 5);
    EXPECT_EQ(holder->inner->b, "x");
    EXPECT_EQ(holder->after, 3);
}

TEST(CodecPaths, AToolWithMemberAccessOfItsOwnGetsTheWalk) {
    // A tool that answers member access its own way (version 0) is never bypassed.
    class OwnAccess final : public Corvantis::CodeTool_SYS {
    public:
        std::uint64_t ClassSetVersion() const override { return 0; }
    };
    OwnAccess tool;
    // Takes over the module that defines T.Sample, so this tool knows the same classes as the
    // shared one and the difference in behaviour comes from its version.
    tool.AddAssembly(*Tool().GetAssType("T.Sample")->DefiningModule());
    auto sample = Make<Sample>([](Sample& s) { s.a = 3; });
    // The constructor itself refuses, with no GetBuffer call needed.
    EXPECT_THROW(ProtoBufferWriterBuilderCSLS(&tool, sample, CodecPath::Compiled), Engine::InvalidOperationError);
    // Without a path given, the builder falls back to the walk. The bytes are a = 3, an empty text
    // (12 00) and a zero float (25 and four zero bytes): default values are written, while c,
    // being none, leaves out field 3.
    EXPECT_EQ(ProtoBufferWriterBuilderCSLS(&tool, sample).GetBuffer(),
              (std::optional<Bytes>(Bytes{0x08, 0x03, 0x12, 0x00, 0x25, 0, 0, 0, 0})));
    Bytes bytes{0x08, 0x03};
    // The 2 is the number of bytes to read, the whole input here.
    EXPECT_THROW(ProtoBufferReaderBuilderCSLS::GetCSLEObject(&tool, bytes, 2, "T.Sample", CodecPath::Compiled),
                 Engine::InvalidOperationError);
    auto back =
        std::static_pointer_cast<Sample>(ProtoBufferReaderBuilderCSLS::GetCSLEObject(&tool, bytes, 2, "T.Sample"));
    EXPECT_EQ(back->a, 3);
}

TEST(CodecPaths, OtherFormatsTakeTheWalk) {
    auto sample = Make<Sample>([](Sample& s) {
        s.a = -3;
        s.b = "z";
    });
    // This setting is shared by the whole program. WriteWith turns standard exceptions into an
    // Outcome, so the line that restores it is reached even when a write is refused, as the first
    // one is.
    PBHelperCSLE::mDataFormat = DataFormat::ZigZag;
    Outcome compiled = WriteWith(sample, CodecPath::Compiled);
    Outcome best = WriteWith(sample, CodecPath::Best);
    Outcome walked = WriteWith(sample, CodecPath::Reflective);
    PBHelperCSLE::mDataFormat = DataFormat::Default;
    // The format is no property of the class: T.Sample has a compiled codec in the default format
    // and is refused here only because of the setting.
    EXPECT_NE(compiled.error.find("has no compiled codec"), std::string::npos);
    EXPECT_EQ(best, walked);

    // A second shared setting, tried after the format is back to default. It too is restored
    // before the results are checked.
    ProtoBufferWriterCSLS::IsWriteDefaultValue = false;
    best = WriteWith(sample, CodecPath::Best);
    walked = WriteWith(sample, CodecPath::Reflective);
    ProtoBufferWriterCSLS::IsWriteDefaultValue = true;
    EXPECT_EQ(best, walked);
    // Only a and b are left: 08 with the ten varint bytes of -3, then 12 01 'z'. The zero float,
    // which the default setting writes, is gone.
    EXPECT_EQ(best.bytes, (Bytes{0x08, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x12, 0x01, 'z'}));
}

namespace {

struct RaceLeaf : ScriptClass<RaceLeaf> {
    std::int32_t id = 0;
};

// Joins a number, a text, a list of numbers and a list of objects, so making its codec also
// involves the one for RaceLeaf.
struct Race : ScriptClass<Race> {
    std::int32_t a = 0;
    std::string b;
    std::shared_ptr<List<std::int32_t>> c;
    std::shared_ptr<List<std::shared_ptr<RaceLeaf>>> d;
};

}  // namespace

TEST(CodecPaths, ThreadsCompileAndUseOneCodecTogether) {
    // Classes of their own, so their codecs are first made while the threads race.
    static Corvantis::Script::Module module("Tests.Race");
    // Static like the module and the flag, so the classes are defined and added once even if the
    // test runs again in the same process.
    static Corvantis::CodeTool_SYS tool;
    static bool defined = [] {
        Corvantis::Script::DefineClass<RaceLeaf>(module, "R", "RaceLeaf").Field("id", &RaceLeaf::id);
        Corvantis::Script::DefineClass<Race>(module, "R", "Race")
            .Field("a", &Race::a)
            .Field("b", &Race::b)
            .Field("c", &Race::c)
            .Field("d", &Race::d);
        tool.AddAssembly(module);
        return true;
    }();
    (void)defined;
    auto race = std::make_shared<Race>();
    race->a = 42;
    race->b = "race";
    race->c = ListOf<std::int32_t>({1, -2, 3});
    auto leaf = std::make_shared<RaceLeaf>();
    leaf->id = 7;
    // The same leaf stands in the list twice. That is no cycle, so it is written twice and reads
    // back as two elements.
    race->d = ListOf<std::shared_ptr<RaceLeaf>>({leaf, leaf});
    // Written by the walk, so the expected bytes do not depend on the codec under test and no
    // compiled codec is asked for before the threads start.
    const Bytes expected = ProtoBufferWriterBuilderCSLS(&tool, race, CodecPath::Reflective).GetBuffer().value();
    // The threads only count faults; the one check after the joins reports them.
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The captured references stay valid because the threads are joined before the test leaves
        // its scope. The threads share `race` but only read it.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                Bytes bytes = ProtoBufferWriterBuilderCSLS(&tool, race).GetBuffer().value_or(Bytes{});
                auto back = std::static_pointer_cast<Race>(ProtoBufferReaderBuilderCSLS::GetCSLEObject(
                    &tool, bytes, static_cast<std::int64_t>(bytes.size()), "R.Race"));
                // The order of the tests matters: a null result ends the condition before its
                // members are used.
                if (bytes != expected || !back || back->a != 42 || back->d->Items.size() != 2) {
                    ++faults;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0);
    // Asking for Compiled would throw if the class had no codec, so this shows that the default
    // path in the threads had one to use and was not just running the walk.
    EXPECT_EQ(ProtoBufferWriterBuilderCSLS(&tool, race, CodecPath::Compiled).GetBuffer().value(), expected);
}
