/*
 * Keeps a game's store of tables, rows and fields in memory, and moves it to and from one binary
 * save file. Each level loads and saves itself in the same order, name, attributes, then contents,
 * and passes the same reader or writer down to the next. Loading checks counts, repeated names,
 * leftover bytes, the checksum and an optional check by the game, and turns to the previous copy
 * when the file fails. Saving builds the full image in memory before it touches the disk. What
 * loading learnt, the bytes on disk and whether they were damaged, decides later whether saving
 * skips the write, sets the old file aside or keeps it as the previous copy.
 */
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <corvantis/io/DataBase.h>
#include <engine/errors.h>
#include <engine/files.h>
#include <engine/world.h>

namespace Corvantis::LType {

// These names are the kind tags stored in save files, so changing one makes fields saved earlier
// load as Null. A value outside the enumeration gives a null pointer, which TypeTag turns into a
// number.
const char* FieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::Null: return "Null";
        case FieldType::Boolean: return "Boolean";
        case FieldType::Byte: return "Byte";
        case FieldType::SByte: return "SByte";
        case FieldType::Int16: return "Int16";
        case FieldType::UInt16: return "UInt16";
        case FieldType::Int32: return "Int32";
        case FieldType::UInt32: return "UInt32";
        case FieldType::Int64: return "Int64";
        case FieldType::UInt64: return "UInt64";
        case FieldType::Single: return "Single";
        case FieldType::Double: return "Double";
        case FieldType::Char: return "Char";
        case FieldType::Decimal: return "Decimal";
        case FieldType::String: return "String";
    }
    return nullptr;
}

}  // namespace Corvantis::LType

