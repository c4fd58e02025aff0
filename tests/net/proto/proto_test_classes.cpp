/*
 * Describes the test classes to the script reflection layer and hands them to one code tool that
 * all callers share. The first call of Tool() asks Classes() for its module, which is filled
 * before it is returned, so the tool never receives a half-defined module. Both objects are
 * function statics: they are built once, on first use, and the references stay valid until the
 * program exits. Fields are registered in the order the structs declare them, and the wire tests
 * number them by that order.
 */
#include "proto_test_classes.h"

namespace ProtoTests {

using Corvantis::Script::DefineClass;
using Corvantis::Script::Module;

namespace {

Module& Classes() {
    static Module module("Tests.Proto");
    static bool defined = [] {
        DefineClass<Leaf>(module, "T", "Leaf").Field("id", &Leaf::id).Field("name", &Leaf::name);
        // The place in this chain is the field number: d comes fourth, so its tag byte is 4 << 3 |
        // 5 = 0x25, even when c is none and writes nothing.
        DefineClass<Sample>(module, "T", "Sample")
            .Field("a", &Sample::a)
            .Field("b", &Sample::b)
            .Field("c", &Sample::c)
            .Field("d", &Sample::d);
        DefineClass<IntList>(module, "T", "IntList").Field("items", &IntList::items).Field("after", &IntList::after);
        DefineClass<Holder>(module, "T", "Holder")
            .Field("inner", &Holder::inner)
            .Field("more", &Holder::more)
            .Field("after", &Holder::after);
        DefineClass<Empty>(module, "T", "Empty").Field("leaf", &Empty::leaf);
        DefineClass<WithEmpty>(module, "T", "WithEmpty")
            .Field("single", &WithEmpty::single)
            .Field("many", &WithEmpty::many)
            .Field("after", &WithEmpty::after);
        DefineClass<Five>(module, "T", "Five")
            .Field("a", &Five::a)
            .Field("b", &Five::b)
            .Field("c", &Five::c)
            .Field("d", &Five::d)
            .Field("e", &Five::e);
        DefineClass<Arrays>(module, "T", "Arrays").Field("ints", &Arrays::ints).Field("floats", &Arrays::floats);
        DefineClass<DoubleArray>(module, "T", "DoubleArray").Field("values", &DoubleArray::values);
        DefineClass<ListOfLists>(module, "T", "ListOfLists").Field("lists", &ListOfLists::lists);
        DefineClass<SelfRef>(module, "T", "SelfRef").Field("v", &SelfRef::v).Field("next", &SelfRef::next);
        DefineClass<Node>(module, "T", "Node").Field("v", &Node::v).Field("children", &Node::children);
        // These seventeen fields must stay in step with numbers 1 to 17 of the AllKinds schema in
        // protoc_compat_test.cpp; moving one here changes its tag and breaks the byte comparison.
        DefineClass<AllKinds>(module, "T", "AllKinds")
            .Field("b", &AllKinds::b)
            .Field("c", &AllKinds::c)
            .Field("sb", &AllKinds::sb)
            .Field("by", &AllKinds::by)
            .Field("s16", &AllKinds::s16)
            .Field("u16", &AllKinds::u16)
            .Field("i32", &AllKinds::i32)
            .Field("u32", &AllKinds::u32)
            .Field("i64", &AllKinds::i64)
            .Field("u64", &AllKinds::u64)
            .Field("f", &AllKinds::f)
            .Field("d", &AllKinds::d)
            .Field("str", &AllKinds::str)
            .Field("leaf", &AllKinds::leaf)
            .Field("nums", &AllKinds::nums)
            .Field("leaves", &AllKinds::leaves)
            .Field("blob", &AllKinds::blob);
        return true;
    }();
    (void)defined;
    return module;
}

}  // namespace

Corvantis::CodeTool_SYS& Tool() {
    static Corvantis::CodeTool_SYS tool;
    // The comma operator drops the result of AddAssembly and gives the static a value, so the
    // module is added once however often Tool() is called.
    static bool added = (tool.AddAssembly(Classes()), true);
    (void)added;
    return tool;
}

}  // namespace ProtoTests
