#pragma once
// How C++ classes become script classes. A script class derives from ScriptClass<Self>
// and is described once, by the module that carries it:
//
//   CORVANTIS_SCRIPT_MODULE("Demo.Scripts", module) {
//       Corvantis::Script::DefineClass<Player>(module, "Demo", "Player")
//           .Field("hp", &Player::hp)                 // fields in serializer order
//           .Field("items", &Player::items)           // std::shared_ptr<List<int32_t>>
//           .Method("Heal", &Player::Heal)            // names are unique per class
//           .Constructor<std::int32_t>();             // the default one is added itself
//   }
//
// Field and parameter types: bool, char16_t, the fixed-width integers, float, double,
// std::string, Bytes, Value (any value), std::shared_ptr<C> of a script class C,
// std::shared_ptr<List<E>> and std::shared_ptr<Array<E>>.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <corvantis/script/Module.h>
#include <corvantis/script/Object.h>
#include <corvantis/script/TypeInfo.h>
#include <corvantis/script/Value.h>
#include <engine/errors.h>

namespace Corvantis::Script {

// Declared early because the box traits and the type look-ups below name both templates before
// their definitions.
template <class E>
class List;
template <class E>
class Array;

// The registry type of a script class, set when its module defines it.
template <class C>
struct ClassSlot {
    // Null until DefineClass<C> runs, which is how ClassOf detects use before definition.
    static inline const TypeInfo* type = nullptr;
};

// If A has a std::shared_ptr<B> field, B must already be defined when Field is called on A's
// builder, or this throws. For two classes that refer to each other, call DefineClass for both
// first and add the fields through the two builders afterwards.
template <class C>
const TypeInfo& ClassOf() {
    if (!ClassSlot<C>::type) {
        throw Engine::InvalidOperationError("a script class was used before its module defined it");
    }
    return *ClassSlot<C>::type;
}

// The base of script classes.
template <class Self>
class ScriptClass : public Object {
public:
    // The slot is read on each call, so an instance of an undefined class can be constructed but
    // throws when asked for its type.
    const TypeInfo& GetType() const override { return ClassOf<Self>(); }
};

namespace detail {
// The primary template has no member named type, so users must test value in an if constexpr
// before naming it.
template <class T>
struct Pointee {
    static constexpr bool value = false;
};
template <class U>
struct Pointee<std::shared_ptr<U>> {
    static constexpr bool value = true;
    using type = U;
};
// Matches the box itself, not the shared_ptr to it; TypeOf strips the pointer first.
template <class T>
struct IsListBox : std::false_type {};
template <class E>
struct IsListBox<List<E>> : std::true_type {
    using element = E;
};
template <class T>
struct IsArrayBox : std::false_type {};
template <class E>
struct IsArrayBox<Array<E>> : std::true_type {
    using element = E;
};
// The typed accessors of FieldAccess.
template <class T, class M>
void* MemberAddress(Object* owner, const FieldAccess& access) {
    M T::*member;
    // ClassBuilder::Field takes this function's address, so the check also covers its own copy
    // into Target.
    static_assert(sizeof member <= sizeof access.Target);
    // Target holds the raw bytes of the member pointer, so T and M must be the ones Field stored
    // it with.
    std::memcpy(&member, access.Target, sizeof member);
    // The cast is unchecked: owner must be a non-null object that really is a T.
    return &(static_cast<T*>(owner)->*member);
}
template <class M>
void* StaticAddress(Object*, const FieldAccess& access) {
    // Here Target holds the address of the variable itself, and the owner is ignored.
    M* variable;
    std::memcpy(&variable, access.Target, sizeof variable);
    return variable;
}
// Returns a borrowed pointer without touching the reference count; it lasts only while something
// still holds the object, and is null for an empty member.
template <class U>
Object* HeldObject(const void* member) {
    return static_cast<const std::shared_ptr<U>*>(member)->get();
}
// Takes over the reference with no type check, so the caller must already know that the object is
// a U.
template <class U>
void StoreObject(void* member, ObjectPtr object) {
    *static_cast<std::shared_ptr<U>*>(member) = std::static_pointer_cast<U>(std::move(object));
}
template <class M>
void SetReferenceAccess(FieldAccess& access) {
    // Scalar and Value members leave RefGet and RefSet as they were, since they hold no shared_ptr
    // to expose.
    if constexpr (Pointee<M>::value) {
        access.RefGet = &HeldObject<typename Pointee<M>::type>;
        access.RefSet = &StoreObject<typename Pointee<M>::type>;
    }
}

// The match is exact: an enum, or an integer type that is not one of these aliases, is not a
// scalar here and stops at the static_assert in TypeOf.
template <class T>
constexpr bool IsScalar =
    std::is_same_v<T, bool> || std::is_same_v<T, char16_t> || std::is_same_v<T, std::int8_t> ||
    std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint16_t> ||
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int64_t> ||
    std::is_same_v<T, std::uint64_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>;
}  // namespace detail

// Declared ahead because the look-ups recurse: a list of lists of std::int32_t resolves the
// integer first, then the inner list, then the outer one.
template <class T>
const TypeInfo& TypeOf();

template <class E>
const TypeInfo& ListTypeOf() {
    // Initialised once, even with several threads calling. If TypeOf<E> throws because the class
    // is not defined yet, the static stays uninitialised and the next call tries again.
    static const TypeInfo& type = TypeInfo::ListOf(TypeOf<E>(), [] { return std::make_shared<List<E>>(); });
    return type;
}

template <class E>
const TypeInfo& ArrayTypeOf() {
    // Unlike the list factory, this one takes the length, because an array box cannot grow after
    // creation.
    static const TypeInfo& type =
        TypeInfo::ArrayOf(TypeOf<E>(), [](std::size_t length) { return std::make_shared<Array<E>>(length); });
    return type;
}

template <class T>
const TypeInfo& TypeOf() {
    if constexpr (detail::IsScalar<T>) {
        return TypeInfo::ScalarType(Value::KindOf<T>());
    } else if constexpr (std::is_same_v<T, Value>) {
        return TypeInfo::AnyType();
    } else if constexpr (detail::Pointee<T>::value) {
        using U = typename detail::Pointee<T>::type;
        // Boxes must be recognised before the class branch: they also derive from Object, but they
        // have no ClassSlot entry set by DefineClass.
        if constexpr (detail::IsListBox<U>::value) {
            return ListTypeOf<typename detail::IsListBox<U>::element>();
        } else if constexpr (detail::IsArrayBox<U>::value) {
            return ArrayTypeOf<typename detail::IsArrayBox<U>::element>();
        } else {
            static_assert(std::is_base_of_v<Object, U>, "a reference field must hold a script object");
            return ClassOf<U>();
        }
    } else {
        // The condition depends on T, so it fails only when this branch is instantiated, not
        // whenever the template is parsed.
        static_assert(sizeof(T) == 0, "this type cannot be a script field, parameter or result");
    }
}

template <class T>
Value ToValue(const T& value) {
    if constexpr (detail::Pointee<T>::value) {
        // The Value shares ownership with the source pointer, so changes made through either one
        // reach the same object.
        return Value(ObjectPtr(value));
    } else {
        return Value(value);
    }
}

// The value as T; another kind, or an object of another class, raises Engine::ArgumentError.
template <class T>
T FromValue(const Value& value) {
    if constexpr (std::is_same_v<T, Value>) {
        return value;
    } else if constexpr (detail::Pointee<T>::value) {
        // None becomes a null pointer, so a script method or constructor that takes a reference
        // must be ready for null.
        if (value.IsNone()) {
            return nullptr;
        }
        const ObjectPtr& object = value.AsObject();
        const TypeInfo& wanted = TypeOf<T>();
        if (!wanted.IsInstance(object.get())) {
            throw Engine::ArgumentError("an object of type " + object->GetType().FullName() +
                                        " cannot be converted to type " + wanted.FullName());
        }
        // The IsInstance test above is what makes this unchecked cast valid.
        return std::static_pointer_cast<typename detail::Pointee<T>::type>(object);
    } else {
        return value.As<T>();
    }
}

template <class E>
class List final : public ListBase {
public:
    std::vector<E> Items;

