/*
 * Turns one CSV source per table into the binary image of that table, or into a list of errors
 * with no image at all. Compile drives the work: ReadTable loads a source, splits it into records,
 * checks the bytes of the cells and picks out the columns its TableSpec names; then references
 * between tables are checked, and Encode writes the tables. The specs are the shared contract:
 * their column order fixes the order of Record::cells, the column numbers used in the cross-table
 * checks and the order of the fields written. Each stage relies on what the one before it has
 * refused, so their order matters. Errors are collected rather than thrown, so one run can report
 * several.
 */
#include "table_compiler.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string_view>

#include <corvantis/io/AesStream.h>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace TableCompiler {
namespace {

// Far above any real table, far below what would exhaust memory.
constexpr std::size_t kMaxSourceBytes = 16u << 20;
constexpr std::size_t kMaxCellBytes = 64u << 10;

// Decides both how ParseCell reads a cell and what Encode writes for it: a string for Text, a
// count and its values for IntList, a single number for the rest.
enum class Kind { Int, Text, IntList, ItemType, MissionType };

// The name is looked up in the header line, so a source may hold its columns in another order than
// the spec.
struct Column {
    const char* name;
    Kind kind;
};

// The name is also the stem of the source file and the key in the maps of tables and results. The
// span does not own its columns, so it must point at arrays that last, as the constants below do.
struct TableSpec {
    const char* name;
    std::span<const Column> columns;
};

// ReadTable takes column 0 as the id of every table, so "id" must stay first in each of these
// arrays. Compile's checkItems likewise reads the item id from column 1.
constexpr Column kIdAndItem[] = {{"id", Kind::Int}, {"itemid", Kind::Int}};
constexpr Column kLevelColumns[] = {{"id", Kind::Int}, {"resname", Kind::Text}};
constexpr Column kLevelGroupColumns[] = {{"id", Kind::Int}, {"levels", Kind::IntList}};
// Compile reads the type as column 2 and the resname as column 3; moving a column here means
// changing those numbers too.
constexpr Column kItemColumns[] = {{"id", Kind::Int},       {"name", Kind::Text},     {"type", Kind::ItemType},
                                   {"resname", Kind::Text}, {"iconname", Kind::Text}, {"context", Kind::Text},
                                   {"value", Kind::Int}};
// Compile reads itemid as column 3 and itemcount as column 4.
constexpr Column kAchievementColumns[] = {{"id", Kind::Int},     {"type", Kind::MissionType}, {"value", Kind::Int},
                                          {"itemid", Kind::Int}, {"itemcount", Kind::Int},    {"context", Kind::Text}};

// The tables in the order the game registers them.
constexpr TableSpec kSpecs[] = {
    {"LevelConfig", kLevelColumns},     {"LevelGroupConfig", kLevelGroupColumns},
    {"ItemConfig", kItemColumns},       {"PlaneSkinConfig", kIdAndItem},
    {"BulletSkinConfig", kIdAndItem},   {"AchievementConfig", kAchievementColumns},
    {"LotteryPlaneConfig", kIdAndItem}, {"LotteryBulletConfig", kIdAndItem},
};

// The names an enumeration column accepts, and their values.
struct EnumName {
    std::string_view name;
    std::int32_t value;
};
// The values 1 and 2 are repeated as plain numbers in Compile's item checks, and the names in
// ParseCell's error message, so a change here must be made there as well.
constexpr EnumName kItemTypes[] = {{"none", 0}, {"plane", 1}, {"bullet", 2}, {"gold", 3}};
constexpr EnumName kMissionTypes[] = {{"none", 0}, {"stackLevel", 1}};

// The match is exact, case included, so "Plane" is not found; callers trim the text first.
std::optional<std::int32_t> EnumValue(std::span<const EnumName> names, const std::string& text) {
    for (const EnumName& entry : names) {
        if (entry.name == text) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// One parsed cell value: numbers for Int and the enumerations, a list for IntList.
struct Cell {
    // The raw cell, set for every kind and not trimmed.
    std::string text;
    std::int32_t number = 0;
    std::vector<std::int32_t> list;
};

// One accepted row, with exactly one cell for each column of the spec, in spec order. The line is
// kept so the cross-table checks can still point into the source.
struct Record {
    int line = 0;
    std::vector<Cell> cells;
    // Meaningful for number and enumeration columns; Text and IntList cells leave the number at 0.
    // The column must be within the spec, as nothing checks it here.
    std::int32_t Int(std::size_t column) const { return cells[column].number; }
};

struct Table {
    std::string file;
    std::vector<Record> records;
};

// The line is where the record starts; a quoted cell with line breaks can carry the record over
// several lines.
struct CsvLine {
    int line = 0;
    std::vector<std::string> cells;
};

// RFC 4180 records: quoted cells may hold commas, quotes ("") and line breaks.
bool ParseCsv(const std::string& text, const std::string& file, std::vector<CsvLine>& out, std::vector<Error>& errors) {
    std::size_t i = 0;
    int line = 1;
    // A UTF-8 byte order mark is skipped, or it would become part of the first header name and
    // that column would not be found.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        i = 3;
    }
    while (i < text.size()) {
        CsvLine record;
        record.line = line;
        std::string cell;
        bool quoted = false;
        bool done = false;
        while (!done) {
            // The end of the text closes the last record, so a final line break is optional.
            // Inside quotes it is an error instead, reported at the line where the record began.
            if (i >= text.size()) {
                if (quoted) {
                    errors.push_back({file, record.line, "unterminated quoted cell"});
                    return false;
                }
                record.cells.push_back(cell);
                break;
            }
            char c = text[i];
            if (quoted) {
                if (c == '"') {
                    // A doubled quote stands for one quote and keeps the cell open, while a single
                    // one closes it: the source "a""b" with its outer quotes yields a"b.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                    } else {
                        quoted = false;
                        ++i;
                    }
                } else {
                    if (c == '\n') {
                        ++line;
                    }
                    cell += c;
                    ++i;
                }
            } else if (c == '"' && cell.empty()) {
                quoted = true;
                ++i;
            } else if (c == ',') {
                record.cells.push_back(cell);
                cell.clear();
                ++i;
            } else if (c == '\r' || c == '\n') {
                record.cells.push_back(cell);
                // CR LF is taken as one line end. Taken as two, it would count the line twice and
                // put every later error on the wrong line.
                i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
                ++line;
                done = true;
            } else {
                cell += c;
                ++i;
            }
        }
        bool blank = record.cells.size() == 1 && record.cells[0].empty();
        if (!blank) {
            out.push_back(std::move(record));
        }
    }
    return true;
}

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    // Some other character is known to exist by now, so this search cannot fail. For " a b " begin
    // is 1 and end is 3, which gives the 3 characters "a b".
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The whole trimmed text must be one decimal number that fits: "12x", "1.0" and "2147483648" are
// all refused. The output may have been written even when the result is false ("12x" leaves 12),
// so use it only on true.
bool ParseInt(const std::string& text, std::int32_t& out) {
    std::string t = Trim(text);
    if (t.empty()) {
        return false;
    }
    const char* begin = t.data();
    // from_chars takes a leading minus but not a plus, so the plus is stepped over here.
    if (*begin == '+') {
        ++begin;
    }
    auto [end, error] = std::from_chars(begin, t.data() + t.size(), out);
    return error == std::errc() && end == t.data() + t.size();
}

// Fills the member of the cell that its kind uses, or returns false with the reason in problem, to
// which ReadTable adds the file, line and column name.
bool ParseCell(Kind kind, const std::string& raw, Cell& cell, std::string& problem) {
    cell.text = raw;
    switch (kind) {
        case Kind::Text: return true;
        case Kind::Int:
            if (!ParseInt(raw, cell.number)) {
                problem = "not a whole 32-bit number: \"" + raw + "\"";
                return false;
            }
            return true;
        case Kind::IntList: {
            std::string t = Trim(raw);
            // An empty list is accepted at this level; Compile refuses it for level groups, where
            // it can say what is wrong.
            if (t.empty()) {
                return true;
            }
            std::stringstream parts(t);
            std::string part;
            // "1; 2;" gives 1 and 2, since getline yields no part after a trailing separator.
            // "1;;2" has an empty part in the middle, which ParseInt refuses.
            while (std::getline(parts, part, ';')) {
                std::int32_t v;
                if (!ParseInt(part, v)) {
                    problem = "not a list of whole numbers separated by ';': \"" + raw + "\"";
                    return false;
                }
                cell.list.push_back(v);
            }
            return true;
        }
        case Kind::ItemType: {
            // The test is whether a value was found, not whether it is nonzero, so "none" with its
            // value 0 passes.
            if (auto value = EnumValue(kItemTypes, Trim(raw))) {
                cell.number = *value;
                return true;
            }
            problem = "item type must be none, plane, bullet or gold: \"" + raw + "\"";
            return false;
        }
        case Kind::MissionType: {
            if (auto value = EnumValue(kMissionTypes, Trim(raw))) {
                cell.number = *value;
                return true;
            }
            problem = "mission type must be none or stackLevel: \"" + raw + "\"";
            return false;
        }
    }
    return false;
}

// Reads a table source that is a regular file of at most kMaxSourceBytes. It is opened
// without waiting, so a FIFO or a device in its place is refused instead of blocking.
bool ReadSource(const std::string& path, const std::string& shownName, std::string& text, std::vector<Error>& errors) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        errors.push_back({shownName, 0, "cannot open the table source"});
        return false;
    }
    struct stat info {};
    // Asking the open descriptor, not the path, makes the answer hold for the very file that is
    // read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errors.push_back({shownName, 0, "the table source is not a regular file"});
        return false;
    }
    if (info.st_size > static_cast<off_t>(kMaxSourceBytes)) {
        ::close(fd);
        errors.push_back(
            {shownName, 0, "the table source is larger than " + std::to_string(kMaxSourceBytes) + " bytes"});
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read, or one with nothing ready yet, is no failure and is tried again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            errors.push_back({shownName, 0, "cannot read the table source"});
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // The size from fstat was only a snapshot, so the limit is applied again as the text
        // grows; at most one buffer beyond it is held before giving up.
        if (text.size() > kMaxSourceBytes) {  // grew while being read
            ::close(fd);
            errors.push_back(
                {shownName, 0, "the table source is larger than " + std::to_string(kMaxSourceBytes) + " bytes"});
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Length of the UTF-8 sequence at text[i] (shortest forms only, no surrogates), or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        return 1;
    }
    // The lead byte gives the length. 80 to BF are continuation bytes, C0 and C1 could only start
    // overlong forms, and F5 upwards would lie beyond U+10FFFF, so these give 0.
    std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text is invalid; this test also keeps the reads below
    // within the string.
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Some lead bytes narrow the range of the second byte. E0 80 80 would be an overlong NUL, ED
    // A0 80 is the surrogate U+D800, F0 80 starts an overlong form and F4 90 passes U+10FFFF.
    unsigned char second = byte(i + 1);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

// What is wrong with a cell's bytes whatever its column: a NUL, bytes that are not
// UTF-8, or more than kMaxCellBytes.
std::optional<std::string> CellBytesProblem(const std::string& cell) {
    if (cell.size() > kMaxCellBytes) {
        return "longer than " + std::to_string(kMaxCellBytes) + " bytes";
    }
    // The step is the length of the sequence just checked, so the loop has no increment of its
    // own.
    for (std::size_t i = 0; i < cell.size();) {
        // NUL is valid one-byte UTF-8, so Utf8Length would let it through.
        if (cell[i] == '\0') {
            return std::string("holds a NUL byte");
        }
        std::size_t length = Utf8Length(cell, i);
        if (length == 0) {
            return "not valid UTF-8 at byte " + std::to_string(i + 1);
        }
        i += length;
    }
    return std::nullopt;
}

// Returns true only when no error was added. Bad bytes stop the work before the header is read,
// and a bad header before the rows, but within each of these stages it carries on to report
// further problems. After a false result the table may hold just the rows that passed.
bool ReadTable(const TableSpec& spec, const std::string& path, const std::string& shownName, Table& table,
               std::vector<Error>& errors) {
    table.file = shownName;
    std::string text;
    if (!ReadSource(path, shownName, text, errors)) {
        return false;
    }
    std::vector<CsvLine> lines;
    if (!ParseCsv(text, shownName, lines, errors)) {
        return false;
    }
    // Every cell, notes and header included, is text the game may show or look up.
    bool clean = true;
    for (const CsvLine& line : lines) {
        for (std::size_t c = 0; c < line.cells.size(); ++c) {
            if (auto problem = CellBytesProblem(line.cells[c])) {
                errors.push_back({shownName, line.line, "cell " + std::to_string(c + 1) + ": " + *problem});
                clean = false;
            }
        }
    }
    if (!clean) {
        return false;
    }
    // Blank lines were dropped by ParseCsv, so a source made only of them ends here too. Below
    // this point lines[0] exists.
    if (lines.empty()) {
        errors.push_back({shownName, 1, "missing header line"});
        return false;
    }
    // Column positions by header name; extra columns are notes and are ignored.
    std::vector<int> position;
    bool ok = true;
    for (const Column& column : spec.columns) {
        int found = -1;
        for (std::size_t i = 0; i < lines[0].cells.size(); ++i) {
            if (Trim(lines[0].cells[i]) == column.name) {
                found = static_cast<int>(i);
            }
        }
        if (found < 0) {
            errors.push_back(
                {shownName, lines[0].line, std::string("missing field \"") + column.name + "\" in the header"});
            ok = false;
        }
        position.push_back(found);
    }
    if (!ok) {
        return false;
    }
    std::set<std::int32_t> ids;
    for (std::size_t r = 1; r < lines.size(); ++r) {
        const CsvLine& line = lines[r];
        Record record;
        record.line = line.line;
        bool recordOk = true;
        for (std::size_t c = 0; c < spec.columns.size(); ++c) {
            const Column& column = spec.columns[c];
            // A missing column has already ended the function, so no -1 reaches this cast.
            auto at = static_cast<std::size_t>(position[c]);
            Cell cell;
            // A row too short for the column is an error for any kind. An empty cell is one only
            // for numbers and enumerations; empty text and empty lists pass, and Compile judges
            // them where they matter.
            if (at >= line.cells.size() ||
                (column.kind != Kind::Text && column.kind != Kind::IntList && Trim(line.cells[at]).empty())) {
                errors.push_back({shownName, line.line, std::string("missing field \"") + column.name + "\""});
                recordOk = false;
                // Going on to the next column reports all bad fields of the row at once. It also
                // leaves record.cells short and shifted, which is why recordOk must be tested
                // before record.Int is used.
                continue;
            }
            std::string problem;
            if (!ParseCell(column.kind, line.cells[at], cell, problem)) {
                errors.push_back({shownName, line.line, std::string("field \"") + column.name + "\": " + problem});
                recordOk = false;
                continue;
            }
            record.cells.push_back(std::move(cell));
        }
        if (!recordOk) {
            ok = false;
            continue;
        }
        if (record.Int(0) < 0) {
            errors.push_back({shownName, line.line, "field \"id\": negative id " + std::to_string(record.Int(0))});
            ok = false;
            continue;
        }
        // insert reports false in second when the id is already there, so the first row with an id
        // is kept and later ones are refused. Rows refused above never claim their id.
        if (!ids.insert(record.Int(0)).second) {
            errors.push_back({shownName, line.line, "repeated id " + std::to_string(record.Int(0))});
            ok = false;
            continue;
        }
        table.records.push_back(std::move(record));
    }
    return ok;
}

// Writes the record count, then each record's fields in spec order, with no names or kinds, so a
// reader must know the same columns. A LevelGroupConfig with the single row id 7, levels 3;5
// becomes the numbers 1, 7, 2, 3, 5. Relies on ReadTable having given each record a cell for every
// column.
std::vector<std::uint8_t> Encode(const TableSpec& spec, const Table& table) {
    Corvantis::IO::AESWriter writer("");
    writer.WriteInt(static_cast<std::int32_t>(table.records.size()));
    for (const Record& record : table.records) {
        for (std::size_t c = 0; c < spec.columns.size(); ++c) {
            const Cell& cell = record.cells[c];
            switch (spec.columns[c].kind) {
                case Kind::Text: writer.WriteString(cell.text); break;
                case Kind::IntList:
                    // The length goes first, as nothing else marks where the list ends.
                    writer.WriteInt(static_cast<std::int32_t>(cell.list.size()));
                    for (std::int32_t v : cell.list) {
                        writer.WriteInt(v);
                    }
                    break;
                // Int and both enumerations, which ParseCell has already turned into numbers.
                default: writer.WriteInt(cell.number); break;
            }
        }
    }
    return writer.FileImage();
}

}  // namespace

