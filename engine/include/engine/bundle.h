#pragma once
// Asset bundles: one file of packed assets (templates, images, sounds, raw bytes, scenes)
// with a checked entry table, opened whole into memory.
//
// File layout (all integers little-endian):
//
//   magic      8 bytes  "CVBUNDLE"
//   version    u32      1
//   flags      u32      bit 0: a scene bundle (its main asset is the scene)
//   count      u32      number of entries
//   main       u16 length + bytes: the main asset's name ("" for none)
//   entries    count x { u16 name length, name bytes, u8 kind, u64 offset, u64 size, u32 crc32 }
//   data       the assets' bytes, where the entries say (offsets from the start of the file)
//
// Names are lower case, relative ("level/level1"), without "..", empty parts, NUL or a
// leading '/', and unique. Bundle files may come from a writable folder, so everything
// is checked on open (bounds, counts, names) and each asset's CRC-32 on its first read;
// a damaged bundle is a reported error, never a crash.
//
// Opening in the background reads and checks the file on a worker thread; the request is
// polled on the main thread and completes at the first poll of a later frame (waiting
// for the worker then if needed), so a headless run with a fixed frame time finishes it
// at the same frame every time. Asset loads in the background complete the same way.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <engine/background.h>

namespace Engine {

class Template;
class Sprite;
class AudioClip;

enum class AssetKind : std::uint8_t { Template = 1, Image = 2, Sound = 3, Bytes = 4, Scene = 5 };

// "template", "image", "sound", "bytes", "scene"; nullopt for another text.
std::optional<AssetKind> AssetKindFromName(std::string_view name);
const char* AssetKindName(AssetKind kind);

// A loaded asset: its raw bytes, decoded as its kind says. Shared and read-only.
class Asset {
public:
    Asset(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes);
    virtual ~Asset();

    const std::string& Name() const { return mName; }
    AssetKind Kind() const { return mKind; }
    const std::vector<std::uint8_t>& Bytes() const { return mBytes; }
    std::string Text() const { return std::string(mBytes.begin(), mBytes.end()); }
    // The template of a template or scene asset, else nullptr.
    const std::shared_ptr<const Template>& GetTemplate() const { return mTemplate; }
    const std::shared_ptr<const Sprite>& GetSprite() const { return mSprite; }
    const std::shared_ptr<const AudioClip>& GetClip() const { return mClip; }

private:
    friend class Bundle;
    std::string mName;
    AssetKind mKind;
    std::vector<std::uint8_t> mBytes;
    std::shared_ptr<const Template> mTemplate;
    std::shared_ptr<const Sprite> mSprite;
    std::shared_ptr<const AudioClip> mClip;
};

struct BundleEntry {
    std::string name;
    AssetKind kind = AssetKind::Bytes;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);
// The bundle-name rule: lower case, relative, no "..", "." or empty parts, no NUL or
// backslash. Returns false for the names a bundle may not hold.
bool IsValidBundleName(std::string_view name);
std::string ToLowerAscii(std::string_view text);

class AssetLoadRequest;

class Bundle : public std::enable_shared_from_this<Bundle> {
public:
    static constexpr std::uint32_t kVersion = 1;

    // Reads and checks a bundle file; nullptr with the reason in `error` when it is
    // missing, unreadable or damaged.
    static std::shared_ptr<Bundle> Open(const std::string& path, std::string* error = nullptr);
    // The same from bytes in memory; `path` names it in messages.
    static std::shared_ptr<Bundle> FromBytes(std::vector<std::uint8_t> bytes, const std::string& path,
                                             std::string* error = nullptr);
    static std::shared_ptr<class BundleOpenRequest> OpenAsync(const std::string& path);

    // Bundles opened and not yet unloaded (or destroyed).
    static int OpenCount();

    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    std::uint64_t Id() const { return mId; }
    const std::string& Path() const { return mPath; }
    bool IsScene() const { return mIsScene; }
    bool IsOpen() const { return mOpen; }
    const std::string& MainAssetName() const { return mMainAsset; }
    const std::vector<BundleEntry>& Entries() const { return mEntries; }
    // The entry of a name (looked up lower-cased), or nullptr.
    const BundleEntry* Find(std::string_view name) const;