    const TypeInfo& GetType() const override { return ListTypeOf<E>(); }
    std::size_t Count() const override { return Items.size(); }
    Value GetItem(std::size_t index) const override {
        // Indexes run from 0 to Count() - 1: with three items, 2 is the last valid one and 3
        // throws.
        if (index >= Items.size()) {
            throw Engine::ArgumentOutOfRangeError("Index was out of range. index = " + std::to_string(index));
        }
        return ToValue(Items[index]);
    }
    // The conversion runs before push_back, so a value of the wrong kind throws and leaves the
    // list unchanged.
    void Add(const Value& value) override { Items.push_back(FromValue<E>(value)); }
    void Clear() override { Items.clear(); }
    Object* ObjectAt(std::size_t index) const override {
        if constexpr (detail::Pointee<E>::value) {
            // No range check here, unlike GetItem: the caller must keep index below Count(). The
            // pointer is borrowed from the list.
            return Items[index].get();
        } else {
            return ListBase::ObjectAt(index);
        }
    }
    void AddObject(ObjectPtr object) override {
        if constexpr (detail::Pointee<E>::value) {
            if (Items.capacity() == 0) {
                Items.reserve(4);  // lists filled one by one (a read) grow once for short lists
            }
            // The cast is unchecked, so the caller must have confirmed the element type; Add is
            // the checked way in.
            Items.push_back(std::static_pointer_cast<typename detail::Pointee<E>::type>(std::move(object)));
        } else {
            ListBase::AddObject(std::move(object));
        }
    }
};

template <class E>
class Array final : public ArrayBase {
public:
    // Elements are value-initialised: a length of 3 gives three zeros for std::int32_t, or three
    // null pointers for references.
    explicit Array(std::size_t length = 0) : Items(length) {}
    std::vector<E> Items;  // never resized by the registry