std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (const TableSpec& spec : kSpecs) {
        names.emplace_back(spec.name);
    }
    return names;
}

namespace {

// What the game checks of a built level (LevelRoot::WhyLevelCannotEnd), read from the
// template's JSON: the root's LevelGroup, its moveNode, and a course that scrolls down.
std::string WhyLevelTemplateCannotEnd(const std::string& resourcesDir, const std::string& resname) {
    std::filesystem::path file = std::filesystem::path(resourcesDir) / (resname + ".json");
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // template.
    if (!std::filesystem::is_regular_file(file, error)) {
        return "no template " + file.string();
    }
    nlohmann::json root;
    // parse throws on malformed or empty input, which becomes an error for that level's row
    // instead of ending the whole compilation.
    try {
        std::ifstream in(file);
        root = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        return "the template " + file.string() + " is not JSON: " + e.what();
    }
    // Points into root, so root must stay unchanged for as long as group is used.
    const nlohmann::json* group = nullptr;
    if (root.is_object() && root.contains("components") && root["components"].is_array()) {
        for (const nlohmann::json& component : root["components"]) {
            // value would throw on anything but an object, hence the test before it. A component
            // without a type yields null, which does not equal the name.
            if (component.is_object() && component.value("type", nlohmann::json()) == "LevelGroup") {
                group = &component;
            }
        }
    }
    if (!group) {
        return "the template has no LevelGroup, so the level can never end";
    }
    // The order of the tests matters: get<std::string> throws on a value that is not a string.
    if (!group->contains("moveNode") || !(*group)["moveNode"].is_string() ||
        (*group)["moveNode"].get<std::string>().empty()) {
        return "its LevelGroup has no moveNode to scroll, so the level can never end";
    }
    // A template that does not give moveSpeed passes. When given, its second number must be below
    // zero: [0, -2] passes, while [0, 0] and [0] are refused.
    if (group->contains("moveSpeed")) {
        const nlohmann::json& speed = (*group)["moveSpeed"];
        if (!speed.is_array() || speed.size() < 2 || !speed[1].is_number() || !(speed[1].get<double>() < 0)) {
            return "its LevelGroup does not scroll down (moveSpeed), so the level can never end";
        }
    }
    // An empty text means nothing was found against the level.
    return {};
}

}  // namespace

