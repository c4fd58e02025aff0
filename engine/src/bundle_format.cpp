// The bundle file format: reading and checking it, and writing it. Kept apart from the
// asset decoding so that the parser can be built and fuzzed on its own.

#include <array>
#include <cstring>

#include <engine/bundle.h>
#include <engine/errors.h>
#include <engine/files.h>

namespace Engine {
namespace {

// Eight characters with no terminating zero, so sizeof is exactly the number of bytes in the file.
constexpr char kMagic[8] = {'C', 'V', 'B', 'U', 'N', 'D', 'L', 'E'};
constexpr std::uint32_t kSceneFlag = 1u;
// Smallest entry record: name length, one name byte, kind, offset, size, crc.
constexpr std::size_t kMinEntrySize = 2 + 1 + 1 + 8 + 8 + 4;

// Raised when Parse() succeeds and lowered by Close() or the destructor, whichever comes first,
// with mOpen preventing a second decrement. Atomic because BundleOpenRequest opens bundles on a
// background task.
std::atomic<int> gOpenCount{0};
std::atomic<std::uint64_t> gNextId{1};

// Slicing by eight: eight tables, eight bytes a step (the bundles are read whole and
// every asset is checked on its first read, so this is on the load path).
const std::array<std::array<std::uint32_t, 256>, 8>& CrcTables() {
    static const auto tables = [] {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                // One step of the bitwise CRC-32 with the reflected polynomial, lowest bit first;
                // eight steps give the table value for one byte.
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            for (std::size_t k = 1; k < 8; ++k) {
                // t[k][i] is the effect of byte i followed by k zero bytes, made by pushing one
                // more zero byte through the previous table. This lets Crc32() look up eight bytes
                // independently and combine them with XOR.
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
            }
        }
        return t;
    }();
    return tables;
}

// Cursor over a byte vector that it refers to but does not own, so the vector must stay alive and
// unchanged while the reader is used. The checked reads keep mAt at or below the vector's size.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes) : mBytes(bytes) {}
    // Compares against the bytes left instead of adding n to mAt, since a huge n could make that
    // sum wrap around.
    bool Has(std::size_t n) const { return n <= mBytes.size() - mAt; }
    std::size_t Remaining() const { return mBytes.size() - mAt; }
    template <class T>
    bool Read(T& out) {
        if (!Has(sizeof(T))) {
            return false;
        }
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // Builds the value lowest byte first whatever the host's byte order: the bytes 34 12
            // (hex) read as a 16-bit number give 0x1234.
            value |= static_cast<T>(static_cast<T>(mBytes[mAt + i]) << (8 * i));
        }
        mAt += sizeof(T);
        out = value;
        return true;
    }
    // If the text is cut short, the two length bytes have already been consumed, so the caller
    // must give up rather than retry.
    bool ReadString(std::string& out) {
        std::uint16_t length = 0;
        if (!Read(length) || !Has(length)) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(mBytes.data() + mAt), length);
        mAt += length;
        return true;
    }
    std::size_t Position() const { return mAt; }
    // Unchecked: the caller must know that n bytes are there, as Parse() does after comparing the
    // header.
    void Skip(std::size_t n) { mAt += n; }

private:
    const std::vector<std::uint8_t>& mBytes;
    std::size_t mAt = 0;
};