namespace Corvantis::Data {
namespace {

// Attributes are fields and may carry attributes of their own; a damaged file could nest
// them deeper than any store ever does and exhaust the stack.
constexpr int kMaxNesting = 64;
// One count per thread, so loads running side by side do not add up.
thread_local int tNesting = 0;

// Lives as long as one DataField::Load call, so the count equals the depth of fields within
// fields. Depth 64 still loads, 65 throws.
class NestingGuard {
public:
    NestingGuard() {
        if (++tNesting > kMaxNesting) {
            // Taken back by hand, because the destructor does not run for an object whose
            // constructor throws.
            --tNesting;
            throw Engine::FormatError("Attributes are nested too deeply.");
        }
    }
    ~NestingGuard() { --tNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// The fewest bytes a stored row or field takes: an empty name, an empty attribute block and a
// zero count (a field: an empty key, an empty attribute block and an empty kind tag).
constexpr std::size_t kMinRowBytes = 1 + 4 + 4;
// That is 6 bytes for a field and 9 for a row. ReadCount divides the bytes left by these sizes:
// with 100 bytes left, a field count above 16 is refused.
constexpr std::size_t kMinFieldBytes = 1 + 4 + 1;

// A count of elements that follow: negative, or more than the bytes left could hold, is
// damage, found before anything is read for it. The table count has no upper bound here:
// the tables of a file cut short are read up to the cut and kept.
std::int32_t ReadCount(IO::AESReader& reader, std::size_t minBytes, const char* what) {
    // Noted before the read, so the message points at the count itself and not behind it.
    std::size_t at = reader.Position();
    std::int32_t count = reader.ReadInt32();
    // A negative count is caught before the cast would make it huge, and a minBytes of 0 skips the
    // division.
    if (count < 0 || (minBytes != 0 && static_cast<std::size_t>(count) > reader.Remaining() / minBytes)) {
        throw Engine::FormatError("Impossible " + std::string(what) + " count " + ToText(count) + " at byte offset " +
                                  ToText(static_cast<std::int64_t>(at)) + ".");
    }
    return count;
}

[[noreturn]] void ThrowRepeatedKey(const std::string& key) {
    throw Engine::ArgumentError("An item with the same key has already been added. Key: " + key);
}

// A kind without a name is written as its number; reading such a tag back gives Null.
std::string TypeTag(FieldType type) {
    const char* name = LType::FieldTypeName(type);
    return name ? std::string(name) : ToText(static_cast<std::int32_t>(type));
}

// UTC down to the second, such as 20240131-235959. Two calls within one second give the same text.
std::string TimeStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace

// Only reports the mismatch; what the caller gets instead is up to the caller.
void LogWrongKind(const std::string& key, FieldType stored, FieldType wanted) {
    DLog::LogError("InvalidCastException: Specified cast is not valid. Key = " + key + " , Type = " + TypeTag(stored) +
                   " , Wanted = " + TypeTag(wanted));
}

// --- DataAttribute ---------------------------------------------------------------------

DataAttribute::DataAttribute() = default;
// Defaulted here, where DataField is complete: the map holds DataField objects, and each of these
// holds a DataAttribute itself.
DataAttribute::~DataAttribute() = default;
DataAttribute::DataAttribute(DataAttribute&&) noexcept = default;
DataAttribute& DataAttribute::operator=(DataAttribute&&) noexcept = default;

// Copies the whole map, nested attributes included, so the copy and the original share nothing.
DataAttribute::DataAttribute(const DataAttribute& other)
    : attributes(other.attributes ? std::make_unique<std::map<std::string, DataField>>(*other.attributes) : nullptr) {}

DataAttribute& DataAttribute::operator=(const DataAttribute& other) {
    if (this != &other) {
        attributes = other.attributes ? std::make_unique<std::map<std::string, DataField>>(*other.attributes) : nullptr;
    }
    return *this;
}

// Null means there is no such attribute. The pointer leads into the map and is good only until
// that entry is removed or the map replaced.
const DataValue* DataAttribute::Get(const std::string& keyParameter) const {
    const DataField* field = Find(keyParameter);
    return field ? &field->Value() : nullptr;
}

const DataField* DataAttribute::Find(const std::string& keyParameter) const {
    if (!attributes) {
        return nullptr;
    }
    auto it = attributes->find(keyParameter);
    return it == attributes->end() ? nullptr : &it->second;
}

// No value removes the entry; a value sets it, creating the map when first needed. Removing the
// last entry leaves an empty map, which is saved and compared like no map at all.
void DataAttribute::Set(const std::string& keyParameter, std::optional<DataValue> value) {
    if (!value) {
        if (attributes) {
            attributes->erase(keyParameter);
        }
        return;
    }
    if (!attributes) {
        attributes = std::make_unique<std::map<std::string, DataField>>();
    }
    auto it = attributes->find(keyParameter);
    if (it != attributes->end()) {
        // Only the value changes; attributes which the existing field carries stay. Put differs:
        // it replaces the whole field.
        it->second.SetValue(std::move(*value));
    } else {
        attributes->emplace(keyParameter, DataField(keyParameter, std::move(*value)));
    }
}

void DataAttribute::Put(DataField field) {
    if (!attributes) {
        attributes = std::make_unique<std::map<std::string, DataField>>();
    }
    std::string key = field.Key();
    (*attributes)[key] = std::move(field);
}

// True for an empty map too, unlike a test on Count.
bool DataAttribute::HasMap() const { return attributes.get() != nullptr; }
const std::map<std::string, DataField>* DataAttribute::Map() const { return attributes.get(); }

std::size_t DataAttribute::Count() const { return attributes ? attributes->size() : 0; }

// Reads into a map of its own and installs it at the end, so an error half-way leaves the present
// attributes alone. A count of 0 also leaves them as they are.
void DataAttribute::Load(IO::AESReader& _loader) {
    std::int32_t count = ReadCount(_loader, kMinFieldBytes, "attribute");
    if (count == 0) {
        return;
    }
    auto map = std::make_unique<std::map<std::string, DataField>>();
    for (std::int32_t i = 0; i < count; ++i) {
        DataField field;
        field.Load(_loader);
        // Copied first, since emplace may empty the field even when the key is refused, and the
        // error message still needs it.
        std::string key = field.Key();
        if (!map->emplace(key, std::move(field)).second) {
            ThrowRepeatedKey(key);
        }
    }
    attributes = std::move(map);
}

// The map is ordered by key, so equal attributes give equal bytes whatever order they were set in.
// DataBase::Save depends on that when it compares images.
void DataAttribute::Save(IO::AESWriter& _writer) const {
    std::int32_t count = attributes ? static_cast<std::int32_t>(attributes->size()) : 0;
    _writer.WriteInt(count);
    if (count > 0) {
        for (const auto& [key, field] : *attributes) {
            field.Save(_writer);
        }
    }
}

bool operator==(const DataAttribute& a, const DataAttribute& b) {
    if (a.Count() != b.Count()) {
        return false;
    }
    // Reached with equal counts, so when they are not 0 both maps exist and may be dereferenced.
    return a.Count() == 0 || *a.attributes == *b.attributes;
}

// --- DataField -------------------------------------------------------------------------

DataField::DataField(std::string _key, DataValue _value) : mKey(std::move(_key)) { SetValue(std::move(_value)); }

// Sets kind and value together. SaveByType throws if the two ever disagree.
void DataField::SetValue(DataValue value) {
    mValueType = KindOf(value);
    mValue = std::move(value);
}

// Compares the tag with the names from 1 to String. An unknown tag gives Null, and Load then reads
// no value for the field.
FieldType DataField::GetValueTypeByString(std::string_view tag) {
    for (int i = 1; i <= static_cast<int>(FieldType::String); ++i) {
        if (tag == LType::FieldTypeName(static_cast<FieldType>(i))) {
            return static_cast<FieldType>(i);
        }
    }
    return FieldType::Null;
}

// Reads key, attributes, kind tag and value in the order Save writes them. The attributes are
// fields too and come back here, which is why the guard stands before the first read.
void DataField::Load(IO::AESReader& _loader) {
    NestingGuard guard;
    mKey = _loader.ReadString();
    mAttribut.Load(_loader);
    mValueType = GetValueTypeByString(_loader.ReadString());
    // Drops an older value, so a field that loads as Null holds nothing.
    mValue = DataValue();
    if (mValueType != FieldType::Null) {
        LoadByType(_loader);
    }
}

// Each read returns exactly the type of its kind, and that type picks the variant's alternative. A
// read of another width would leave mValue and mValueType out of step, and the next save would
// throw.
void DataField::LoadByType(IO::AESReader& _loader) {
    switch (mValueType) {
        case FieldType::Boolean: mValue = _loader.ReadBoolean(); break;
        case FieldType::Byte: mValue = _loader.ReadByte(); break;
        case FieldType::SByte: mValue = _loader.ReadSByte(); break;
        case FieldType::Int16: mValue = _loader.ReadInt16(); break;
        case FieldType::UInt16: mValue = _loader.ReadUInt16(); break;
        case FieldType::Int32: mValue = _loader.ReadInt32(); break;
        case FieldType::UInt32: mValue = _loader.ReadUInt32(); break;
        case FieldType::Int64: mValue = _loader.ReadInt64(); break;
        case FieldType::UInt64: mValue = _loader.ReadUInt64(); break;
        case FieldType::Single: mValue = _loader.ReadSingle(); break;
        case FieldType::Double: mValue = _loader.ReadDouble(); break;
        case FieldType::Char: mValue = _loader.ReadChar(); break;
        case FieldType::Decimal: mValue = _loader.ReadDecimal(); break;
        case FieldType::String: mValue = _loader.ReadString(); break;
        case FieldType::Null: mValue = DataValue(); break;
    }
}

// The tag goes ahead of the value because the reader needs it to know how many bytes follow. A
// Null field ends with its tag.
void DataField::Save(IO::AESWriter& _writer) const {
    _writer.WriteString(mKey);
    mAttribut.Save(_writer);
    _writer.WriteString(TypeTag(mValueType));
    if (mValueType != FieldType::Null) {
        SaveByType(_writer);
    }
}

void DataField::SaveByType(IO::AESWriter& _writer) const {
    auto value = static_cast<int>(mValueType);
    // Only a warning: Save has written the kind as a number, which reads back as Null with no
    // value bytes, so leaving the value out keeps the stream in step.
    if (value < 1 || value > static_cast<int>(FieldType::String)) {
        DLog::LogWarningFormat("暂不支持的类型,无法存储对应的数据.Key = {0} , Type ={1}", mKey, TypeTag(mValueType));
        return;
    }
    // The variant's alternatives stand in the order of FieldType, so index and kind must be equal.
    // Throwing here prevents bytes that a reader would take for a different kind.
    if (static_cast<int>(mValue.index()) != value) {
        throw Engine::InvalidOperationError("The value of field " + mKey + " is not of its kind " +
                                            TypeTag(mValueType) + ".");
    }
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Exact type tests, since a conversion could pick a writer of the wrong width. A value
            // that matches no branch writes nothing.
            if constexpr (std::is_same_v<T, bool>)
                _writer.WriteBool(v);
            else if constexpr (std::is_same_v<T, std::uint8_t>)
                _writer.WriteByte(v);
            else if constexpr (std::is_same_v<T, std::int8_t>)
                _writer.WriteSByte(v);
            else if constexpr (std::is_same_v<T, std::int16_t>)
                _writer.WriteShort(v);
            else if constexpr (std::is_same_v<T, std::uint16_t>)
                _writer.WriteUShort(v);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                _writer.WriteInt(v);
            else if constexpr (std::is_same_v<T, std::uint32_t>)
                _writer.WriteUInt(v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                _writer.WriteLong(v);
            else if constexpr (std::is_same_v<T, std::uint64_t>)
                _writer.WriteULong(v);
            else if constexpr (std::is_same_v<T, float>)
                _writer.WriteFloat(v);
            else if constexpr (std::is_same_v<T, double>)
                _writer.WriteDouble(v);
            else if constexpr (std::is_same_v<T, char16_t>)
                _writer.WriteChar(v);
            else if constexpr (std::is_same_v<T, IO::Decimal>)
                _writer.WriteDecimal(v);
            else if constexpr (std::is_same_v<T, std::string>)
                _writer.WriteString(v);
        },
        mValue);
}

// The indexes are compared before the visit, and && stops there when they differ; std::get would
// throw on a different alternative.
bool operator==(const DataField& a, const DataField& b) {
    return a.mKey == b.mKey && a.mValueType == b.mValueType && a.mAttribut == b.mAttribut &&
           a.mValue.index() == b.mValue.index() &&
           std::visit(
               [&](const auto& left) {
                   using T = std::decay_t<decltype(left)>;
                   const T& right = std::get<T>(b.mValue);
                   // By the same rule 0.0 and -0.0 count as different.
                   if constexpr (std::is_floating_point_v<T>) {
                       // Bit for bit, so a NaN that was saved compares equal to its copy
                       // (float and double have no padding bits here).
                       // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
                       return std::memcmp(&left, &right, sizeof(T)) == 0;
                   } else {
                       return left == right;
                   }
               },
               a.mValue);
}

// --- DataRow ---------------------------------------------------------------------------

std::vector<std::string> DataRow::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, field] : fieldMap) {
        keys.push_back(key);
    }
    return keys;
}