    // An entry's bytes after the CRC check; nullopt (and the reason in `error`) when the
    // entry is missing, the bundle was unloaded or the bytes are damaged.
    std::optional<std::vector<std::uint8_t>> ReadBytes(std::string_view name, std::string* error = nullptr) const;
    // The asset of a name, decoded as its kind says; the same object on every call.
    // nullptr when there is no such entry, and with the reason in the platform log when
    // it is damaged or cannot be decoded.
    std::shared_ptr<const Asset> LoadAsset(std::string_view name);
    std::shared_ptr<const Asset> LoadMainAsset();
    std::shared_ptr<AssetLoadRequest> LoadAssetAsync(std::string_view name);

    // Closes the bundle: it leaves the resource mounts (so the caches drop what it
    // provided) and its bytes are freed. With `unloadAllLoadedObjects` the assets it
    // handed out are also dropped from its own table; callers that still hold one keep
    // it either way. Unloading twice does nothing.
    void Unload(bool unloadAllLoadedObjects);

private:
    Bundle() = default;
    void Close();
    static std::shared_ptr<Bundle> Parse(std::vector<std::uint8_t> bytes, const std::string& path, std::string* error);

    std::uint64_t mId = 0;
    std::string mPath;
    bool mIsScene = false;
    bool mOpen = false;
    std::string mMainAsset;
    std::vector<BundleEntry> mEntries;
    std::map<std::string, std::size_t, std::less<>> mIndex;
    std::vector<std::uint8_t> mData;
    std::map<std::string, std::shared_ptr<const Asset>, std::less<>> mLoaded;
};

// A background open, polled on the main thread.
class BundleOpenRequest {
public:
    explicit BundleOpenRequest(const std::string& path);
    ~BundleOpenRequest();
    BundleOpenRequest(const BundleOpenRequest&) = delete;
    BundleOpenRequest& operator=(const BundleOpenRequest&) = delete;

    // False in the frame of the request; at a later frame it finishes the open.
    bool IsDone();
    // Finishes at once, waiting for the worker (a synchronous load of the same bundle).
    void Finish();
    float Progress() const { return mDone ? 1.0f : 0.0f; }
    // The opened bundle once done, or nullptr when it failed (see Error).
    const std::shared_ptr<Bundle>& GetBundle() const { return mBundle; }
    const std::string& Error() const { return mError; }
    const std::string& Path() const { return mPath; }

private:
    struct Result {
        std::shared_ptr<Bundle> bundle;
        std::string error;
    };
    std::string mPath;
    std::uint64_t mStartFrame;
    BackgroundTask<Result> mWork;
    bool mDone = false;
    std::shared_ptr<Bundle> mBundle;
    std::string mError;
};

// A background asset load from an opened bundle, completing like an open request.
class AssetLoadRequest {
public:
    AssetLoadRequest(std::shared_ptr<Bundle> bundle, std::string name);

    bool IsDone();
    void Finish();
    float Progress() const { return mDone ? 1.0f : 0.0f; }
    const std::shared_ptr<const Asset>& GetAsset() const { return mAsset; }

private:
    std::shared_ptr<Bundle> mBundle;
    std::string mName;
    std::uint64_t mStartFrame;
    bool mDone = false;
    std::shared_ptr<const Asset> mAsset;
};

// Writes bundle files (the packing tool and tests).
class BundleWriter {
public:
    void SetScene(bool scene) { mScene = scene; }
    void SetMainAsset(std::string name) { mMain = std::move(name); }
    // Raises ArgumentError for an invalid or repeated name.
    void Add(const std::string& name, AssetKind kind, std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> Bytes() const;
    void Write(const std::string& path) const;

private:
    bool mScene = false;
    std::string mMain;
    std::vector<std::pair<BundleEntry, std::vector<std::uint8_t>>> mEntries;
};

}  // namespace Engine