    const TypeInfo& GetType() const override { return ArrayTypeOf<E>(); }
    std::size_t Length() const override { return Items.size(); }
    Value GetItem(std::size_t index) const override {
        CheckIndex(index);
        return ToValue(Items[index]);
    }
    void SetItem(std::size_t index, const Value& value) override {
        // The index is tested first, so a call with both a bad index and a bad value reports the
        // index. A failed conversion leaves the element as it was.
        CheckIndex(index);
        Items[index] = FromValue<E>(value);
    }

private:
    void CheckIndex(std::size_t index) const {
        // The index is unsigned, so a negative number converted to it becomes huge and fails this
        // same test.
        if (index >= Items.size()) {
            throw Engine::ArgumentOutOfRangeError("Index was outside the bounds of the array. index = " +
                                                  std::to_string(index) + " length = " + std::to_string(Items.size()));
        }
    }
};

namespace detail {
// Hands the callable one index per parameter, which it uses to pick and convert the matching
// argument. For two parameters it runs call(0, 1), which becomes fn(FromValue(args[0]),
// FromValue(args[1])) with each parameter's own type.
template <class R, class F, std::size_t... I>
Value InvokeWith(F&& call, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        call(I...);
        // A void method still has to answer the caller, so it gives an empty Value.
        return Value();
    } else {
        // Decaying R means that a method returning a reference has its result copied into the
        // Value.
        return ToValue<std::decay_t<R>>(call(I...));
    }
}
}  // namespace detail

template <class T>
class ClassBuilder {
    static_assert(std::is_base_of_v<Object, T>, "a script class derives from ScriptClass<Self>");

public:
    explicit ClassBuilder(TypeInfo& type) : mType(type) {}

    template <class M>
    ClassBuilder& Field(std::string name, M T::*member) {
        FieldInfo field;
        field.Name = std::move(name);
        field.FieldType = &TypeOf<M>();
        // The member pointer is captured by value, so the accessor does not depend on the builder.
        // The object passed in must be a T, as the cast is not checked.
        field.Get = [member](const Object* o) { return ToValue<M>(static_cast<const T*>(o)->*member); };
        field.Set = [member](Object* o, const Value& v) { static_cast<T*>(o)->*member = FromValue<M>(v); };
        // A second route to the same member, giving its raw address without boxing a Value; it
        // must always describe the same member as Get and Set.
        field.Access.Address = &detail::MemberAddress<T, M>;
        std::memcpy(field.Access.Target, &member, sizeof member);
        detail::SetReferenceAccess<M>(field.Access);
        mType.AddField(std::move(field));
        return *this;
    }

