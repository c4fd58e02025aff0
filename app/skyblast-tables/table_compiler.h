#pragma once
// Compiles the game's readable table sources (one CSV file per configuration table, with a
// header line naming the columns) into the table files the game reads: a record count and
// the records field by field, in the container format.
//
// Checks on the way: each source is a regular file of at most 16 MiB (a FIFO or a device
// is refused, never waited on), every cell is UTF-8 without NUL bytes and at most 64 KiB,
// every column of the table is present, numbers are whole 32-bit numbers, ids are
// unique and not negative within a table, level groups name existing levels, skin and
// lottery rows name existing planes or bullets, and missions reward existing items. Every
// error names the source file and line (0 for the file as a whole).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TableCompiler {

struct Error {
    std::string file;
    int line = 0;
    std::string message;
    std::string ToString() const { return file + ":" + std::to_string(line) + ": " + message; }
};

struct Result {
    std::vector<Error> errors;
    // Table name ("ItemConfig") -> the bytes of "<Table>.bytes"; empty when there are errors.
    std::map<std::string, std::vector<std::uint8_t>> files;
};

// The table names, in the order the game registers them.
std::vector<std::string> TableNames();

// Reads "<sourceDir>/<Table>.csv" for every table. With a resource folder, every level row
// must also name a level template there ("<resourcesDir>/<resname>.json") that can end:
// a root with a LevelGroup whose moveNode scrolls down (a level without one plays an
// empty playfield for ever).
Result Compile(const std::string& sourceDir, const std::string& resourcesDir = "");

}  // namespace TableCompiler
