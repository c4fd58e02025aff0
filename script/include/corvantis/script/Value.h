#pragma once
// Value: one boxed value of the script world (the argument, result and field currency of
// the registry, the code tools and the serializer). It holds nothing, a scalar of one of
// the fixed kinds, a text, raw bytes, or a reference to a script object (which may be a
// list or an array box). Kinds never convert silently: reading a value as another kind
// raises an argument error, as a call with the wrong kinds does.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Corvantis::Script {

class Object;
class TypeInfo;
using ObjectPtr = std::shared_ptr<Object>;
using Bytes = std::vector<std::uint8_t>;

// The order matches the alternatives of Value's storage.
enum class Kind : std::uint8_t {
    None,
    Boolean,
    Char,
    SByte,
    Byte,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Single,
    Double,
    String,
    Bytes,
    Object,
};
const char* KindName(Kind kind);

class Value {
public:
    using Storage = std::variant<std::monostate, bool, char16_t, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                                 std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float, double, std::string,
                                 Bytes, ObjectPtr>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : mData(v) {}
    Value(char16_t v) : mData(v) {}
    Value(std::int8_t v) : mData(v) {}
    Value(std::uint8_t v) : mData(v) {}
    Value(std::int16_t v) : mData(v) {}
    Value(std::uint16_t v) : mData(v) {}
    Value(std::int32_t v) : mData(v) {}
    Value(std::uint32_t v) : mData(v) {}
    Value(std::int64_t v) : mData(v) {}
    Value(std::uint64_t v) : mData(v) {}
    Value(float v) : mData(v) {}
    Value(double v) : mData(v) {}
    Value(std::string v) : mData(std::move(v)) {}
    Value(const char* v) : mData(std::string(v ? v : "")) {}
    Value(Bytes v) : mData(std::move(v)) {}
    Value(ObjectPtr v) : mData(std::move(v)) {}
    template <class T>
    requires(std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>) Value(std::shared_ptr<T> v)
        : mData(ObjectPtr(std::move(v))) {}

    Kind GetKind() const { return static_cast<Kind>(mData.index()); }
    // Nothing, or an object reference that is empty.
    bool IsNone() const;
    bool IsObject() const { return GetKind() == Kind::Object; }

    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(mData);
    }
    // The value as T; another kind raises Engine::ArgumentError.
    template <class T>
    const T& As() const {
        if (const T* p = std::get_if<T>(&mData)) {
            return *p;
        }
        ThrowKindMismatch(KindOf<T>());
    }
    const ObjectPtr& AsObject() const { return As<ObjectPtr>(); }

    // The registry's type of the value: the scalar type of its kind, or the class of the
    // object it references; nullptr for nothing.
    const TypeInfo* RuntimeType() const;
    // The platform text form: numbers in their shortest round-trip form, "True"/"False",
    // texts as they are, objects by their ToString, nothing as "Null".
    std::string ToString() const;

    const Storage& Data() const { return mData; }
    bool operator==(const Value& other) const { return mData == other.mData; }

    template <class T>
    static constexpr Kind KindOf() {
        return static_cast<Kind>(IndexOf<T>(std::make_index_sequence<std::variant_size_v<Storage>>{}));
    }

private:
    template <class T, std::size_t... I>
    static constexpr std::size_t IndexOf(std::index_sequence<I...>) {
        std::size_t index = 0;
        (void)((std::is_same_v<T, std::variant_alternative_t<I, Storage>> ? (index = I, true) : false) || ...);
        return index;
    }
    [[noreturn]] void ThrowKindMismatch(Kind wanted) const;

    Storage mData;
};

}  // namespace Corvantis::Script