// Returns the field of that name, adding a Null one if there is none; an existing field keeps its
// value.
DataField& DataRow::AddField(const std::string& _fieldName) {
    auto it = fieldMap.find(_fieldName);
    if (it == fieldMap.end()) {
        it = fieldMap.emplace(_fieldName, DataField(_fieldName, DataValue())).first;
    }
    return it->second;
}

void DataRow::RemoveField(const std::string& _fieldName) { fieldMap.erase(_fieldName); }

const DataValue* DataRow::Get(const std::string& _fieldKey) const {
    const DataField* field = SearchField(_fieldKey);
    return field ? &field->Value() : nullptr;
}

// No value removes the field, whereas a DataValue of kind Null keeps it with nothing in it.
// Setting an existing field leaves its attributes alone.
void DataRow::Set(const std::string& _fieldKey, std::optional<DataValue> value) {
    if (!value) {
        fieldMap.erase(_fieldKey);
        return;
    }
    auto it = fieldMap.find(_fieldKey);
    if (it != fieldMap.end()) {
        it->second.SetValue(std::move(*value));
    } else {
        fieldMap.emplace(_fieldKey, DataField(_fieldKey, std::move(*value)));
    }
}

// Null when the row has no such field; nothing is added, unlike AddField.
DataField* DataRow::SearchField(const std::string& _fieldkey) {
    auto it = fieldMap.find(_fieldkey);
    return it == fieldMap.end() ? nullptr : &it->second;
}

