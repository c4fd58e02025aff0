#pragma once
// Script classes for the serializer tests, registered with one code tool.

#include <corvantis/script/CodeTool.h>
#include <corvantis/script/Reflect.h>

namespace ProtoTests {

using Corvantis::Script::Array;
using Corvantis::Script::Bytes;
using Corvantis::Script::List;
using Corvantis::Script::ScriptClass;

struct Leaf : ScriptClass<Leaf> {
    std::int32_t id = 0;
    std::string name;
};

// Members (int32 7, text "ab", none, float 1.5) write 08 07 12 02 61 62 25 00 00 C0 3F.
struct Sample : ScriptClass<Sample> {
    std::int32_t a = 0;
    std::string b;
    std::shared_ptr<Leaf> c;
    float d = 0;
};

struct IntList : ScriptClass<IntList> {
    std::shared_ptr<List<std::int32_t>> items;
    std::int32_t after = 0;
};

struct Holder : ScriptClass<Holder> {
    std::shared_ptr<Sample> inner;  // all-none when its own c is none and... see tests
    std::shared_ptr<List<std::shared_ptr<Holder>>> more;
    std::int32_t after = 0;
};

// Only nullable members: writes nothing while they are none.
struct Empty : ScriptClass<Empty> {
    std::shared_ptr<Leaf> leaf;
};

struct WithEmpty : ScriptClass<WithEmpty> {
    std::shared_ptr<Empty> single;
    std::shared_ptr<List<std::shared_ptr<Empty>>> many;
    std::int32_t after = 0;
};

struct Five : ScriptClass<Five> {
    std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
};

struct Arrays : ScriptClass<Arrays> {
    Arrays() : ints(std::make_shared<Array<std::int32_t>>(2)) {}
    std::shared_ptr<Array<std::int32_t>> ints;
    std::shared_ptr<Array<float>> floats;
};

struct DoubleArray : ScriptClass<DoubleArray> {
    std::shared_ptr<Array<double>> values;
};

struct ListOfLists : ScriptClass<ListOfLists> {
    std::shared_ptr<List<std::shared_ptr<List<std::int32_t>>>> lists;
};

// Contains itself directly.
struct SelfRef : ScriptClass<SelfRef> {
    std::int32_t v = 0;
    std::shared_ptr<SelfRef> next;
};

// Contains itself through a list: allowed, the list is read on demand.
struct Node : ScriptClass<Node> {
    std::int32_t v = 0;
    std::shared_ptr<List<std::shared_ptr<Node>>> children;
};

struct AllKinds : ScriptClass<AllKinds> {
    bool b = false;
    char16_t c = 0;
    std::int8_t sb = 0;
    std::uint8_t by = 0;
    std::int16_t s16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    std::string str;
    std::shared_ptr<Leaf> leaf;
    std::shared_ptr<List<std::int32_t>> nums;
    std::shared_ptr<List<std::shared_ptr<Leaf>>> leaves;
    Bytes blob;
};

// The code tool with every class above (namespace "T").
Corvantis::CodeTool_SYS& Tool();

}  // namespace ProtoTests
