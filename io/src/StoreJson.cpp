/*
 * Writes a whole store as JSON and reads such JSON back into a store. Writing walks tables, rows
 * and fields, and attributes take the same form as fields, so one pair of functions calls itself
 * for attributes of attributes. Each field names its kind, which tells the reader what type to
 * build and what range to check. Reading parses the full text first, then checks it piece by
 * piece, and every refusal goes through one function that puts the place in the JSON before the
 * reason.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>

#include <corvantis/io/StoreJson.h>
#include <engine/errors.h>

#include <nlohmann/json.hpp>

namespace Corvantis::Data {
namespace {

using json = nlohmann::ordered_json;

// The unsigned integer as wide as the floating type, to hold its bit pattern.
template <class T>
using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

// "NaN" for the usual quiet NaN; any other NaN keeps its bits, so a file shown and written
// back is the same file.
template <class T>
std::string NaNText(T value) {
    Bits<T> bits;
    Bits<T> usual;
    T quiet = std::numeric_limits<T>::quiet_NaN();
    std::memcpy(&bits, &value, sizeof bits);
    std::memcpy(&usual, &quiet, sizeof usual);
    // Compares bits because a NaN is unequal even to itself. A float with bits 7fc00001 becomes
    // "NaN(0x7fc00001)".
    if (bits == usual) {
        return "NaN";
    }
    char hex[32];
    auto end = std::to_chars(hex, hex + sizeof hex, bits, 16).ptr;
    return "NaN(0x" + std::string(hex, end) + ")";
}

template <class T>
std::optional<T> ParseNaN(const std::string& text) {
    if (text == "NaN") {
        return std::numeric_limits<T>::quiet_NaN();
    }
    // Eight characters are the prefix, one hex digit and the closing bracket.
    if (text.size() < 8 || text.compare(0, 6, "NaN(0x") != 0 || text.back() != ')') {
        return std::nullopt;
    }
    Bits<T> bits;
    // Starts behind "0x", which from_chars does not accept. It must stop exactly at the bracket,
    // and more digits than the type holds are an error.
    const char* begin = text.data() + 6;
    const char* last = text.data() + text.size() - 1;
    auto [end, error] = std::from_chars(begin, last, bits, 16);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, &bits, sizeof value);
    // Hex that spells an ordinary number is refused: as a float, 3f800000 is 1.0.
    if (!std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

json ValueToJson(const DataValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_floating_point_v<T>) {
                // JSON has no NaN or infinity and the library would write null for them, so they
                // go out as text that Floating recognises.
                if (std::isnan(v)) {
                    return NaNText(v);
                }
                if (std::isinf(v)) {
                    return v > 0 ? "Infinity" : "-Infinity";
                }
                // Widening a float is exact, so the reader's cast back gives the same float, even
                // though 0.1f shows as 0.10000000149011612.
                return static_cast<double>(v);
            } else if constexpr (std::is_same_v<T, char16_t>) {
                std::string text;
                // A unit that AppendUtf8 does not take is written as its number instead.
                if (IO::AppendUtf8(text, v)) {
                    return text;
                }
                return static_cast<int>(v);
            } else if constexpr (std::is_same_v<T, IO::Decimal>) {
                // Text, because a JSON number would be read as a double and lose digits beyond its
                // precision and the trailing zeros of "1.50".
                return v.ToString();
            } else if constexpr (std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::int16_t>) {
                return static_cast<int>(v);
            } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>) {
                return static_cast<unsigned>(v);
            } else {
                return v;
            }
        },
        value);
}

// Declared early because fields and their attributes call each other in a circle.
json FieldsToJson(const std::map<std::string, DataField>& fields);

// A null result means there are no attributes, and callers then leave the member out. ArrayOrEmpty
// reads that absence as an empty list. The count is tested before the map is dereferenced.
json AttributesOf(const DataAttribute& attribute) {
    return attribute.Count() > 0 ? FieldsToJson(*attribute.Map()) : json();
}

json FieldToJson(const DataField& field) {
    json out = json::object();
    out["key"] = field.Key();
    const char* kind = LType::FieldTypeName(field.ValueType());
    out["kind"] = kind ? kind : "Null";
    // A Null field has no "value" member, and FieldFromJson does not ask for one.
    if (field.ValueType() != FieldType::Null) {
        out["value"] = ValueToJson(field.Value());
    }
    if (json attributes = AttributesOf(field.Attribut()); !attributes.is_null()) {
        out["attributes"] = std::move(attributes);
    }
    return out;
}

// An array of objects in the key order of the map. Each entry carries its own key, which lets the
// reader notice repeats.
json FieldsToJson(const std::map<std::string, DataField>& fields) {
    json out = json::array();
    for (const auto& [key, field] : fields) {
        out.push_back(FieldToJson(field));
    }
    return out;
}

// --- reading ---------------------------------------------------------------------------

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Engine::FormatError(where + ": " + what);
}

// The reference points into the parsed document and lasts only as long as that does.
const json& Member(const json& object, const char* name, const std::string& where) {
    auto it = object.find(name);
    if (it == object.end()) {
        Fail(where, std::string("missing \"") + name + "\"");
    }
    return *it;
}

std::string Text(const json& object, const char* name, const std::string& where) {
    const json& value = Member(object, name, where);
    if (!value.is_string()) {
        Fail(where + "." + name, "expected a text");
    }
    return value.get<std::string>();
}

// The items of the named array member; a missing member reads as no items.
std::span<const json> ArrayOrEmpty(const json& object, const char* name, const std::string& where) {
    auto it = object.find(name);
    if (it == object.end()) {
        return {};
    }
    // Only a missing member counts as empty; one that is present but null is refused here.
    if (!it->is_array()) {
        Fail(where + "." + name, "expected an array");
    }
    // A view of the library's own vector, without a copy, so the document must outlive the span.
    return it->get_ref<const json::array_t&>();
}

// The parser stores whole numbers without a minus as unsigned and those with one as signed, hence
// two branches. For a byte, 300 fails the first and -1 the second, and both drop to the range
// error at the end. A number written as 1.0 is floating and is not accepted as whole.
template <class T>
T Integer(const json& value, const std::string& where) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return static_cast<T>(v);
        }
    } else if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if constexpr (std::is_signed_v<T>) {
            if (v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()) {
                return static_cast<T>(v);
            }
        } else if (v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max()) {
            return static_cast<T>(v);
        }
    } else {
        Fail(where, "expected a whole number");
    }
    Fail(where, "number out of range");
}

template <class T>
T Floating(const json& value, const std::string& where) {
    // The only texts accepted are those ValueToJson writes for NaN and the infinities; "1.5" in
    // quotes is refused.
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (auto nan = ParseNaN<T>(text)) return *nan;
        if (text == "Infinity") return std::numeric_limits<T>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<T>::infinity();
        Fail(where, "expected a number");
    }
    if (!value.is_number()) {
        Fail(where, "expected a number");
    }
    double v = value.get<double>();
    // Tested before the cast, since converting a double beyond the range of float is undefined.
    // 1e39 is refused for Single but fits Double.
    if (std::is_same_v<T, float> && std::fabs(v) > std::numeric_limits<float>::max()) {
        Fail(where, "number out of range");
    }
    return static_cast<T>(v);
}

// Accepts for each kind the form ValueToJson writes and fails on any other JSON type. The result
// holds the exact C++ type of the kind, so the stored value keeps its type.
DataValue ValueFromJson(FieldType kind, const json& value, const std::string& where) {
    switch (kind) {
        case FieldType::Null: return DataValue();
        case FieldType::Boolean:
            if (!value.is_boolean()) {
                Fail(where, "expected true or false");
            }
            return value.get<bool>();
        case FieldType::Byte: return Integer<std::uint8_t>(value, where);
        case FieldType::SByte: return Integer<std::int8_t>(value, where);
        case FieldType::Int16: return Integer<std::int16_t>(value, where);
        case FieldType::UInt16: return Integer<std::uint16_t>(value, where);
        case FieldType::Int32: return Integer<std::int32_t>(value, where);
        case FieldType::UInt32: return Integer<std::uint32_t>(value, where);
        case FieldType::Int64: return Integer<std::int64_t>(value, where);
        case FieldType::UInt64: return Integer<std::uint64_t>(value, where);
        case FieldType::Single: return Floating<float>(value, where);
        case FieldType::Double: return Floating<double>(value, where);
        case FieldType::Char: {
            // A number is the code unit itself, so 65 gives 'A'. D800 to DFFF are halves of
            // surrogate pairs and have no character of their own.
            if (value.is_number()) {
                auto unit = static_cast<char16_t>(Integer<std::uint16_t>(value, where));
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    Fail(where, "a lone surrogate cannot be stored");
                }
                return unit;
            }
            if (!value.is_string()) {
                Fail(where, "expected one character");
            }
            std::string text = value.get<std::string>();
            // The reader decodes one character from the UTF-8 bytes of the text. Its own error is
            // replaced by one that names the place in the JSON.
            IO::AESReader reader(std::vector<std::uint8_t>(text.begin(), text.end()));
            char16_t unit = 0;
            try {
                unit = reader.ReadChar();
            } catch (const Engine::Error&) {
                Fail(where, "expected one character of the basic plane");
            }
            // Bytes left over mean more than one character, as in "ab".
            if (reader.Position() != text.size()) {
                Fail(where, "expected one character");
            }
            return unit;
        }
        case FieldType::Decimal: {
            if (!value.is_string()) {
                Fail(where, "expected a decimal number as text");
            }
            auto parsed = IO::Decimal::Parse(value.get<std::string>());
            if (!parsed) {
                Fail(where, "not a decimal number of at most 28 digits after the point");
            }
            return *parsed;
        }
        case FieldType::String:
            if (!value.is_string()) {
                Fail(where, "expected a text");
            }
            return value.get<std::string>();
    }
    // Reached only when the kind matches no case, since each case returns or fails.
    Fail(where, "unknown kind");
}

void ReadFields(std::span<const json> list, const std::string& where, const std::function<void(DataField)>& add,
                int depth = 1);

// As deep as the store's reader accepts attributes of attributes.
constexpr int kMaxNesting = 64;

// Builds one field with its attributes, at a depth of 1 for the fields and attributes directly on
// a row or table. Attributes of those are at 2, so an item at depth 64 is read and one at 65 is
// refused. The check comes before any recursion, which bounds the stack.
DataField FieldFromJson(const json& item, const std::string& where, int depth) {
    if (!item.is_object()) {
        Fail(where, "expected an object");
    }
    if (depth > kMaxNesting) {
        Fail(where, "attributes nested deeper than " + std::to_string(kMaxNesting));
    }
    std::string kindName = Text(item, "kind", where);
    FieldType kind = DataField::GetValueTypeByString(kindName);
    // Null is also the answer for a name that is not known, so only the literal "Null" may pass
    // with it.
    if (kind == FieldType::Null && kindName != "Null") {
        Fail(where + ".kind", "unknown kind \"" + kindName + "\"");
    }
    DataValue value;
    if (kind != FieldType::Null) {
        value = ValueFromJson(kind, Member(item, "value", where), where + ".value");
    }
    DataField field(Text(item, "key", where), std::move(value));
    // Calls back into ReadFields one level deeper. The lambda holds the local field by reference,
    // which works because it is called before the field is returned.
    ReadFields(
        ArrayOrEmpty(item, "attributes", where), where + ".attributes",
        [&](DataField attribute) { field.Attribut().Put(std::move(attribute)); }, depth + 1);
    return field;
}

void ReadFields(std::span<const json> list, const std::string& where, const std::function<void(DataField)>& add,
                int depth) {
    // Keys must be unique within one list only; an attribute may share its name with a field or
    // with an attribute elsewhere.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string at = where + "[" + std::to_string(i) + "]";
        DataField field = FieldFromJson(list[i], at, depth);
        // Checked before the field is handed on, so a repeat is reported and does not replace the
        // earlier one.
        if (!seen.insert(field.Key()).second) {
            Fail(at, "repeated key \"" + field.Key() + "\"");
        }
        add(std::move(field));
    }
}

}  // namespace

// The ordered JSON type keeps members as they are added, so name and key come ahead of the long
// lists. "rows" and "fields" are written even when empty, unlike "attributes".
std::string StoreToJson(const DataBase& store) {
    json tables = json::array();
    for (const auto& [name, table] : store.Tables()) {
        json out = json::object();
        out["name"] = name;
        if (json attributes = AttributesOf(table->Attribut()); !attributes.is_null()) {
            out["attributes"] = std::move(attributes);
        }
        json rows = json::array();
        for (const auto& [key, row] : table->Rows()) {
            json r = json::object();
            r["key"] = key;
            if (json attributes = AttributesOf(row->Attribut()); !attributes.is_null()) {
                r["attributes"] = std::move(attributes);
            }
            r["fields"] = FieldsToJson(row->Fields());
            rows.push_back(std::move(r));
        }
        out["rows"] = std::move(rows);
        tables.push_back(std::move(out));
    }
    json root = json::object();
    root["tables"] = std::move(tables);
    return root.dump(2) + "\n";
}

// Adds to whatever the store already holds. A table goes in once it is fully read, so when a later
// one fails, the tables before it stay in the store.
void StoreFromJson(std::string_view text, DataBase& store) {
    // With exceptions switched off, bad text yields a discarded value, and the caller gets a
    // FormatError as for any other refusal.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        Fail("JSON", "not well-formed JSON");
    }
    if (!root.is_object()) {
        Fail("JSON", "expected an object with \"tables\"");
    }
    const json& tables = Member(root, "tables", "JSON");
    if (!tables.is_array()) {
        Fail("tables", "expected an array");
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
        std::string where = "tables[" + std::to_string(t) + "]";
        const json& item = tables[t];
        if (!item.is_object()) {
            Fail(where, "expected an object");
        }
        std::string name = Text(item, "name", where);
        // Also true for a table that was in the store before the call, so reading never replaces
        // one.
        if (store.Get(name)) {
            Fail(where, "repeated table \"" + name + "\"");
        }
        auto table = std::make_shared<DataTable>(name);
        ReadFields(ArrayOrEmpty(item, "attributes", where), where + ".attributes",
                   [&](DataField field) { table->Attribut().Put(std::move(field)); });
        std::span<const json> rows = ArrayOrEmpty(item, "rows", where);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::string at = where + ".rows[" + std::to_string(r) + "]";
            const json& rowItem = rows[r];
            if (!rowItem.is_object()) {
                Fail(at, "expected an object");
            }
            std::string key = Text(rowItem, "key", at);
            if (table->Get(key)) {
                Fail(at, "repeated row \"" + key + "\"");
            }
            auto row = std::make_shared<DataRow>(key);
            ReadFields(ArrayOrEmpty(rowItem, "attributes", at), at + ".attributes",
                       [&](DataField field) { row->Attribut().Put(std::move(field)); });
            ReadFields(ArrayOrEmpty(rowItem, "fields", at), at + ".fields", [&](DataField field) {
                // The key is copied first because the field is moved from below. Set creates the
                // entry that SearchField then finds, and assigning the whole field over it brings
                // the attributes, which Set is not given.
                std::string fieldKey = field.Key();
                row->Set(fieldKey, field.Value());
                *row->SearchField(fieldKey) = std::move(field);
            });
            // Rows join the table as they are read, which is what lets the check above find a
            // repeated key.
            table->Set(key, std::move(row));
        }
        store.Set(name, std::move(table));
    }
}

}  // namespace Corvantis::Data