Result Compile(const std::string& sourceDir, const std::string& resourcesDir) {
    Result result;
    std::map<std::string, Table> tables;
    bool readable = true;
    for (const TableSpec& spec : kSpecs) {
        std::string path = (std::filesystem::path(sourceDir) / (std::string(spec.name) + ".csv")).string();
        Table table;
        // ReadTable stands left of the && so that it runs for every table; the other way round,
        // the first failure would skip the remaining sources and their errors.
        readable = ReadTable(spec, path, path, table, result.errors) && readable;
        tables[spec.name] = std::move(table);
    }
    // Rows that failed are absent from their tables, so checking references now would also blame
    // sound rows for naming them.
    if (!readable) {
        return result;
    }

    // Cross-table references.
    std::map<std::int32_t, std::int32_t> itemTypes;
    for (const Record& item : tables["ItemConfig"].records) {
        itemTypes[item.Int(0)] = item.Int(2);
        // 1 is plane and 2 is bullet in kItemTypes; items of other types may leave resname empty.
        bool needsTemplate = item.Int(2) == 1 || item.Int(2) == 2;
        if (needsTemplate && Trim(item.cells[3].text).empty()) {
            result.errors.push_back(
                {tables["ItemConfig"].file, item.line, "missing field \"resname\" of a plane or bullet"});
        }
    }
    std::set<std::int32_t> levels;
    for (const Record& level : tables["LevelConfig"].records) {
        // The id is recorded even if the row turns out bad below, so groups that name this level
        // do not add a misleading "unknown level id".
        levels.insert(level.Int(0));
        std::string resname = Trim(level.cells[1].text);
        if (resname.empty()) {
            result.errors.push_back({tables["LevelConfig"].file, level.line, "missing field \"resname\""});
        } else if (!resourcesDir.empty()) {
            if (std::string why = WhyLevelTemplateCannotEnd(resourcesDir, resname); !why.empty()) {
                std::string text = "level " + resname;
                text += ": ";
                text += why;
                result.errors.push_back({tables["LevelConfig"].file, level.line, std::move(text)});
            }
        }
    }
    for (const Record& group : tables["LevelGroupConfig"].records) {
        if (group.cells[1].list.empty()) {
            result.errors.push_back({tables["LevelGroupConfig"].file, group.line, "level group without levels"});
        }
        for (std::int32_t level : group.cells[1].list) {
            if (!levels.contains(level)) {
                result.errors.push_back(
                    {tables["LevelGroupConfig"].file, group.line, "unknown level id " + std::to_string(level)});
            }
        }
    }
    // Checks that column 1 of each row names an item of the wanted type, so it suits only tables
    // laid out as kIdAndItem. The name must match a spec exactly: operator[] would create an empty
    // table for any other, and nothing would be checked.
    auto checkItems = [&](const std::string& name, std::int32_t wanted, const char* what) {
        for (const Record& row : tables[name].records) {
            std::int32_t item = row.Int(1);
            auto it = itemTypes.find(item);
            if (it == itemTypes.end()) {
                result.errors.push_back({tables[name].file, row.line, "unknown item id " + std::to_string(item)});
            } else if (it->second != wanted) {
                result.errors.push_back(
                    {tables[name].file, row.line, "item " + std::to_string(item) + " is not a " + what});
            }
        }
    };
    checkItems("PlaneSkinConfig", 1, "plane");
    checkItems("LotteryPlaneConfig", 1, "plane");
    checkItems("BulletSkinConfig", 2, "bullet");
    checkItems("LotteryBulletConfig", 2, "bullet");
    // Unlike skins and lotteries, a reward may be an item of any type, but its count must be at
    // least 1.
    for (const Record& mission : tables["AchievementConfig"].records) {
        std::int32_t item = mission.Int(3);
        if (!itemTypes.contains(item)) {
            result.errors.push_back(
                {tables["AchievementConfig"].file, mission.line, "unknown item id " + std::to_string(item)});
        }
        if (mission.Int(4) <= 0) {
            result.errors.push_back(
                {tables["AchievementConfig"].file, mission.line, "field \"itemcount\" must be positive"});
        }
    }
    // The reference checks above all run before this point, so their errors come back together.
    // Encoding starts only without any, so files holds either every table or none.
    if (!result.errors.empty()) {
        return result;
    }
    for (const TableSpec& spec : kSpecs) {
        result.files[spec.name] = Encode(spec, tables[spec.name]);
    }
    return result;
}

}  // namespace TableCompiler
