#pragma once
// The table store: named tables of keyed rows of typed fields, each of which can carry a
// map of named attributes, held by one process-wide store and written as a whole to
// "GameData.bytes" in the persistent folder inside the scrambled container.
//
// File layout (every count a little-endian int32, every string length-prefixed UTF-8):
//   store:     table count, tables
//   table:     name, attribute block, row count, rows
//   row:       key, attribute block, field count, fields
//   field:     key, attribute block, kind name ("Int32", "Null", ...), value unless Null
//   attribute block: count, then that many fields

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <corvantis/io/AesStream.h>
#include <corvantis/io/Decimal.h>

namespace Corvantis::LType {

// The kind of a stored value; the member name is the kind's tag in the file.
enum class FieldType : std::int32_t {
    Null = 0,
    Boolean = 1,
    Byte = 2,
    SByte = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Int64 = 8,
    UInt64 = 9,
    Single = 10,
    Double = 11,
    Char = 12,
    Decimal = 13,
    String = 14,
};

// "Int32" for Int32; nullptr for a value outside the enumeration.
const char* FieldTypeName(FieldType type);

}  // namespace Corvantis::LType

namespace Corvantis::Data {

using LType::FieldType;

// A stored value; the alternative's index is its FieldType.
using DataValue =
    std::variant<std::monostate, bool, std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, std::int32_t,
                 std::uint32_t, std::int64_t, std::uint64_t, float, double, char16_t, IO::Decimal, std::string>;

namespace detail {
template <class T, class Variant>
struct IsAlternative;
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
}  // namespace detail

template <class T>
inline constexpr bool IsStoredKind = detail::IsAlternative<T, DataValue>::value && !std::is_same_v<T, std::monostate>;

// The kind decided from the value itself: a value of a type the store does not hold
// (an array, a list, an object) gives Null, the value is not kept.
template <class T>
DataValue ToDataValue(const T& value) {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, DataValue>) {
        return value;
    } else if constexpr (IsStoredKind<U>) {
        return DataValue(std::in_place_type<U>, value);
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        return DataValue(std::in_place_type<std::string>, std::string(std::string_view(value)));
    } else {
        return DataValue();
    }
}

inline FieldType KindOf(const DataValue& value) { return static_cast<FieldType>(value.index()); }

// Logs a read of the wrong kind (the store reports, the caller gets its default).
void LogWrongKind(const std::string& key, FieldType stored, FieldType wanted);

template <class T>
T ValueOr(const std::string& key, const DataValue* value, const std::optional<T>& _defaultValue) {
    if (value && !std::holds_alternative<std::monostate>(*value)) {
        if (const T* typed = std::get_if<T>(value)) {
            return *typed;
        }
        LogWrongKind(key, KindOf(*value), static_cast<FieldType>(DataValue(std::in_place_type<T>).index()));
    }
    return _defaultValue ? *_defaultValue : T{};
}

class DataField;

// The named attributes of an element; the map exists from the first write on.
class DataAttribute {
public:
    DataAttribute();
    DataAttribute(const DataAttribute& other);
    DataAttribute& operator=(const DataAttribute& other);
    DataAttribute(DataAttribute&&) noexcept;
    DataAttribute& operator=(DataAttribute&&) noexcept;
    ~DataAttribute();

    // The attribute's value, or nullptr (also when there is no map yet).
    const DataValue* Get(const std::string& keyParameter) const;
    // A value replaces or adds; nullopt removes.
    void Set(const std::string& keyParameter, std::optional<DataValue> value);
    template <class T>
    void SetValue(const std::string& keyParameter, const T& value) {
        Set(keyParameter, ToDataValue(value));
    }

    const DataField* Find(const std::string& keyParameter) const;
    // Adds an attribute as it is (the tools build stores from their own descriptions).
    void Put(DataField field);
    bool HasMap() const;
    std::size_t Count() const;
    // nullptr when no map exists.
    const std::map<std::string, DataField>* Map() const;

    void Load(IO::AESReader& _loader);
    void Save(IO::AESWriter& _writer) const;

    friend bool operator==(const DataAttribute& a, const DataAttribute& b);

    std::unique_ptr<std::map<std::string, DataField>> attributes;
};

class DataBaseElement {
public:
    DataBaseElement() = default;
    DataBaseElement(const DataBaseElement&) = default;
    DataBaseElement& operator=(const DataBaseElement&) = default;
    DataBaseElement(DataBaseElement&&) = default;
    DataBaseElement& operator=(DataBaseElement&&) = default;
    virtual ~DataBaseElement() = default;

    DataAttribute& Attribut() { return mAttribut; }
    const DataAttribute& Attribut() const { return mAttribut; }