    template <class M>
    ClassBuilder& StaticField(std::string name, M* variable) {
        // The instance argument is ignored by all accessors of a static field, and the variable
        // must outlive the registry entry.
        FieldInfo field;
        field.Name = std::move(name);
        field.FieldType = &TypeOf<M>();
        field.IsStatic = true;
        field.Get = [variable](const Object*) { return ToValue<M>(*variable); };
        field.Set = [variable](Object*, const Value& v) { *variable = FromValue<M>(v); };
        field.Access.Address = &detail::StaticAddress<M>;
        // Copies the pointer, not the variable's contents; StaticAddress<M> reads it back.
        std::memcpy(field.Access.Target, &variable, sizeof variable);
        detail::SetReferenceAccess<M>(field.Access);
        mType.AddField(std::move(field));
        return *this;
    }

    template <class R, class... A>
    ClassBuilder& Method(std::string name, R (T::*fn)(A...)) {
        // The wrapper does not check the argument count, so args must hold at least one entry per
        // parameter. Each converted argument is a temporary that lives until the call ends: a
        // const std::string& parameter works, a non-const reference does not compile.
        return AddMethod<R, A...>(std::move(name), false, [fn](Object* self, std::span<const Value> args) {
            return detail::InvokeWith<R>(
                [&](auto... i) -> decltype(auto) {
                    return (static_cast<T*>(self)->*fn)(FromValue<std::decay_t<A>>(args[i])...);
                },
                std::index_sequence_for<A...>{});
        });
    }
    // A pointer to a const member function is a different type, so const methods need this
    // overload.
    template <class R, class... A>
    ClassBuilder& Method(std::string name, R (T::*fn)(A...) const) {
        return AddMethod<R, A...>(std::move(name), false, [fn](Object* self, std::span<const Value> args) {
            return detail::InvokeWith<R>(
                [&](auto... i) -> decltype(auto) {
                    return (static_cast<const T*>(self)->*fn)(FromValue<std::decay_t<A>>(args[i])...);
                },
                std::index_sequence_for<A...>{});
        });
    }
    template <class R, class... A>
    ClassBuilder& StaticMethod(std::string name, R (*fn)(A...)) {
        // The object argument is dropped, so static methods can be invoked with a null instance.
        return AddMethod<R, A...>(std::move(name), true, [fn](Object*, std::span<const Value> args) {
            return detail::InvokeWith<R>(
                [&](auto... i) -> decltype(auto) { return fn(FromValue<std::decay_t<A>>(args[i])...); },
                std::index_sequence_for<A...>{});
        });
    }

    template <class... A>
    ClassBuilder& Constructor() {
        ConstructorInfo ctor;
        ctor.Parameters = {&TypeOf<std::decay_t<A>>()...};
        // Creating through make_shared gives each object the shared ownership that Object's
        // enable_shared_from_this relies on.
        ctor.Create = [](std::span<const Value> args) -> ObjectPtr {
            // The index sequence exists only to deduce I: Constructor<std::int32_t, std::string>()
            // reads args[0] as the integer and args[1] as the string.
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                return std::make_shared<T>(FromValue<std::decay_t<A>>(args[I])...);
            }
            (std::index_sequence_for<A...>{});
        };
        mType.AddConstructor(std::move(ctor));
        return *this;
    }

    TypeInfo& Type() { return mType; }

private:
    template <class R, class... A, class F>
    ClassBuilder& AddMethod(std::string name, bool isStatic, F invoke) {
        MethodInfo method;
        method.Name = std::move(name);
        method.Parameters = {&TypeOf<std::decay_t<A>>()...};
        // For void, ReturnType is not set; the callback signature check reads a null ReturnType as
        // "returns nothing".
        if constexpr (!std::is_void_v<R>) {
            method.ReturnType = &TypeOf<std::decay_t<R>>();
        }
        method.IsStatic = isStatic;
        method.Invoke = std::move(invoke);
        mType.AddMethod(std::move(method));
        return *this;
    }

    // Not owned: the module keeps the TypeInfo, so the builder can be discarded once the class is
    // described.
    TypeInfo& mType;
};

