#include <array>
#include <map>

#include <corvantis/script/Object.h>
#include <corvantis/script/TypeInfo.h>
#include <engine/errors.h>

namespace Corvantis::Script {

namespace {

// An empty namespace adds no leading dot: "System" and "Int32" give "System.Int32", while "" and
// "Int32" give "Int32".
std::string JoinName(const std::string& nameSpace, const std::string& name) {
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

std::string TargetTypeName(const Object* target) { return target ? target->GetType().FullName() : "Null"; }

}  // namespace

// The list and array types, made once per element type.
struct TypeCache {
    std::mutex mutex;
    std::map<const TypeInfo*, std::unique_ptr<TypeInfo>> lists;
    std::map<const TypeInfo*, std::unique_ptr<TypeInfo>> arrays;

    static TypeCache& Get() {
        static TypeCache cache;
        return cache;
    }
};

// The full name is built from the members, because the parameters have been moved from by then.
// This needs mNamespace and mName to be declared before mFullName.
TypeInfo::TypeInfo(std::string nameSpace, std::string name, TypeCategory category, Kind valueKind,
                   const TypeInfo* element)
    : mNamespace(std::move(nameSpace)),
      mName(std::move(name)),
      mFullName(JoinName(mNamespace, mName)),
      mCategory(category),
      mValueKind(valueKind),
      mElement(element) {}

// An array also has an element type but is not generic, so it reports none.
std::vector<const TypeInfo*> TypeInfo::GenericArguments() const {
    if (mCategory == TypeCategory::List && mElement) {
        return {mElement};
    }
    return {};
}

// The first match wins. AddField accepts a repeated name, and the later field would not be found
// here.
const FieldInfo* TypeInfo::FindField(std::string_view name) const {
    for (const FieldInfo& field : mFields) {
        if (field.Name == name) {
            return &field;
        }
    }
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name) const {
    for (const MethodInfo& method : mMethods) {
        if (method.Name == name) {
            return &method;
        }
    }
    return nullptr;
}

// Exact match by address: an object of a derived class is not an instance of its base, and null is
// an instance of nothing.
bool TypeInfo::IsInstance(const Object* object) const { return object && &object->GetType() == this; }

bool TypeInfo::Accepts(const Value& value) const {
    switch (mCategory) {
        case TypeCategory::Any: return true;
        // Kinds must be equal and nothing is widened: an Int32 value is refused for Int64, and an
        // empty value is refused even for String.
        case TypeCategory::Scalar: return value.GetKind() == mValueKind;
        // Classes, lists and arrays take null or an object of exactly this type.
        default:
            if (value.IsNone()) {
                return true;
            }
            return value.IsObject() && IsInstance(value.AsObject().get());
    }
}

// Tries constructors in the order they were added and runs the first that fits. For an array type
// and one Int32 argument of 3, the constructor without parameters fails on the count, the next one
// fits, and the factory is called with 3.
ObjectPtr TypeInfo::CreateInstance(std::span<const Value> args) const {
    for (const ConstructorInfo& ctor : mConstructors) {
        if (ctor.Parameters.size() != args.size()) {
            continue;
        }
        bool fits = true;
        for (std::size_t i = 0; i < args.size() && fits; ++i) {
            fits = ctor.Parameters[i]->Accepts(args[i]);
        }
        if (fits) {
            return ctor.Create(args);
        }
    }
    throw Engine::ArgumentError("Constructor on type '" + mFullName + "' not found for arguments " +
                                DescribeKinds(args));
}

void TypeInfo::AddField(FieldInfo field) {
    // The member keeps this address, so the TypeInfo has to stay where it is once members are
    // added.
    field.DeclaringType = this;
    mFields.push_back(std::move(field));
}

void TypeInfo::AddMethod(MethodInfo method) {
    // Lookup goes by name alone, so overloads could not be told apart and are refused.
    if (FindMethod(method.Name)) {
        throw Engine::InvalidOperationError("the class " + mFullName + " already has a method named " + method.Name);
    }
    method.DeclaringType = this;
    mMethods.push_back(std::move(method));
}

void TypeInfo::AddConstructor(ConstructorInfo constructor) { mConstructors.push_back(std::move(constructor)); }

const TypeInfo& TypeInfo::ScalarType(Kind kind) {
    // Indexed by the number of the kind, which relies on the scalar kinds forming one unbroken run
    // from Boolean to Bytes. Slots outside that run stay null.
    static const std::array<std::unique_ptr<TypeInfo>, 16> types = [] {
        std::array<std::unique_ptr<TypeInfo>, 16> out;
        for (int k = static_cast<int>(Kind::Boolean); k <= static_cast<int>(Kind::Bytes); ++k) {
            out[static_cast<std::size_t>(k)] = std::make_unique<TypeInfo>("System", KindName(static_cast<Kind>(k)),
                                                                          TypeCategory::Scalar, static_cast<Kind>(k));
        }
        return out;
    }();
    // Keeps None and Object away from the table, where they have no type to return.
    if (kind <= Kind::None || kind >= Kind::Object) {
        throw Engine::ArgumentError(std::string("no scalar type for kind ") + KindName(kind));
    }
    return *types[static_cast<std::size_t>(kind)];
}

const TypeInfo& TypeInfo::AnyType() {
    static const TypeInfo any("System", "Object", TypeCategory::Any, Kind::None);
    return any;
}

const TypeInfo& TypeInfo::ListOf(const TypeInfo& element, std::function<ObjectPtr()> factory) {
    TypeCache& cache = TypeCache::Get();
    std::lock_guard lock(cache.mutex);
    auto& slot = cache.lists[&element];
    if (!slot) {
        slot = std::make_unique<TypeInfo>("System.Collections.Generic", "List`1[" + element.FullName() + "]",
                                          TypeCategory::List, Kind::Object, &element);
        MethodInfo add;
        add.Name = "Add";
        add.Parameters = {&element};
        add.Invoke = [](Object* self, std::span<const Value> args) {
            static_cast<ListBase*>(self)->Add(args[0]);
            return Value();
        };
        slot->AddMethod(std::move(add));
    }
    if (factory && slot->mConstructors.empty()) {
        slot->AddConstructor({{}, [factory = std::move(factory)](std::span<const Value>) { return factory(); }});
    }
    return *slot;
}

const TypeInfo& TypeInfo::ArrayOf(const TypeInfo& element, std::function<ObjectPtr(std::size_t)> factory) {
    TypeCache& cache = TypeCache::Get();
    std::lock_guard lock(cache.mutex);
    auto& slot = cache.arrays[&element];
    if (!slot) {
        slot = std::make_unique<TypeInfo>(element.Namespace(), element.Name() + "[]", TypeCategory::Array, Kind::Object,
                                          &element);
    }
    if (factory && !slot->mArrayFactory) {
        slot->mArrayFactory = factory;
        slot->AddConstructor({{}, [factory](std::span<const Value>) { return factory(0); }});
        slot->AddConstructor({{&ScalarType(Kind::Int32)}, [factory = std::move(factory)](std::span<const Value> args) {
                                  std::int32_t length = args[0].As<std::int32_t>();
                                  if (length < 0) {
                                      throw Engine::OverflowError("Arithmetic operation resulted in an overflow.");
                                  }
                                  return factory(static_cast<std::size_t>(length));
                              }});
    }
    return *slot;
}

// A static field ignores the target. For others a null target fails IsInstance and is named "Null"
// in the error.
Value FieldInfo::GetValue(const Object* target) const {
    if (!IsStatic && !DeclaringType->IsInstance(target)) {
        throw Engine::ArgumentError("Field " + Name + " defined on type " + DeclaringType->FullName() +
                                    " is not a field on the target object which is of type " + TargetTypeName(target) +
                                    ".");
    }
    return Get(target);
}

void FieldInfo::SetValue(Object* target, const Value& value) const {
    if (!IsStatic && !DeclaringType->IsInstance(target)) {
        throw Engine::ArgumentError("Field " + Name + " defined on type " + DeclaringType->FullName() +
                                    " is not a field on the target object which is of type " + TargetTypeName(target) +
                                    ".");
    }
    // Checked before Set runs, so a refused value leaves the field unchanged.
    if (!FieldType->Accepts(value)) {
        throw Engine::ArgumentError(
            "Object of type '" + (value.RuntimeType() ? value.RuntimeType()->FullName() : std::string("Null")) +
            "' cannot be converted to type '" + FieldType->FullName() + "' (field " + Name + ").");
    }
    Set(target, value);
}

Value MethodInfo::Call(Object* self, std::span<const Value> args) const {
    // The count comes first because the loop below indexes Parameters by argument position.
    if (args.size() != Parameters.size()) {
        throw Engine::ArgumentError("Parameter count mismatch: " + DeclaringType->FullName() + "." + Name + " takes " +
                                    std::to_string(Parameters.size()) + " arguments, " + std::to_string(args.size()) +
                                    " given.");
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!Parameters[i]->Accepts(args[i])) {
            throw Engine::ArgumentError("Argument " + std::to_string(i) + " of " + DeclaringType->FullName() + "." +
                                        Name + " must be " + Parameters[i]->FullName() + ", got " +
                                        DescribeKinds(args.subspan(i, 1)) + ".");
        }
    }
    // A static method skips this test, so self may be null for it.
    if (!IsStatic && !DeclaringType->IsInstance(self)) {
        throw Engine::ArgumentError("Method " + DeclaringType->FullName() + "." + Name +
                                    " is not defined on the target, which is of type " + TargetTypeName(self) + ".");
    }
    return Invoke(self, args);
}

// Builds text for error messages, such as "(System.Int32, Null)" for a number followed by an empty
// value; no arguments give "()".
std::string DescribeKinds(std::span<const Value> args) {
    std::string out = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        const TypeInfo* type = args[i].RuntimeType();
        out += type ? type->FullName() : std::string("Null");
    }
    return out + ")";
}

}  // namespace Corvantis::Script