    // The attribute's value as T; the default (or T's zero value) when it is absent, and
    // also, after logging the error, when it holds another kind.
    template <class T>
    T TryGetAttribute(const std::string& keyParameter, std::optional<T> _defaultValue = std::nullopt) const {
        return ValueOr<T>(keyParameter, mAttribut.Get(keyParameter), _defaultValue);
    }

    virtual void Load(IO::AESReader& _loader) = 0;
    virtual void Save(IO::AESWriter& _writer) const = 0;

protected:
    DataAttribute mAttribut;
};

class DataField final : public DataBaseElement {
public:
    DataField() = default;
    DataField(std::string _key, DataValue _value);

    const std::string& Key() const { return mKey; }
    void SetKey(std::string key) { mKey = std::move(key); }
    FieldType ValueType() const { return mValueType; }
    // Does not convert the value.
    void SetValueType(FieldType type) { mValueType = type; }
    const DataValue& Value() const { return mValue; }
    // Sets the value and its kind.
    void SetValue(DataValue value);

    template <class T>
    T TryGetValue(std::optional<T> _defaultValue = std::nullopt) const {
        return ValueOr<T>(mKey, &mValue, _defaultValue);
    }

    void Load(IO::AESReader& _loader) override;
    void Save(IO::AESWriter& _writer) const override;
    void LoadByType(IO::AESReader& _loader);
    void SaveByType(IO::AESWriter& _writer) const;

    static FieldType GetValueTypeByString(std::string_view tag);

    friend bool operator==(const DataField& a, const DataField& b);

private:
    std::string mKey;
    FieldType mValueType = FieldType::Null;
    DataValue mValue;
};

class DataRow final : public DataBaseElement {
public:
    DataRow() = default;
    explicit DataRow(std::string _key) : mKey(std::move(_key)) {}

    const std::string& Key() const { return mKey; }
    void SetKey(std::string key) { mKey = std::move(key); }
    int Count() const { return static_cast<int>(fieldMap.size()); }
    const std::map<std::string, DataField>& Fields() const { return fieldMap; }
    std::vector<std::string> Keys() const;

    DataField& AddField(const std::string& _fieldName);
    void RemoveField(const std::string& _fieldName);
    // Keyed read: the field's value, or nullptr when there is no such field.
    const DataValue* Get(const std::string& _fieldKey) const;
    // Keyed write: a value replaces (or adds) the field's value and kind; nullopt removes
    // the field.
    void Set(const std::string& _fieldKey, std::optional<DataValue> value);
    template <class T>
    void SetValue(const std::string& _fieldKey, const T& value) {
        Set(_fieldKey, ToDataValue(value));
    }
    DataField* SearchField(const std::string& _fieldkey);
    const DataField* SearchField(const std::string& _fieldkey) const;

    template <class T>
    T TryGetValue(const std::string& _fieldkey, std::optional<T> _defaultValue = std::nullopt) const {
        const DataField* field = SearchField(_fieldkey);
        return field ? field->TryGetValue<T>(_defaultValue) : (_defaultValue ? *_defaultValue : T{});
    }

    void Load(IO::AESReader& _loader) override;
    void Save(IO::AESWriter& _writer) const override;

    friend bool operator==(const DataRow& a, const DataRow& b);

private:
    std::string mKey;
    std::map<std::string, DataField> fieldMap;
};

class DataTable final : public DataBaseElement {
public:
    DataTable() = default;
    explicit DataTable(std::string _tableName) : mTableName(std::move(_tableName)) {}

    const std::string& TableName() const { return mTableName; }
    void SetTableName(std::string name) { mTableName = std::move(name); }
    int RowCount() const { return static_cast<int>(rowMap.size()); }
    const std::map<std::string, std::shared_ptr<DataRow>>& Rows() const { return rowMap; }
    std::vector<std::string> Keys() const;

    DataRow& AddRow(const std::string& _rowName);
    void RemoveRow(const std::string& _rowName);
    // Keyed read: the row, or nullptr.
    DataRow* Get(const std::string& _rowKey) const;
    // Keyed write: a row replaces or adds (its own Key is not changed); nullptr removes.
    void Set(const std::string& _rowKey, std::shared_ptr<DataRow> row);

    template <class T>
    T TryGetValue(const std::string& _rowkey, const std::string& _fieldkey,
                  std::optional<T> _defaultValue = std::nullopt) const {
        const DataRow* row = Get(_rowkey);
        return row ? row->TryGetValue<T>(_fieldkey, _defaultValue) : (_defaultValue ? *_defaultValue : T{});
    }

