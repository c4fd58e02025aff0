/*
 * Builds the inputs of the download and pack tests and reduces their results to values that can be
 * compared. WriteZip turns a list of ZipEntry into an archive, with Noise supplying bulk data that
 * is the same on each call. Tree walks an unpacked folder and passes its files through ReadFile
 * and Sha256, so a whole extraction is checked by comparing one map.
 */
#pragma once
// Archives written with libarchive at test time, file digests and tree listings.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

namespace JobsFixtures {

struct ZipEntry {
    enum Kind { File, Folder, Link };
    // Not explicit, so an archive can be written as nested braces: {"a.txt", "a"} is a regular
    // file and {"levels", "", ZipEntry::Folder} a folder.
    ZipEntry(std::string n, std::string d = "", Kind k = File, std::string t = "")
        : name(std::move(n)), data(std::move(d)), kind(k), target(std::move(t)) {}
    std::string name;
    std::string data;
    Kind kind;
    std::string target;  // of a link
};

// `streamed`: sizes are left unknown while writing, so the local headers carry no size
// and no CRC (they follow the data in a descriptor).
inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool streamed = false,
                     bool store = false) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Stored entries keep their bytes as they are; otherwise libarchive's default compression
    // applies.
    if (store) {
        archive_write_set_options(a, "zip:compression=store");
    }
    archive_write_open_filename(a, path.c_str());
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, 0644);
        if (e.kind == ZipEntry::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.kind == ZipEntry::Link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.c_str());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size must be set before the header is written, because the local header is where
            // it goes.
            if (!streamed) {
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            }
        }
        archive_write_header(a, entry);
        if (e.kind == ZipEntry::File && !e.data.empty()) {
            archive_write_data(a, e.data.data(), e.data.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A missing file reads as an empty string, just like an empty one, so tests that care check for
// existence separately.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
    // Replaces any earlier contents. The temporary stream is flushed and closed at the end of the
    // statement, so the file can be read straight away.
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string Sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        // High half first: the byte 0x3c becomes "3" and then "c".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Relative path -> contents ("<dir>" for folders, "-> target" for links).
inline std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(root)) {
        return tree;
    }
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::string relative = std::filesystem::relative(item.path(), root).string();
        // Tested before is_directory, which follows links and would report a link to a folder as
        // "<dir>".
        if (item.is_symlink()) {
            tree[relative] = "-> " + std::filesystem::read_symlink(item.path()).string();
        } else if (item.is_directory()) {
            tree[relative] = "<dir>";
        } else {
            // The value kept for a file is the hex digest of its contents.
            tree[relative] = Sha256(ReadFile(item.path().string()));
        }
    }
    return tree;
}

// Deterministic bytes that do not compress away.
inline std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string data(size, '\0');
    // The product wraps at 32 bits. The 1 keeps seed 0 from starting at x = 0, where the shifts
    // below would yield zeros for ever.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low 8 bits. With seed 0, x goes from 1 to 270369 (0x42021), so the first byte
        // is 0x21.
        c = static_cast<char>(x);
    }
    return data;
}

}  // namespace JobsFixtures
