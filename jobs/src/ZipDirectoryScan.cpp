/*
 * Searches a zip archive's raw bytes for an entry name that contains a NUL byte. Scan finds the
 * end record near the end of the stream, takes the directory's place from it or from its zip64
 * counterpart, then walks the central entries and looks at the local header that each points to. A
 * structure it cannot follow yields no name rather than an error. FindNameWithNul wraps the scan
 * and rewinds the stream, whose position and state flags the helpers change freely.
 */
#include "ZipDirectoryScan.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Corvantis::UnZip {

namespace {

// The signatures are written as Le() returns them: the file bytes 50 4b 05 06 read as 0x06054b50.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Locator = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;

std::uint64_t Le(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    // Going from the last byte down puts the first byte lowest: 34 12 gives 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

bool ReadAt(std::istream& in, std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>& out) {
    out.resize(size);
    // An earlier short read leaves the fail bit set, and seekg would then do nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

std::string Shown(const std::uint8_t* name, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (name[i] == 0) {
            text += "\\0";
        } else {
            text += static_cast<char>(name[i]);
        }
    }
    return text;
}

std::optional<std::string> Scan(std::istream& in) {
    in.clear();
    in.seekg(0, std::ios_base::end);
    std::streamoff end = in.tellg();
    if (!in || end < 22) {
        return std::nullopt;
    }
    auto total = static_cast<std::uint64_t>(end);
    // The end record has 22 fixed bytes and a comment whose 16-bit length allows up to 65535 more,
    // so it must start within this tail.
    std::uint64_t tailSize = std::min<std::uint64_t>(total, 22 + 65535);
    std::vector<std::uint8_t> tail;
    if (!ReadAt(in, total - tailSize, static_cast<std::size_t>(tailSize), tail)) {
        return std::nullopt;
    }
    // The loop decrements before it tests, so with a 100-byte tail the first position tried is 78,
    // the last one where 22 bytes still fit. Searching backwards finds the record nearest the end.
    std::size_t at = tail.size() - 22 + 1;
    bool found = false;
    while (at-- > 0) {
        if (Le(&tail[at], 4) == kEndSignature) {
            found = true;
            break;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    std::uint64_t endOffset = total - tailSize + at;
    std::uint64_t directorySize = Le(&tail[at + 12], 4);
    std::uint64_t directoryOffset = Le(&tail[at + 16], 4);
    // All ones in a 32-bit field means the real value is in the zip64 record, reached through a
    // 20-byte locator directly before the end record.
    if ((directorySize == 0xffffffff || directoryOffset == 0xffffffff) && endOffset >= 20) {
        std::vector<std::uint8_t> locator;
        if (!ReadAt(in, endOffset - 20, 20, locator) || Le(locator.data(), 4) != kEnd64Locator) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> end64;
        if (!ReadAt(in, Le(&locator[8], 8), 56, end64) || Le(end64.data(), 4) != kEnd64Signature) {
            return std::nullopt;
        }
        directorySize = Le(&end64[40], 8);
        directoryOffset = Le(&end64[48], 8);
    }
    // Subtracting instead of adding keeps huge 64-bit values from wrapping. With total 1000,
    // offset 900 and size 200, 200 exceeds the remaining 100 and the scan ends.
    if (directoryOffset > total || directorySize > total - directoryOffset) {
        return std::nullopt;  // the reader reports a damaged directory itself
    }
    std::vector<std::uint8_t> directory;
    if (!ReadAt(in, directoryOffset, static_cast<std::size_t>(directorySize), directory)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> local;
    for (std::size_t p = 0; p + 46 <= directory.size() && Le(&directory[p], 4) == kCentralSignature;) {
        std::size_t nameSize = Le(&directory[p + 28], 2);
        std::size_t extraSize = Le(&directory[p + 30], 2);
        std::size_t commentSize = Le(&directory[p + 32], 2);
        if (p + 46 + nameSize > directory.size()) {
            break;
        }
        const std::uint8_t* name = &directory[p + 46];
        if (std::find(name, name + nameSize, 0) != name + nameSize) {
            return Shown(name, nameSize);
        }
        std::uint64_t localOffset = Le(&directory[p + 42], 4);
        // The local header stores its own copy of the name, which can differ from the central one,
        // so both are searched.
        if (localOffset != 0xffffffff && ReadAt(in, localOffset, 30, local) && Le(local.data(), 4) == kLocalSignature) {
            std::size_t localNameSize = Le(&local[26], 2);
            std::vector<std::uint8_t> localName;
            if (ReadAt(in, localOffset + 30, localNameSize, localName) &&
                std::find(localName.begin(), localName.end(), 0) != localName.end()) {
                return Shown(localName.data(), localName.size());
            }
        }
        p += 46 + nameSize + extraSize + commentSize;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FindNameWithNul(std::istream& in) {
    std::optional<std::string> found = Scan(in);
    // The first clear lets the seek work after a failed read; the second drops the failure a
    // stream that cannot seek would leave.
    in.clear();
    in.seekg(0, std::ios_base::beg);
    in.clear();
    return found;
}

}  // namespace Corvantis::UnZip