// Writes the lowest byte first, the mirror of Reader::Read().
template <class T>
void Put(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The length is stored in 16 bits, so text must be at most 65535 bytes. Entry names meet this
// through the check in BundleWriter::Add().
void PutString(std::vector<std::uint8_t>& out, const std::string& text) {
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::shared_ptr<Bundle> Fail(std::string* error, const std::string& path, const std::string& why) {
    if (error) {
        *error = "The bundle '" + path + "' " + why;
    }
    return nullptr;
}

}  // namespace

// Compares against the names from AssetKindName(), so the two cannot drift apart in spelling. A
// new kind must also be added to this list to be recognised.
std::optional<AssetKind> AssetKindFromName(std::string_view name) {
    for (AssetKind kind :
         {AssetKind::Template, AssetKind::Image, AssetKind::Sound, AssetKind::Bytes, AssetKind::Scene}) {
        if (name == AssetKindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Template: return "template";
        case AssetKind::Image: return "image";
        case AssetKind::Sound: return "sound";
        case AssetKind::Bytes: return "bytes";
        case AssetKind::Scene: return "scene";
    }
    return "?";
}

// Standard CRC-32: starts from all ones and inverts the result, so empty input gives 0. The text
// "123456789" gives 0xCBF43926, its first eight bytes going through the wide loop and the last
// through the bytewise one.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    const auto& t = CrcTables();
    std::uint32_t c = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // The running value only affects the next four bytes, so it is folded into them here. The
        // first byte uses t[7] because seven more bytes follow it in the step, and the last uses
        // t[0].
        std::uint32_t lo =
            c ^ (static_cast<std::uint32_t>(data[i]) | static_cast<std::uint32_t>(data[i + 1]) << 8 |
                 static_cast<std::uint32_t>(data[i + 2]) << 16 | static_cast<std::uint32_t>(data[i + 3]) << 24);
        c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^ t[3][data[i + 4]] ^
            t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
    }
    for (; i < size; ++i) {
        c = t[0][(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// Changes only A to Z, independent of the locale; bytes of UTF-8 sequences pass through untouched.
std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Accepts relative, lower-case paths with '/' between parts: "ui/button.png" passes, while
// "UI/button.png", "ui//button.png" and "../button.png" do not. Upper case is refused because
// Find() lowers the name it is given, so such an entry could not be found.
bool IsValidBundleName(std::string_view name) {
    if (name.empty() || name.size() > 0xFFFF || name.front() == '/' || name.back() == '/') {
        return false;
    }
    for (char c : name) {
        if (c == '\0' || c == '\\' || (c >= 'A' && c <= 'Z')) {
            return false;
        }
    }
    std::size_t start = 0;
    // Checks each part between slashes: in "a/../b" the first part passes and the second, "..", is
    // refused. The last part finds no further slash and ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        std::string_view part =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

// ---- Bundle

int Bundle::OpenCount() { return gOpenCount.load(); }

Bundle::~Bundle() {
    // A bundle dropped halfway through Parse() was never counted, and one already closed was
    // counted off there.
    if (mOpen) {
        gOpenCount.fetch_sub(1);
    }
}

std::shared_ptr<Bundle> Bundle::Open(const std::string& path, std::string* error) {
    if (!Files::Exists(path)) {
        return Fail(error, path, "does not exist");
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Files::ReadAllBytes(path);
    } catch (const std::exception& e) {
        return Fail(error, path, std::string("cannot be read: ") + e.what());
    }
    return Parse(std::move(bytes), path, error);
}

std::shared_ptr<Bundle> Bundle::FromBytes(std::vector<std::uint8_t> bytes, const std::string& path,
                                          std::string* error) {
    return Parse(std::move(bytes), path, error);
}

// Reads the header, main asset name and entry table, in that order, and refuses the file at the
// first problem. The bundle gets its data, id and open state only after every check has passed, so
// callers receive a complete bundle or nullptr.
std::shared_ptr<Bundle> Bundle::Parse(std::vector<std::uint8_t> bytes, const std::string& path, std::string* error) {
    if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        return Fail(error, path, "is not a bundle (no bundle header)");
    }
    Reader reader(bytes);
    reader.Skip(sizeof(kMagic));
    std::uint32_t version = 0, flags = 0, count = 0;
    if (!reader.Read(version) || !reader.Read(flags) || !reader.Read(count)) {
        return Fail(error, path, "is damaged: the header is cut short");
    }
    if (version != kVersion) {
        return Fail(error, path, "has the unknown version " + std::to_string(version));
    }
    std::shared_ptr<Bundle> bundle(new Bundle());
    if (!reader.ReadString(bundle->mMainAsset)) {
        return Fail(error, path, "is damaged: the main asset name is cut short");
    }
    if (!bundle->mMainAsset.empty() && !IsValidBundleName(bundle->mMainAsset)) {
        return Fail(error, path, "is damaged: the main asset name is not a valid name");
    }
    // The count is checked against the bytes left before anything is sized by it.
    if (count > reader.Remaining() / kMinEntrySize) {
        return Fail(error, path, "is damaged: " + std::to_string(count) + " entries cannot fit in the file");
    }
    // A record takes at least 24 bytes, so 100 bytes left allow at most four entries. A damaged
    // count therefore cannot cause a huge allocation here.
    bundle->mEntries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        BundleEntry entry;
        std::uint8_t kind = 0;
        if (!reader.ReadString(entry.name) || !reader.Read(kind) || !reader.Read(entry.offset) ||
            !reader.Read(entry.size) || !reader.Read(entry.crc)) {
            return Fail(error, path, "is damaged: the entry table is cut short");
        }
        if (!IsValidBundleName(entry.name)) {
            return Fail(error, path, "is damaged: entry " + std::to_string(i) + " has an invalid name");
        }
        // Checked while still a plain number, before the cast to the enum. Adding a stored kind
        // means raising this upper bound.
        if (kind < 1 || kind > 5) {
            return Fail(error, path,
                        "is damaged: the entry '" + entry.name + "' has the unknown kind " + std::to_string(kind));
        }
        entry.kind = static_cast<AssetKind>(kind);
        // Testing the offset first keeps the subtraction from wrapping, and avoids offset + size,
        // which could overflow. In a 100-byte file, offset 90 with size 20 is refused because only
        // 10 bytes remain.
        if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset) {
            return Fail(error, path, "is damaged: the entry '" + entry.name + "' lies outside the file");
        }
        // The size before push_back is the position this entry is about to take, so the index and
        // mEntries must be filled in this order.
        if (!bundle->mIndex.emplace(entry.name, bundle->mEntries.size()).second) {
            return Fail(error, path, "is damaged: the entry '" + entry.name + "' is listed twice");
        }
        bundle->mEntries.push_back(std::move(entry));
    }
    // Needs a second pass because the end of the table is known only once all entries are read.
    // Empty entries are exempt, as they cover no bytes.
    for (const BundleEntry& entry : bundle->mEntries) {
        if (entry.size > 0 && entry.offset < reader.Position()) {
            return Fail(error, path, "is damaged: the entry '" + entry.name + "' overlaps the entry table");
        }
    }
    bundle->mIsScene = (flags & kSceneFlag) != 0;
    if (bundle->mIsScene && (bundle->mMainAsset.empty() || !bundle->Find(bundle->mMainAsset))) {
        return Fail(error, path, "is a scene bundle without its scene");
    }
    bundle->mPath = path;
    // Moved only now, since the reader and the range checks above use bytes. The whole file is
    // kept because offsets count from its start.
    bundle->mData = std::move(bytes);
    bundle->mId = gNextId.fetch_add(1);
    bundle->mOpen = true;
    gOpenCount.fetch_add(1);
    return bundle;
}

void Bundle::Close() {
    if (mOpen) {
        mOpen = false;
        gOpenCount.fetch_sub(1);
        // Swapping with an empty vector releases the memory, where clear() would keep the
        // capacity. The entry table stays, so Find() still answers after closing.
        std::vector<std::uint8_t>().swap(mData);
    }
}

// The result points into mEntries, so it must not be used after the bundle is destroyed.
const BundleEntry* Bundle::Find(std::string_view name) const {
    auto it = mIndex.find(ToLowerAscii(name));
    return it == mIndex.end() ? nullptr : &mEntries[it->second];
}

std::optional<std::vector<std::uint8_t>> Bundle::ReadBytes(std::string_view name, std::string* error) const {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
        if (error) {
            *error = "The bundle '" + mPath + "': " + why;
        }
        return std::nullopt;
    };
    if (!mOpen) {
        return fail("it was unloaded");
    }
    const BundleEntry* entry = Find(name);
    if (!entry) {
        return fail("no asset named '" + std::string(name) + "'");
    }
    // Parse() has shown that offset and size lie within the data, so no range check is repeated.
    // The checksum is computed here on each read rather than at opening, so damage to one asset
    // leaves the others readable.
    const std::uint8_t* start = mData.data() + entry->offset;
    if (Crc32(start, entry->size) != entry->crc) {
        return fail("the asset '" + entry->name + "' is damaged (CRC mismatch)");
    }
    // Returns a copy, which stays valid after Close() frees mData.
    return std::vector<std::uint8_t>(start, start + entry->size);
}

// ---- Writer

void BundleWriter::Add(const std::string& name, AssetKind kind, std::vector<std::uint8_t> bytes) {
    if (!IsValidBundleName(name)) {
        throw ArgumentError("'" + name + "' is not a valid asset name (lower case, relative, no '..')");
    }
    // Duplicates are refused here because Parse() rejects a file that lists a name twice. The scan
    // is linear, so the cost of adding grows with the number of entries.
    for (const auto& [entry, data] : mEntries) {
        if (entry.name == name) {
            throw ArgumentError("the asset name '" + name + "' is used twice");
        }
    }
    BundleEntry entry;
    entry.name = name;
    entry.kind = kind;
    entry.size = bytes.size();
    entry.crc = Crc32(bytes.data(), bytes.size());
    mEntries.emplace_back(std::move(entry), std::move(bytes));
}

// Lays out the header, the entry table, then the data. The table holds absolute offsets, so its
// size is worked out before any entry is written.
std::vector<std::uint8_t> BundleWriter::Bytes() const {
    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof(kMagic));
    Put<std::uint32_t>(out, Bundle::kVersion);
    Put<std::uint32_t>(out, mScene ? kSceneFlag : 0u);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(mEntries.size()));
    PutString(out, mMain);
    std::size_t tableSize = 0;
    for (const auto& [entry, data] : mEntries) {
        // Must match the fields written below: 23 bytes plus the name. With an empty main name the
        // header takes 22 bytes, so a single entry "a.png" adds 28 and its data starts at offset
        // 50.
        tableSize += 2 + entry.name.size() + 1 + 8 + 8 + 4;
    }
    std::uint64_t offset = out.size() + tableSize;
    for (const auto& [entry, data] : mEntries) {
        PutString(out, entry.name);
        Put<std::uint8_t>(out, static_cast<std::uint8_t>(entry.kind));
        Put<std::uint64_t>(out, offset);
        Put<std::uint64_t>(out, entry.size);
        Put<std::uint32_t>(out, entry.crc);
        offset += entry.size;
    }
    // Same order as the table loop, since the offsets were added up in that order.
    for (const auto& [entry, data] : mEntries) {
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

void BundleWriter::Write(const std::string& path) const { Files::WriteAllBytes(path, Bytes()); }

}  // namespace Engine