const DataField* DataRow::SearchField(const std::string& _fieldkey) const {
    auto it = fieldMap.find(_fieldkey);
    return it == fieldMap.end() ? nullptr : &it->second;
}

// Adds to what the row holds, so it is meant for a fresh row: a key already present raises the
// repeated-key error just like a key stored twice.
void DataRow::Load(IO::AESReader& _loader) {
    mKey = _loader.ReadString();
    mAttribut.Load(_loader);
    std::int32_t count = ReadCount(_loader, kMinFieldBytes, "field");
    for (std::int32_t i = 0; i < count; ++i) {
        DataField field;
        field.Load(_loader);
        std::string key = field.Key();
        if (!fieldMap.emplace(key, std::move(field)).second) {
            ThrowRepeatedKey(key);
        }
    }
}

// Mirrors Load. Each field writes its own key, so the map's key has to be the same text.
void DataRow::Save(IO::AESWriter& _writer) const {
    _writer.WriteString(mKey);
    mAttribut.Save(_writer);
    _writer.WriteInt(static_cast<std::int32_t>(fieldMap.size()));
    for (const auto& [key, field] : fieldMap) {
        field.Save(_writer);
    }
}

bool operator==(const DataRow& a, const DataRow& b) {
    return a.mKey == b.mKey && a.mAttribut == b.mAttribut && a.fieldMap == b.fieldMap;
}