// Defines class T in the module under namespace and name; a default-constructible class
// gets its parameterless constructor.
template <class T>
ClassBuilder<T> DefineClass(Module& module, const std::string& nameSpace, const std::string& name) {
    // Throws for a name already defined in this module, before the slot is touched.
    TypeInfo& type = module.DefineClass(nameSpace, name);
    // Set before the builder is returned, so that a class can have fields of its own type, such as
    // a std::shared_ptr<Player> inside Player.
    ClassSlot<T>::type = &type;
    ClassBuilder<T> builder(type);
    // Calling Constructor<>() again on the builder of such a class would add a second
    // parameterless entry.
    if constexpr (std::is_default_constructible_v<T>) {
        builder.template Constructor<>();
    }
    return builder;
}

// The interface version between a program and the code modules it loads: a module built
// against another layout of these types is refused before it registers anything.
inline constexpr std::uint32_t kScriptAbi =
    (std::uint32_t{1} << 24) | (static_cast<std::uint32_t>(sizeof(Value)) << 12) |
    (static_cast<std::uint32_t>(sizeof(std::string)) << 4) | static_cast<std::uint32_t>(sizeof(FieldInfo) & 0xF);

// The one entry point of a code module: 0 after registering its classes, or the
// module's own kScriptAbi when the program's differs.
inline constexpr const char* kModuleEntryName = "corvantis_script_module_entry";
using ModuleEntry = std::int32_t (*)(std::uint32_t hostAbi, Module* module);

}  // namespace Corvantis::Script

// Use it once per shared object, since the entry point has a fixed unmangled name that must equal
// kModuleEntryName. The version is compared before the module is touched, and a null module gets
// the same refusal; kScriptAbi has bit 24 set, so a refusal cannot be mistaken for 0. The macro
// ends in an open function header, and the braces written after it become the registration body.
#define CORVANTIS_SCRIPT_MODULE(NAME, MODULE)                                                     \
    static void CorvantisScriptRegister(::Corvantis::Script::Module& MODULE);                     \
    extern "C" __attribute__((visibility("default"))) std::int32_t corvantis_script_module_entry( \
        std::uint32_t hostAbi, ::Corvantis::Script::Module* module) {                             \
        if (hostAbi != ::Corvantis::Script::kScriptAbi || module == nullptr) {                    \
            return static_cast<std::int32_t>(::Corvantis::Script::kScriptAbi);                    \
        }                                                                                         \
        module->SetFullName(NAME);                                                                \
        CorvantisScriptRegister(*module);                                                         \
        return 0;                                                                                 \
    }                                                                                             \
    static void CorvantisScriptRegister(::Corvantis::Script::Module& MODULE)

// Operands of ## are not macro-expanded, so using this directly with __LINE__ would paste the word
// __LINE__ itself.
#define CORVANTIS_SCRIPT_CONCAT_(a, b) a##b
#define CORVANTIS_SCRIPT_CONCAT(a, b) CORVANTIS_SCRIPT_CONCAT_(a, b)
// Classes of the program itself (mode 3): registered into the main module when the
// script manager loads it.
#define CORVANTIS_MAIN_MODULE_CLASSES(MODULE)                                                                         \
    static void CORVANTIS_SCRIPT_CONCAT(CorvantisMainClasses, __LINE__)(::Corvantis::Script::Module&);                \
    static const bool CORVANTIS_SCRIPT_CONCAT(sCorvantisMainClasses, __LINE__) =                                      \
        (::Corvantis::Script::AddMainModuleRegistrar(CORVANTIS_SCRIPT_CONCAT(CorvantisMainClasses, __LINE__)), true); \
    static void CORVANTIS_SCRIPT_CONCAT(CorvantisMainClasses, __LINE__)(::Corvantis::Script::Module & MODULE)
