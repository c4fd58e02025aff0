#pragma once
// TypeInfo: the registry's description of one type of the script world. Scalars and
// texts are built-in; script classes are defined by the module that carries them and
// list their fields in registration order (the order the serializer numbers them by),
// their constructors by argument kinds and their methods by unique name. Lists and arrays
// are described once per element type.
//
// Every TypeInfo lives until the process ends: modules are never unloaded, so the
// pointers handed out stay valid.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <corvantis/script/Value.h>

namespace Corvantis::Script {

class Module;

enum class TypeCategory : std::uint8_t {
    Scalar,  // a kind of Value other than Object (numbers, text, bytes)
    Any,     // a parameter that takes any value
    Class,   // a script class
    List,    // a growable list box (name carries "List")
    Array,   // a fixed-length array box (name ends in "[]")
};

// Typed access to a member without boxing, for code that walks many members in a row
// (the serializer's compiled codecs). Filled by ClassBuilder; empty for fields added by
// hand.
struct FieldAccess {
    // The member's address in `owner`, an object of the declaring class (a static's own
    // address, whatever the owner).
    void* (*Address)(Object* owner, const FieldAccess& access) = nullptr;
    // Members that hold a reference (classes, lists, arrays): the object held, or nullptr;
    // and the store of an object already known to be of the member's type.
    Object* (*RefGet)(const void* member) = nullptr;
    void (*RefSet)(void* member, ObjectPtr object) = nullptr;
    // The member pointer (or the static's address) Address reads.
    alignas(std::max_align_t) unsigned char Target[16] = {};
};

struct FieldInfo {
    std::string Name;
    const TypeInfo* FieldType = nullptr;
    const TypeInfo* DeclaringType = nullptr;
    bool IsStatic = false;
    // The accessors expect an object of DeclaringType (checked by GetValue / SetValue).
    std::function<Value(const Object*)> Get;
    std::function<void(Object*, const Value&)> Set;
    FieldAccess Access;

    // Checked access: a target of another class, or a value of the wrong kind, raises
    // Engine::ArgumentError.
    Value GetValue(const Object* target) const;
    void SetValue(Object* target, const Value& value) const;
};

struct MethodInfo {
    std::string Name;
    std::vector<const TypeInfo*> Parameters;
    const TypeInfo* ReturnType = nullptr;  // nullptr: returns nothing
    const TypeInfo* DeclaringType = nullptr;
    bool IsStatic = false;
    std::function<Value(Object*, std::span<const Value>)> Invoke;

    // Checked call: the wrong number or kinds of arguments, or a target of another class,
    // raise Engine::ArgumentError before the method runs.
    Value Call(Object* self, std::span<const Value> args) const;
};

struct ConstructorInfo {
    std::vector<const TypeInfo*> Parameters;
    std::function<ObjectPtr(std::span<const Value>)> Create;
};

class TypeInfo {
public:
    TypeInfo(std::string nameSpace, std::string name, TypeCategory category, Kind valueKind,
             const TypeInfo* element = nullptr);
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    const std::string& FullName() const { return mFullName; }
    const std::string& Name() const { return mName; }
    const std::string& Namespace() const { return mNamespace; }
    TypeCategory Category() const { return mCategory; }
    // The Value kind instances of this type are carried as (Object for classes, lists and
    // arrays; None for Any).
    Kind ValueKind() const { return mValueKind; }
    bool IsArray() const { return mCategory == TypeCategory::Array; }
    bool IsGeneric() const { return mCategory == TypeCategory::List; }
    // Lists and arrays: the element type; nullptr otherwise.
    const TypeInfo* ElementType() const { return mElement; }
    std::vector<const TypeInfo*> GenericArguments() const;
    Module* DefiningModule() const { return mModule; }

    const std::vector<FieldInfo>& Fields() const { return mFields; }
    const FieldInfo* FindField(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;
    const std::vector<MethodInfo>& Methods() const { return mMethods; }
    const std::vector<ConstructorInfo>& Constructors() const { return mConstructors; }

    // Whether a value may be stored in a field or passed as a parameter of this type:
    // the same kind, and for objects none or an instance of exactly this type.
    bool Accepts(const Value& value) const;
    bool IsInstance(const Object* object) const;
    // A new instance through the constructor whose parameters accept args; none fits:
    // Engine::ArgumentError naming the class and the argument kinds.
    ObjectPtr CreateInstance(std::span<const Value> args) const;

    // Registration (by the module that defines the class, before it is published).
    void AddField(FieldInfo field);
    void AddMethod(MethodInfo method);  // a second method of the same name is refused
    void AddConstructor(ConstructorInfo constructor);
    void SetModule(Module* module) { mModule = module; }

    // A slot the serializer keeps its compiled form of the class in, opaque here: set once,
    // read without a lock. False when another form was set first.
    const void* SerializerCodec() const { return mSerializerCodec.load(std::memory_order_acquire); }
    bool SetSerializerCodec(const void* codec) const {
        const void* none = nullptr;
        return mSerializerCodec.compare_exchange_strong(none, codec, std::memory_order_acq_rel);
    }

    // The built-in types.
    static const TypeInfo& ScalarType(Kind kind);  // Boolean ... Bytes
    static const TypeInfo& AnyType();
    // The list (array) type of an element type, made on first request; the first caller's
    // factory is the one kept.
    static const TypeInfo& ListOf(const TypeInfo& element, std::function<ObjectPtr()> factory = nullptr);
    static const TypeInfo& ArrayOf(const TypeInfo& element, std::function<ObjectPtr(std::size_t)> factory = nullptr);

private:
    std::string mNamespace;
    std::string mName;
    std::string mFullName;
    TypeCategory mCategory;
    Kind mValueKind;
    const TypeInfo* mElement;
    Module* mModule = nullptr;
    std::vector<FieldInfo> mFields;
    std::vector<MethodInfo> mMethods;
    std::vector<ConstructorInfo> mConstructors;
    std::function<ObjectPtr(std::size_t)> mArrayFactory;
    mutable std::atomic<const void*> mSerializerCodec{nullptr};

    friend struct TypeCache;
};

// The list of kinds as text, for messages: "(Int32, String)".
std::string DescribeKinds(std::span<const Value> args);

}  // namespace Corvantis::Script
