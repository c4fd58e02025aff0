// The registry itself: values keep their kinds, checked calls and field access, list and
// array boxes, and module definitions.
#include <corvantis/script/Reflect.h>
#include <engine/errors.h>

#include <gtest/gtest.h>

#include "test_classes.h"

using namespace Corvantis::Script;
using ScriptTests::Player;

// The exact C++ type picks the kind, so 1 and 1u give different kinds, as do 1.0f and 1.0.
TEST(Registry, ValuesKeepTheirKinds) {
    const std::pair<Value, Kind> cases[] = {
        {Value(), Kind::None},
        {Value(true), Kind::Boolean},
        {Value(char16_t{'a'}), Kind::Char},
        {Value(std::int8_t{1}), Kind::SByte},
        {Value(std::uint8_t{1}), Kind::Byte},
        {Value(std::int16_t{1}), Kind::Int16},
        {Value(std::uint16_t{1}), Kind::UInt16},
        {Value(1), Kind::Int32},
        {Value(1u), Kind::UInt32},
        {Value(std::int64_t{1}), Kind::Int64},
        {Value(std::uint64_t{1}), Kind::UInt64},
        {Value(1.0f), Kind::Single},
        {Value(1.0), Kind::Double},
        {Value("text"), Kind::String},
        {Value(Bytes{1}), Kind::Bytes},
        {Value(ObjectPtr()), Kind::Object},
    };
    for (const auto& [value, kind] : cases) {
        EXPECT_EQ(value.GetKind(), kind) << KindName(kind);
    }
    // A null object pointer keeps the kind Object yet still counts as none, so the kind alone does
    // not show that there is an object.
    EXPECT_TRUE(Value(ObjectPtr()).IsNone());
    // As does not convert: even widening an Int32 to 64 bits throws, and so does reading a number
    // out of text.
    EXPECT_THROW(Value(1).As<std::int64_t>(), Engine::ArgumentError);
    EXPECT_THROW(Value("1").As<std::int32_t>(), Engine::ArgumentError);
    EXPECT_EQ(Value(1.5).ToString(), "1.5");
    EXPECT_EQ(Value(std::int8_t{-3}).ToString(), "-3");
}

TEST(Registry, CheckedCallsNeverRunWithTheWrongArguments) {
    ScriptTests::TestModule();
    const TypeInfo& type = TypeOf<std::shared_ptr<Player>>();
    const MethodInfo* sum = type.FindMethod("Sum");
    ASSERT_NE(sum, nullptr);
    auto player = std::make_shared<Player>();
    // Covers too few and too many arguments, then the right number with one wrong kind: text, a
    // Double, and none in place of an integer.
    const std::vector<Value> wrong[] = {
        {},
        {Value(1)},
        {Value(1), Value(2), Value(3)},
        {Value(1), Value("2")},
        {Value(1.0), Value(2)},
        {Value(), Value(2)},
    };
    for (const auto& args : wrong) {
        EXPECT_THROW(sum->Call(player.get(), args), Engine::ArgumentError) << DescribeKinds(args);
    }
    const Value args[] = {Value(2), Value(3)};
    EXPECT_EQ(sum->Call(player.get(), args), Value(5));
    // The target is checked as well as the arguments: null and an object of another class are both
    // refused, here with arguments that have just worked.
    EXPECT_THROW(sum->Call(nullptr, args), Engine::ArgumentError);
    auto vec = std::make_shared<ScriptTests::Vec2>();
    EXPECT_THROW(sum->Call(vec.get(), args), Engine::ArgumentError);

    const FieldInfo* hp = type.FindField("hp");
    // Field access applies the same target check, for reading and for writing.
    EXPECT_THROW(hp->GetValue(vec.get()), Engine::ArgumentError);
    EXPECT_THROW(hp->SetValue(nullptr, Value(1)), Engine::ArgumentError);
}

TEST(Registry, ListAndArrayBoxes) {
    const TypeInfo& listType = TypeOf<std::shared_ptr<List<std::int32_t>>>();
    EXPECT_EQ(listType.FullName(), "System.Collections.Generic.List`1[System.Int32]");
    EXPECT_EQ(listType.ElementType(), &TypeOf<std::int32_t>());
    ObjectPtr list = listType.CreateInstance({});
    const Value one[] = {Value(7)};
    listType.FindMethod("Add")->Call(list.get(), one);
    const Value text[] = {Value("x")};
    // The refused text must leave the list untouched, which is why Count is still 1 below.
    EXPECT_THROW(listType.FindMethod("Add")->Call(list.get(), text), Engine::ArgumentError);
    auto& box = static_cast<ListBase&>(*list);
    EXPECT_EQ(box.Count(), 1u);
    EXPECT_EQ(box.GetItem(0), Value(7));
    EXPECT_THROW(box.GetItem(1), Engine::ArgumentOutOfRangeError);

    const TypeInfo& arrayType = TypeOf<std::shared_ptr<Array<float>>>();
    EXPECT_EQ(arrayType.FullName(), "System.Single[]");
    // For an array type the single constructor argument is the length, so 3 gives the valid
    // indexes 0 to 2.
    const Value three[] = {Value(3)};
    ObjectPtr array = arrayType.CreateInstance(three);
    auto& fixed = static_cast<ArrayBase&>(*array);
    EXPECT_EQ(fixed.Length(), 3u);
    fixed.SetItem(2, Value(1.5f));
    EXPECT_EQ(fixed.GetItem(2), Value(1.5f));
    EXPECT_THROW(fixed.SetItem(3, Value(1.5f)), Engine::ArgumentOutOfRangeError);
    // Index 0 is in range, so the error comes from the kind: 1.5 is a Double and the elements are
    // Single, with no narrowing.
    EXPECT_THROW(fixed.SetItem(0, Value(1.5)), Engine::ArgumentError);
    const Value negative[] = {Value(-1)};
    // A negative length has its own error type, distinct from the one for a wrong argument kind.
    EXPECT_THROW(arrayType.CreateInstance(negative), Engine::OverflowError);
}

TEST(Registry, ModulesDefineEachClassOnceAndMethodsByUniqueName) {
    Module module("Tests.Duplicates");
    module.DefineClass("Dup", "A");
    EXPECT_THROW(module.DefineClass("Dup", "A"), Engine::InvalidOperationError);
    TypeInfo& b = module.DefineClass("Dup", "B");
    MethodInfo m;
    m.Name = "Run";
    // A stub body is enough, since this method is added but never called.
    m.Invoke = [](Object*, std::span<const Value>) { return Value(); };
    b.AddMethod(m);
    // The name is already taken in this class, so adding the same method again throws instead of
    // replacing the first or making an overload.
    EXPECT_THROW(b.AddMethod(m), Engine::InvalidOperationError);
    // The refused second "Dup.A" left nothing behind: only A and B are counted, and Types lists
    // them in the order of definition.
    EXPECT_EQ(module.Count(), 2u);
    EXPECT_EQ(module.Types()[1]->FullName(), "Dup.B");
}