    void Load(IO::AESReader& _loader) override;
    void Save(IO::AESWriter& _writer) const override;

    friend bool operator==(const DataTable& a, const DataTable& b);

private:
    std::string mTableName;
    std::map<std::string, std::shared_ptr<DataRow>> rowMap;
};

class DataBase {
public:
    static constexpr const char* cDatafile = "GameData.bytes";

    // The store of the current world, created (and loaded from the save file) on first use;
    // it goes with the world.
    static DataBase& Data();
    // Drops the current world's store; the next Data() creates and loads it again.
    static void ResetForTests();

    DataBase() = default;

    // The save file: the persistent folder followed by "GameData.bytes".
    static std::string FilePath();

    // The save before the current one, kept beside it: "GameData.bytes.previous".
    static std::string PreviousFilePath();

    // Fills the store from the save file. A missing file leaves it empty. A damaged one (cut
    // short, a negative or impossible count, bytes left after the last table, no table at
    // all, a checksum that does not match, or tables the content check refuses) is logged
    // and kept aside by the next Save, so its unread rest is not lost; the store then holds
    // the previous copy when that one is sound (and says so in the log), else what was read
    // of the damaged file before the damage.
    void Load();
    // Writes the whole store in one step: the old file stays whole until the new one is
    // complete on disk, and in the same step becomes the previous copy. Only a file that
    // loaded sound (or that this store wrote) becomes the previous copy: after a damaged
    // load the previous copy is left alone for the rest of the session, as the last good
    // save. A store that holds what the file already holds writes nothing. Failures are
    // logged and return false.
    bool Save();
    void Clear();

    std::shared_ptr<DataTable> AddTable(const std::string& _tableName);
    void AddFromTable(std::shared_ptr<DataTable> _table);
    // Keyed read: the table, or nullptr.
    std::shared_ptr<DataTable> Get(const std::string& _tableName) const;
    // Keyed write: a table replaces or adds (its TableName is not changed); nullptr
    // removes a present table and is refused (with a warning) for an absent name, so the
    // store never holds a missing table.
    void Set(const std::string& _tableName, std::shared_ptr<DataTable> _table);

    const std::map<std::string, std::shared_ptr<DataTable>>& Tables() const { return tableMap; }
    std::vector<std::string> Keys() const;

    DataRow* SearchDataRow(const std::string& _table, const std::string& _rowkey) const;
    DataField* SearchField(const std::string& _table, const std::string& _rowkey, const std::string& _fieldkey) const;
    template <class T>
    T TryGetValue(const std::string& _table, const std::string& _rowkey, const std::string& _fieldkey,
                  std::optional<T> _defaultValue = std::nullopt) const {
        const DataField* field = SearchField(_table, _rowkey, _fieldkey);
        return field ? field->TryGetValue<T>(_defaultValue) : (_defaultValue ? *_defaultValue : T{});
    }

    // Where reading a file image stopped.
    struct LoadResult {
        bool complete = true;
        std::size_t stoppedAt = 0;  // offset in the image of the first byte not read
        std::string error;          // the error's full text when not complete
    };
    // Adds the tables of a file image (tagged or plain) to the store, as Load does; a
    // sealed image whose checksum does not match is read whole and reported incomplete.
    LoadResult LoadFromBytes(std::vector<std::uint8_t> image);

    // What the owner of the store knows of its own tables: the reason a store that read
    // whole is still not one it writes (a missing or foreign version table, a misnamed
    // table), or an empty text for a sound one. Load applies it to the save file and to
    // the previous copy. The check belongs to the current world, like the store: a new
    // world has none until its owner installs one.
    using ContentCheck = std::string (*)(const DataBase& store);
    static void SetContentCheck(ContentCheck check);
    static ContentCheck GetContentCheck();
    // LoadFromBytes, then the content check on a whole read.
    LoadResult LoadChecked(std::vector<std::uint8_t> image);
    // The payload that Save puts in the container.
    std::vector<std::uint8_t> SavePayload() const;

    // A damaged file was loaded and has not been kept aside yet.
    bool HasUnsavedDamage() const { return !mDamagedFile.empty(); }

    friend bool operator==(const DataBase& a, const DataBase& b);

private:
    void WriteTables(IO::AESWriter& writer) const;
    bool KeepDamagedFile();

    std::map<std::string, std::shared_ptr<DataTable>> tableMap;
    std::string mDamagedFile;
    bool mKeepPrevious = true;
    // The bytes the save file holds as far as this store knows: what loaded sound or what
    // it wrote last; empty when unknown.
    std::vector<std::uint8_t> mOnDisk;
};

}  // namespace Corvantis::Data
