#pragma once
// The common form of the configuration tables: records read field by field from a
// container image (a record count, then the records back to back), keyed by id and kept
// in file order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <corvantis/io/AesStream.h>

namespace ScriptProject::Config {

class ConfigBase {
public:
    ConfigBase() = default;
    ConfigBase(const ConfigBase&) = delete;
    ConfigBase& operator=(const ConfigBase&) = delete;
    virtual ~ConfigBase() = default;
};

// Loads one table. Missing file: empty table (the file lookup logs). A count of 0 or less:
// empty. A repeated id or a file shorter than its count raises Engine::ArgumentError or
// Engine::EndOfStreamError.
template <class Record>
class ConfigTable : public ConfigBase {
public:
    using ConfigData = Record;

    // The record with that id, or nullptr.
    const Record* Item(std::int32_t id) const {
        auto it = mIndex.find(id);
        return it == mIndex.end() ? nullptr : mRecords[it->second].get();
    }
    const Record* operator[](std::int32_t id) const { return Item(id); }
    // Fresh lists in file order; the records are the table's own.
    std::vector<std::int32_t> Keys() const {
        std::vector<std::int32_t> keys;
        keys.reserve(mRecords.size());
        for (const auto& record : mRecords) {
            keys.push_back(record->id);
        }
        return keys;
    }
    std::vector<const Record*> Values() const {
        std::vector<const Record*> values;
        values.reserve(mRecords.size());
        for (const auto& record : mRecords) {
            values.push_back(record.get());
        }
        return values;
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(mRecords.size()); }

    // Reads a table image (what the table file holds); used by the constructors and by
    // tools that check table files.
    void LoadFromBytes(std::vector<std::uint8_t> bytes);

protected:
    void LoadFile(const char* fileName);

private:
    std::vector<std::unique_ptr<Record>> mRecords;
    std::unordered_map<std::int32_t, std::size_t> mIndex;
};

// Raises the error for an id already in a table.
[[noreturn]] void ThrowRepeatedId(const char* table, std::int32_t id);
std::optional<std::vector<std::uint8_t>> LoadTableFile(const char* fileName);
// Inside a catch block: raises the error being handled again, of the same kind, its text
// led by the table file's name, so a damaged table says which file it is.
[[noreturn]] void ThrowNamingTableFile(const char* fileName);

template <class Record>
void ConfigTable<Record>::LoadFromBytes(std::vector<std::uint8_t> bytes) {
    Corvantis::IO::AESReader reader(std::move(bytes));
    std::int32_t count = reader.ReadInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<Record>(reader);
        if (mIndex.contains(record->id)) {
            ThrowRepeatedId(Record::kTableName, record->id);
        }
        mIndex.emplace(record->id, mRecords.size());
        mRecords.push_back(std::move(record));
    }
    reader.Close();
}

template <class Record>
void ConfigTable<Record>::LoadFile(const char* fileName) {
    if (auto bytes = LoadTableFile(fileName)) {
        try {
            LoadFromBytes(std::move(*bytes));
        } catch (const std::exception&) {
            ThrowNamingTableFile(fileName);
        }
    }
}

}  // namespace ScriptProject::Config