// --- DataTable -------------------------------------------------------------------------

std::vector<std::string> DataTable::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, row] : rowMap) {
        keys.push_back(key);
    }
    return keys;
}

// Returns the present row unchanged or makes an empty one that carries the name as its key.
DataRow& DataTable::AddRow(const std::string& _rowName) {
    auto& slot = rowMap[_rowName];
    if (!slot) {
        slot = std::make_shared<DataRow>(_rowName);
    }
    return *slot;
}

void DataTable::RemoveRow(const std::string& _rowName) { rowMap.erase(_rowName); }

// The pointer does not own the row; it lasts while the table, or somebody else's shared pointer,
// keeps the row.
DataRow* DataTable::Get(const std::string& _rowKey) const {
    auto it = rowMap.find(_rowKey);
    return it == rowMap.end() ? nullptr : it->second.get();
}

// Files the row under _rowKey, replacing the one there; null removes it. Save writes the row's own
// key, so the two must agree for the row to come back under the same name.
void DataTable::Set(const std::string& _rowKey, std::shared_ptr<DataRow> row) {
    if (row) {
        rowMap[_rowKey] = std::move(row);
    } else {
        rowMap.erase(_rowKey);
    }
}

void DataTable::Load(IO::AESReader& _loader) {
    mTableName = _loader.ReadString();
    mAttribut.Load(_loader);
    std::int32_t count = ReadCount(_loader, kMinRowBytes, "row");
    for (std::int32_t i = 0; i < count; ++i) {
        auto row = std::make_shared<DataRow>();
        // Loaded in full before it joins the table, so a row cut short is never added.
        row->Load(_loader);
        std::string key = row->Key();
        if (!rowMap.emplace(key, std::move(row)).second) {
            ThrowRepeatedKey(key);
        }
    }
}

void DataTable::Save(IO::AESWriter& _writer) const {
    _writer.WriteString(mTableName);
    mAttribut.Save(_writer);
    _writer.WriteInt(static_cast<std::int32_t>(rowMap.size()));
    for (const auto& [key, row] : rowMap) {
        // By now the row count has been written, so the writer's content is useless after this
        // throw. DataBase::Save drops its writer in that case and leaves the file alone.
        if (!row) {
            throw Engine::NullReferenceError("Row " + key + " of table " + mTableName + " is missing.");
        }
        row->Save(_writer);
    }
}

