/*
 * Reads the variant inside a script value: whether it is empty, which type descriptor fits it, how
 * it looks as text and what error a wrong conversion raises. An object slot can hold a null
 * pointer, so both the emptiness test and the type lookup look inside the pointer as well as at
 * the kind.
 */
#include <corvantis/core/Text.h>
#include <corvantis/script/Object.h>
#include <corvantis/script/TypeInfo.h>
#include <corvantis/script/Value.h>
#include <engine/errors.h>

namespace Corvantis::Script {

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::None: return "None";
        case Kind::Boolean: return "Boolean";
        case Kind::Char: return "Char";
        case Kind::SByte: return "SByte";
        case Kind::Byte: return "Byte";
        case Kind::Int16: return "Int16";
        case Kind::UInt16: return "UInt16";
        case Kind::Int32: return "Int32";
        case Kind::UInt32: return "UInt32";
        case Kind::Int64: return "Int64";
        case Kind::UInt64: return "UInt64";
        case Kind::Single: return "Single";
        case Kind::Double: return "Double";
        case Kind::String: return "String";
        case Kind::Bytes: return "Byte[]";
        case Kind::Object: return "Object";
    }
    // Reached only by a number cast to Kind that matches none of the cases.
    return "?";
}

// There are two empty states: the variant holds monostate, or it holds an ObjectPtr that is null.
// Zero, false and an empty string are not none.
bool Value::IsNone() const {
    if (std::holds_alternative<std::monostate>(mData)) {
        return true;
    }
    const ObjectPtr* object = std::get_if<ObjectPtr>(&mData);
    return object && !*object;
}

const TypeInfo* Value::RuntimeType() const {
    switch (GetKind()) {
        case Kind::None: return nullptr;
        case Kind::Object: {
            const ObjectPtr& object = std::get<ObjectPtr>(mData);
            // A null object has no instance to ask for its type, so it gives nullptr just as None
            // does.
            return object ? &object->GetType() : nullptr;
        }
        default: return &TypeInfo::ScalarType(GetKind());
    }
}

std::string Value::ToString() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "Null";
            } else if constexpr (std::is_same_v<T, ObjectPtr>) {
                return v ? v->ToString() : std::string("Null");
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return "System.Byte[]";
            } else if constexpr (std::is_same_v<T, char16_t>) {
                // The character goes to ToText as an integer, so u'A' is passed as 65.
                return ToText(static_cast<std::uint32_t>(v));
            } else if constexpr (std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::uint8_t>) {
                // Widened to int so that an 8-bit number is not taken for a character.
                return ToText(static_cast<int>(v));
            } else {
                return ToText(v);
            }
        },
        mData);
}

// Does not return; the message names the kind held first, then the kind asked for.
void Value::ThrowKindMismatch(Kind wanted) const {
    throw Engine::ArgumentError(std::string("a value of kind ") + KindName(GetKind()) +
                                " cannot be converted to kind " + KindName(wanted));
}

}  // namespace Corvantis::Script