bool operator==(const DataTable& a, const DataTable& b) {
    if (a.mTableName != b.mTableName || !(a.mAttribut == b.mAttribut) || a.rowMap.size() != b.rowMap.size()) {
        return false;
    }
    // Walks both maps side by side, which needs equal sizes, tested above, and the same key order.
    // The rows themselves are compared, not their pointers.
    for (auto left = a.rowMap.begin(), right = b.rowMap.begin(); left != a.rowMap.end(); ++left, ++right) {
        if (left->first != right->first || !left->second || !right->second || !(*left->second == *right->second)) {
            return false;
        }
    }
    return true;
}

// --- DataBase --------------------------------------------------------------------------

// The current world owns the store; it is kept once loaded (a load that throws keeps none).
DataBase& DataBase::Data() {
    return Engine::World::Current().Own<DataBase>([] {
        auto store = std::make_unique<DataBase>();
        store->Load();
        return store;
    });
}

void DataBase::ResetForTests() { Engine::World::Current().DropOwned<DataBase>(); }

// The two parts are joined as they stand, with no separator put between them.
std::string DataBase::FilePath() { return GameCore::AppPersistentAssetsPath() + cDatafile; }

std::string DataBase::PreviousFilePath() { return FilePath() + ".previous"; }

// Adds the tables of one image to this store and reports failure in the result instead of
// throwing. Tables completed before an error stay in tableMap, which is how part of a damaged file
// can be kept; the table being read at that moment is lost.
DataBase::LoadResult DataBase::LoadFromBytes(std::vector<std::uint8_t> image) {
    LoadResult result;
    // Made outside the try block because its position is still needed after an error.
    IO::AESReader reader(std::move(image));
    try {
        std::int32_t count = ReadCount(reader, 0, "table");
        for (std::int32_t i = 0; i < count; ++i) {
            auto table = std::make_shared<DataTable>();
            table->Load(reader);
            std::string name = table->TableName();
            // A table joins the store only once all its rows are read.
            if (!tableMap.emplace(name, std::move(table)).second) {
                ThrowRepeatedKey(name);
            }
        }
        // The tables must use the payload exactly: bytes left over mean the counts were
        // read wrong, and a file with no table at all is not what any store writes.
        if (reader.Remaining() != 0) {
            throw Engine::FormatError(ToText(static_cast<std::int64_t>(reader.Remaining())) +
                                      " bytes follow the last table.");
        }
        if (count == 0) {
            throw Engine::FormatError("The file holds no table.");
        }
        // Tested last, so damage that upsets the structure is reported with the place where
        // reading stopped. An image without a seal passes.
        if (reader.Seal() == IO::SealState::Broken) {
            throw Engine::FormatError("The file's checksum does not match its contents.");
        }
        reader.Close();
    } catch (const std::exception& e) {
        result.complete = false;
        result.error = Engine::DescribeException(e);
    }
    // After a read past the end this is the end of the readable data, as the reader moves there
    // before it throws.
    result.stoppedAt = reader.Position();
    return result;
}

namespace {
// The check the game installed in the current world, beside the store it reads.
struct ContentCheckSlot {
    DataBase::ContentCheck check = nullptr;
};
}  // namespace

// Replaces the check set before; null turns checking off.
void DataBase::SetContentCheck(ContentCheck check) { Engine::World::Current().Own<ContentCheckSlot>().check = check; }

DataBase::ContentCheck DataBase::GetContentCheck() {
    // Looks without creating a slot, so a world where no check was set simply gives null.
    const ContentCheckSlot* slot = Engine::World::Current().FindOwned<ContentCheckSlot>();
    return slot ? slot->check : nullptr;
}

// Runs the game's check on top of the structural ones. It sees only complete stores and answers
// with an empty text or a description of the problem. The tables stay loaded even when it objects.
DataBase::LoadResult DataBase::LoadChecked(std::vector<std::uint8_t> image) {
    LoadResult result = LoadFromBytes(std::move(image));
    ContentCheck check = GetContentCheck();
    if (result.complete && check) {
        std::string problem = check(*this);
        if (!problem.empty()) {
            result.complete = false;
            result.error = problem;
        }
    }
    return result;
}

void DataBase::Load() {
    std::string path = FilePath();
    // No file is the normal state before the first save, so the store stays empty and no damage is
    // noted.
    if (!Engine::Files::Exists(path)) {
        return;
    }
    std::vector<std::uint8_t> image;
    LoadResult result;
    try {
        image = Engine::Files::ReadAllBytes(path);
        // Passes a copy, as the bytes are wanted again below for mOnDisk.
        result = LoadChecked(image);
    } catch (const std::exception& e) {
        result.complete = false;
        result.error = Engine::DescribeException(e);
    }
    if (result.complete) {
        // Kept only for a file that loaded fully, so Save can tell whether anything changed and
        // knows that the file deserves to become the previous copy.
        mOnDisk = std::move(image);
        return;
    }
    // Remembered until Save has put the file aside. With mKeepPrevious off, Save will not
    // overwrite the previous copy with the damaged file.
    mDamagedFile = path;
    mKeepPrevious = false;
    // One message for the damage and what is done about it.
    std::string damage = "The save file is damaged at byte offset " +
                         ToText(static_cast<std::int64_t>(result.stoppedAt)) + ": " + result.error;
    std::string previous = PreviousFilePath();
    if (!Engine::Files::Exists(previous)) {
        DLog::LogError(damage + " There is no previous copy; what could be read of the damaged file is kept.");
        return;
    }
    // A separate store, so a previous copy that fails as well does not mix its tables with those
    // saved from the damaged file.
    DataBase copy;
    LoadResult copyResult;
    try {
        copyResult = copy.LoadChecked(Engine::Files::ReadAllBytes(previous));
    } catch (const std::exception& e) {
        copyResult.complete = false;
        copyResult.error = Engine::DescribeException(e);
    }
    if (!copyResult.complete) {
        DLog::LogError(damage + " The previous copy is damaged too (" + copyResult.error +
                       "); what could be read of the damaged file is kept.");
        return;
    }
    // Replaces whatever was read of the damaged file. mOnDisk stays empty, so the next Save does
    // write, even if nothing is changed until then.
    tableMap = std::move(copy.tableMap);
    DLog::LogError(damage + " The previous copy " + previous + " is sound and is loaded instead.");
}

// Copies the damaged file to a new name beside it. False means the copy failed: Save must then
// stop, and mDamagedFile stays set so that the next Save tries again.
bool DataBase::KeepDamagedFile() {
    std::string aside = mDamagedFile + ".damaged-" + TimeStamp();
    // Names taken within the same second get -2, -3 and so on, so an earlier copy is not
    // overwritten.
    for (int n = 2; Engine::Files::Exists(aside); ++n) {
        aside = mDamagedFile + ".damaged-" + TimeStamp() + "-" + ToText(n);
    }
    try {
        // If the file has gone in the meantime there is nothing to keep, and that counts as
        // success.
        if (Engine::Files::Exists(mDamagedFile)) {
            Engine::Files::WriteAllBytes(aside, Engine::Files::ReadAllBytes(mDamagedFile));
            DLog::LogError("The save file was damaged; it is kept as " + aside);
        }
    } catch (const std::exception& e) {
        DLog::LogError("The damaged save file could not be kept aside, so it is not replaced: " +
                       Engine::DescribeException(e));
        return false;
    }
    mDamagedFile.clear();
    return true;
}

// The table count, then each table, as LoadFromBytes expects them. A null table throws with the
// count already written.
void DataBase::WriteTables(IO::AESWriter& writer) const {
    writer.WriteInt(static_cast<std::int32_t>(tableMap.size()));
    for (const auto& [name, table] : tableMap) {
        if (!table) {
            throw Engine::NullReferenceError("Table " + name + " is missing.");
        }
        table->Save(writer);
    }
}

// The plain bytes, without tag, margin or scrambling. The writer has no file name, so no file
// comes of it.
std::vector<std::uint8_t> DataBase::SavePayload() const {
    IO::AESWriter writer("");
    WriteTables(writer);
    return writer.Payload();
}

// True means the file holds the present contents, whether just written or unchanged; each failure
// is logged and gives false. The order matters: build the image, compare it, set a damaged file
// aside, write, then remember the bytes.
bool DataBase::Save() {
    try {
        // The image is built in memory and written only when complete: a writer bound to
        // the file would write what it holds even when a table fails half-way.
        IO::AESWriter writer("");
        WriteTables(writer);
        std::vector<std::uint8_t> image = writer.SealedFileImage();
        // Marks the nameless writer as finished, after the sealed image has been taken from it.
        writer.Close();
        if (!HasUnsavedDamage() && !mOnDisk.empty() && image == mOnDisk) {
            return true;  // the file holds this already; rewriting would only age the previous copy
        }
        // The damaged file must have its copy before the write below replaces it.
        if (HasUnsavedDamage() && !KeepDamagedFile()) {
            return false;
        }
        // The file becomes the previous copy only when its bytes are known from a good load or an
        // earlier save, and no damage was met.
        if (mKeepPrevious && !mOnDisk.empty()) {
            Engine::Files::WriteAllBytesKeepingPrevious(FilePath(), image, PreviousFilePath());
        } else {
            Engine::Files::WriteAllBytes(FilePath(), image);
        }
        // Only after the write succeeded; following a failure the old bytes remain here, so the
        // next Save does not take the file for current.
        mOnDisk = std::move(image);
        return true;
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
        return false;
    }
}

// Empties the memory only. The file keeps its contents until the next Save.
void DataBase::Clear() { tableMap.clear(); }

// Returns the table of that name, or makes an empty one. The caller shares ownership with the
// store.
std::shared_ptr<DataTable> DataBase::AddTable(const std::string& _tableName) {
    auto& slot = tableMap[_tableName];
    if (!slot) {
        slot = std::make_shared<DataTable>(_tableName);
    }
    return slot;
}

void DataBase::AddFromTable(std::shared_ptr<DataTable> _table) {
    if (!_table) {
        throw Engine::ArgumentNullError("_table");
    }
    // Read before the pointer is moved away. When the name is already taken, emplace keeps the
    // table that is there.
    std::string name = _table->TableName();
    tableMap.emplace(name, std::move(_table));
}

// Sharing ownership keeps the table alive for the caller even after it leaves the store.
std::shared_ptr<DataTable> DataBase::Get(const std::string& _tableName) const {
    auto it = tableMap.find(_tableName);
    return it == tableMap.end() ? nullptr : it->second;
}

// Files the table under _tableName, replacing the one there; null removes it. As with rows, Save
// writes the table's own name, so both names must agree.
void DataBase::Set(const std::string& _tableName, std::shared_ptr<DataTable> _table) {
    if (_table) {
        tableMap[_tableName] = std::move(_table);
        return;
    }
    auto it = tableMap.find(_tableName);
    if (it != tableMap.end()) {
        tableMap.erase(it);
    } else {
        DLog::LogWarning("No table " + _tableName + " to remove; nothing was added.");
    }
}

std::vector<std::string> DataBase::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [name, table] : tableMap) {
        keys.push_back(name);
    }
    return keys;
}

// The shared pointer to the table ends with this call, so the returned row relies on the store
// still holding the table.
DataRow* DataBase::SearchDataRow(const std::string& _table, const std::string& _rowkey) const {
    auto table = Get(_table);
    return table ? table->Get(_rowkey) : nullptr;
}

// Null if the table, the row or the field is absent; nothing is created on the way. The result may
// be used to change the field in place.
DataField* DataBase::SearchField(const std::string& _table, const std::string& _rowkey,
                                 const std::string& _fieldkey) const {
    DataRow* row = SearchDataRow(_table, _rowkey);
    return row ? row->SearchField(_fieldkey) : nullptr;
}

// Compares contents only; the state of the file on disk plays no part. A missing table makes the
// stores unequal.
bool operator==(const DataBase& a, const DataBase& b) {
    if (a.tableMap.size() != b.tableMap.size()) {
        return false;
    }
    for (auto left = a.tableMap.begin(), right = b.tableMap.begin(); left != a.tableMap.end(); ++left, ++right) {
        if (left->first != right->first || !left->second || !right->second || !(*left->second == *right->second)) {
            return false;
        }
    }
    return true;
}

}  // namespace Corvantis::Data
