#pragma once
// The bundle side of the loader: one cache entry per bundle name, loaded synchronously or
// in the background together with the bundles it needs (as the manifest lists them),
// reference counted, and unloaded when its count falls to 0. It also fetches a file by
// URL in the background and loads scenes from scene bundles.
//
// Ownership. The cache, the waiting list and the task list hold entries and tasks by
// shared pointer, so a callback may load, release, remove or tear down anything: the
// per-frame step walks snapshots and stops as soon as the loader is disposed; an entry
// removed while it loads closes its requests and ends its tasks with none.
//
// Names. Every entry point lower-cases the name and drops ".bytes" before any cache
// look-up, and refuses empty and unsafe names (absolute, "..", NUL, backslash). The
// manifest is refused when it lists such a name, a bundle twice, a self edge or a cycle,
// so reference counting never recurses without end. URL loads keep the text's case and
// scheme; only their cache key is lower-cased.
//
// An opened bundle is mounted in the engine's resources while its entry holds it, so the
// templates, sprites and sounds it carries are found by resource path (nested templates
// of a level find the prefabs of the bundle it depends on).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <corvantis/assets/LoaderFiles.h>
#include <corvantis/core/MonoManagerBase.h>
#include <engine/bundle.h>
#include <engine/component.h>
#include <engine/object.h>

namespace Engine {
class GameObject;
}

namespace Corvantis {
class LoaderManager;
}

namespace Corvantis::Loader {

using AssetPtr = std::shared_ptr<const Engine::Asset>;
using LoadCallBack = std::function<void(const std::string& key, const AssetPtr& asset)>;

enum class StepState : int {
    None = 0,
    BundleLoad = 1,
    AssetsLoad = 2,
    ChildenAssetLoad = 3,
    WaitingLoadAsset = 4,
    LoadEnd = 5,
};

// The platform's index of the bundles: every bundle by file name ("level1.bytes") with
// the bundles it needs directly. Read from the JSON asset "assetbundlemanifest":
//   {"bundles": [{"name": "level1.bytes", "dependencies": ["prefabs.bytes"]}, ...]}
class AssetBundleManifest {
public:
    // nullptr and the reason in `error` for malformed text, an invalid or repeated name,
    // an unknown dependency, a self edge or a cycle.
    static std::shared_ptr<const AssetBundleManifest> Parse(std::string_view text, std::string* error = nullptr);

    std::vector<std::string> GetAllAssetBundles() const { return mNames; }
    // Names with the suffix, as listed; empty for an unknown bundle.
    std::vector<std::string> GetDirectDependencies(const std::string& name) const;
    // Transitively, each once, nearest first.
    std::vector<std::string> GetAllDependencies(const std::string& name) const;
    bool Contains(const std::string& name) const;

private:
    std::vector<std::string> mNames;
    std::vector<std::vector<std::size_t>> mDeps;
    std::size_t IndexOf(const std::string& name) const;
};

class BundleVector;

class BaseBundle : public BundleSuffix, public std::enable_shared_from_this<BaseBundle> {
public:
    explicit BaseBundle(const std::string& name = "");
    virtual ~BaseBundle();
    BaseBundle(const BaseBundle&) = delete;
    BaseBundle& operator=(const BaseBundle&) = delete;

    virtual Engine::Bundle* AssetsBundleObject() const { return mAssetsBundle.get(); }
    virtual bool IsDone() { return mStartLoad; }
    virtual void Load();
    virtual void LoadEnd();
    virtual void Release(int _count);
    void Release() { Release(1); }
    virtual AssetPtr Retain();
    virtual void DestoryFormParent();
    virtual void Destory();
    // Drives a background load to its end at once (a synchronous load of a bundle that
    // is loading in the background); synchronous kinds are done already.
    virtual void FinishNow() {}

    const AssetPtr& Asset() const { return mAsset; }
    const std::string& AssetName() const { return mAssetName; }
    const std::string& PathName() const { return mPathName; }
    bool Loaded() const { return mIsLoaded; }
    float Progress() const { return mProgress; }
    int PCount() const { return mPCount; }
    StepState Step() const { return mStep; }
    std::shared_ptr<BundleVector> Parent() const { return mParent.lock(); }
    void SetParent(const std::shared_ptr<BundleVector>& parent) { mParent = parent; }
    bool WillBeReleased() const { return mPCount <= 0; }
    void ChoseRelease();
    // The bundle could not be opened (or fetched): the entry ends with no asset and
    // leaves the cache once its callbacks have run.
    bool Failed() const { return mFailed; }
    // An opened bundle with neither an asset of its own name nor a main asset: one that
    // other bundles depend on (prefabs, art). It ends with no asset, and that is no error.
    bool DependencyOnly() const;

protected:
    // Opens the result of a finished open: mounts it, or reports the failure.
    void TakeBundle(std::shared_ptr<Engine::Bundle> bundle);
    // Takes the opened bundle, asset, path and outcome of the entry that loaded the file.
    void AdoptFrom(BaseBundle& main);

    std::string mAssetName;
    std::string mPathName;
    std::shared_ptr<Engine::Bundle> mAssetsBundle;
    AssetPtr mAsset;
    bool mIsLoaded = false;
    bool mStartLoad = false;
    bool mFailed = false;
    int mPCount = 0;
    float mProgress = 0;
    std::weak_ptr<BundleVector> mParent;
    StepState mStep = StepState::None;
};

// One bundle file, opened synchronously.
class AssetsBundleFromFile : public BaseBundle {
public:
    using BaseBundle::BaseBundle;
    void Load() override;
};

// One bundle file, opened in the background.
class AssetsBundleAsyncFromFile : public BaseBundle {
public:
    using BaseBundle::BaseBundle;
    void Load() override;
    bool IsDone() override;
    void StartLoadAssets();
    void Destory() override;
    void FinishNow() override;
    bool WaitCallStartLoadAsset = false;

private:
    bool BundleStep();
    bool AssetStep();
    std::shared_ptr<Engine::BundleOpenRequest> mCreat;
    std::shared_ptr<Engine::AssetLoadRequest> mLoadObjReq;
};

using LoadFunction = std::function<std::shared_ptr<BaseBundle>(const std::string& name)>;
using LoadAsyncFunction = std::function<std::shared_ptr<BaseBundle>(const std::string& key, const std::string& name,
                                                                    LoadCallBack callback, bool retain)>;

// A bundle and, first, the bundles it needs directly, synchronously.
class AssetsBundleHaveDependencie : public BaseBundle {
public:
    AssetsBundleHaveDependencie(const std::string& name, LoadFunction loadCall)
        : BaseBundle(name), mLoadCall(std::move(loadCall)) {}
    void Load() override;
    void LoadEnd() override;
    void Release(int _count) override;
    AssetPtr Retain() override;
    void Destory() override;
    const std::vector<std::shared_ptr<BaseBundle>>& Dependencies() const { return mDepList; }

protected:
    AssetsBundleHaveDependencie(const std::string& name) : BaseBundle(name) {}
    std::shared_ptr<BaseBundle> mMainBundle;
    std::vector<std::shared_ptr<BaseBundle>> mDepList;

private:
    LoadFunction mLoadCall;
};

// A bundle and the bundles it needs directly, in the background.
class AssetsBundleHaveDependencieAsync : public AssetsBundleHaveDependencie {
public:
    AssetsBundleHaveDependencieAsync(const std::string& name, LoadAsyncFunction loadCall)
        : AssetsBundleHaveDependencie(name), mLoadCall(std::move(loadCall)) {}
    void Load() override;
    bool IsDone() override;
    void LoadEnd() override;
    void Destory() override;
    void FinishNow() override;
    void DependencieCallBack(const std::string& _key, const AssetPtr& _res);
    void LoadedOne() { ++mLoadedCount; }

private:
    void StepOnce();
    AssetsBundleAsyncFromFile* Main() const;
    int mNeedLoadCount = 0;
    int mLoadedCount = 0;
    LoadAsyncFunction mLoadCall;
};

// The result of a URL fetch: the fetched bytes; a fetched bundle opens on first use.
class WWWResult : public Engine::Asset {
public:
    WWWResult(std::string url, std::vector<std::uint8_t> bytes);
    const std::string& Url() const { return mUrl; }
    // The fetched bytes opened as a bundle (nullptr when they are not one).
    std::shared_ptr<Engine::Bundle> AssetBundle() const;
    void UnloadBundle() const;

private:
    std::string mUrl;
    mutable std::shared_ptr<Engine::Bundle> mBundle;
    mutable bool mTried = false;
};

// Any file by URL, in the background: file:// (and plain paths) are read as background
// work, http(s) goes through the asynchronous HTTP transfer, polled from IsDone.
class WWWBundle : public BaseBundle {
public:
    // `url` keeps its case; `key` is the cache key.
    WWWBundle(const std::string& key, std::string url);
    ~WWWBundle() override;
    void Load() override;
    bool IsDone() override;
    void LoadEnd() override;
    void Destory() override;
    void FinishNow() override;
    const std::string& Url() const { return mUrl; }

private:
    struct Fetch;
    std::string mUrl;
    std::shared_ptr<Fetch> mCreat;
    bool mLoadFinished = false;
};

class LoadTaskVector;

class LoadTask : public std::enable_shared_from_this<LoadTask> {
public:
    LoadTask(std::string key, std::shared_ptr<BaseBundle> bundle, LoadCallBack callback, bool retain);
    bool IsDone();
    virtual void DestoryTaskFormParent();
    virtual ~LoadTask() = default;
    // Ends the task without its asset (the entry was removed while it loaded).
    void EndWithNone();

    std::string TaskKey;
    LoadCallBack mCallBack;
    std::shared_ptr<BaseBundle> mBundle;
    std::weak_ptr<LoadTaskVector> mParent;
    bool mRetain = false;
};

class BundleVector : public std::enable_shared_from_this<BundleVector> {
public:
    // Raises KeyNotFound (std::out_of_range) for a missing name.
    std::shared_ptr<BaseBundle> operator[](const std::string& key) const;
    std::shared_ptr<BaseBundle> Find(const std::string& key) const;
    std::vector<std::shared_ptr<BaseBundle>> values() const;
    std::vector<std::string> Keys() const;
    bool Contains(const std::string& _key) const;
    // Raises InvalidOperationError for a name already present.
    void Add(const std::shared_ptr<BaseBundle>& _bundle);
    void Remove(const std::string& _key, bool _destory);
    void Remove(const std::shared_ptr<BaseBundle>& _bundle, bool _destory);
    void Clear();
    void ReleaseBundle(const std::shared_ptr<BaseBundle>& _bundle);
    void ReleaseBundle(const std::string& _key);
    std::size_t Count() const { return mList.size(); }

private:
    std::vector<std::pair<std::string, std::shared_ptr<BaseBundle>>> mList;  // in insertion order
};

class LoadTaskVector : public std::enable_shared_from_this<LoadTaskVector> {
public:
    void Add(const std::shared_ptr<LoadTask>& _task);
    void Remove(const std::shared_ptr<LoadTask>& _task);
    void Remove(const LoadTask* _task);
    void Clear() { mList.clear(); }
    int Count() const { return static_cast<int>(mList.size()); }
    std::shared_ptr<LoadTask> operator[](std::size_t index) const { return mList.at(index); }
    std::vector<std::shared_ptr<LoadTask>> Snapshot() const { return mList; }

private:
    std::vector<std::shared_ptr<LoadTask>> mList;
};

class WaitingList {
public:
    void Add(const std::shared_ptr<BaseBundle>& _bundle);
    void Remove(const std::shared_ptr<BaseBundle>& _bundle);
    void RemoveAt(int _index);
    void Clear() { mList.clear(); }
    int Count() const { return static_cast<int>(mList.size()); }
    std::shared_ptr<BaseBundle> operator[](std::size_t index) const { return mList.at(index); }
    std::vector<std::shared_ptr<BaseBundle>> Snapshot() const { return mList; }

private:
    std::vector<std::shared_ptr<BaseBundle>> mList;
};

// Lower case and no ".bytes": the cache key of a bundle name.
std::string NormalizeName(const std::string& name);
// Empty, absolute, "..", NUL and backslash names are refused.
bool IsSafeName(const std::string& normalized);

}  // namespace Corvantis::Loader

namespace Corvantis {

class LoaderManager : public Engine::Component, public LoaderFiles {
public:
    using AssetPtr = Loader::AssetPtr;
    using LoadCallBack = Loader::LoadCallBack;

    static constexpr const char* ManifestName = "AppManifest";
    static constexpr const char* ManifestAssetName = "AssetBundleManifest";

    LoaderManager() = default;
    ~LoaderManager() override;

    static LoaderManager& Instance();
    // The current world's live manager, or nullptr; never makes one.
    static LoaderManager* Live() { return ManagerSingleton<LoaderManager>::Existing(); }
    static bool IsDispose();
    // Whether the current world has a live manager (ManagerSingleton keeps it).
    static bool HasInstance() { return Live() != nullptr; }
    static bool IsSceneLoading();

    void Init();
    std::shared_ptr<const Loader::AssetBundleManifest> Manifest;

    static std::optional<std::vector<std::string>> GetAllAssetBundles();
    static std::optional<std::vector<std::string>> GetAllDependencies(const std::string& _assetBundleName);
    static std::optional<std::vector<std::string>> GetDirectDependencies(const std::string& _assetBundleName);

    static AssetPtr LoadAsset(const std::string& _AssetsName);
    std::shared_ptr<Loader::BaseBundle> LoadAssetRetain(const std::string& _AssetsName);
    static void LoadAssetAsync(const std::string& _key, const std::string& _AssetsName, LoadCallBack callback);
    std::shared_ptr<Loader::BaseBundle> LoadAssetAsyncRetain(const std::string& _key, const std::string& _AssetsName,
                                                             LoadCallBack callback, bool _retain);
    static std::shared_ptr<Loader::BaseBundle> WWWLoadAsync(const std::string& _key, const std::string& _FullName,
                                                            LoadCallBack callback);
    std::shared_ptr<Loader::BaseBundle> WWWLoad(const std::string& _key, const std::string& _FullName,
                                                LoadCallBack callback);
    void LoadBundleAsync(const std::shared_ptr<Loader::BaseBundle>& _bundle, const std::string& _key,
                         LoadCallBack callback, bool _retain);
    std::shared_ptr<Loader::LoadTask> CreatTaskAndStart(const std::string& _key,
                                                        const std::shared_ptr<Loader::BaseBundle>& _bundle,
                                                        LoadCallBack callback, bool _retain);
    void AddmWaitLoadList(const std::shared_ptr<Loader::BaseBundle>& _bundle);
    void AddCache(const std::shared_ptr<Loader::BaseBundle>& _bundle);

    static void ReleaseAsset(const std::string& _key);
    static void RemoveAsset(const std::string& _AssetsName);
    void ReleaseUnUsedAssets();
    void RemoveAllAsset();
    void ActiveLoader(bool _active);

    static bool LoadScene(const std::string& _scenename);
    static bool LoadSceneAsync(const std::string& _scenename, std::function<void()> _FinishdCall);

    void DisposeNoGcCode();
    static void DestroyManager();

    // The cached entry of a name, for tests and tools; nullptr when not cached.
    std::shared_ptr<Loader::BaseBundle> Find(const std::string& _AssetsName) const;
    const std::shared_ptr<Loader::BundleVector>& Cache() const { return mBundleList; }
    int TaskCount() const { return mBundleTaskList ? mBundleTaskList->Count() : 0; }
    int WaitingCount() const { return mWaitLoadBundleList ? mWaitLoadBundleList->Count() : 0; }

    void OnFrame() override;
    void OnDestroyed() override;

private:
    void LoadedStartScene(const std::string& _key, const AssetPtr& _object);
    void LoadSceneCall(const std::string& sceneName);
    // Takes an entry out of the cache, the waiting list and the tasks (ended with none).
    void Evict(const std::shared_ptr<Loader::BaseBundle>& entry);
    // Drops failed entries once no task waits on them any more.
    void DropFailedEntries();
    std::vector<std::shared_ptr<Loader::BaseBundle>> Dependents(const std::string& name) const;

    bool mInited = false;
    bool isDisposed = false;
    std::shared_ptr<Loader::BundleVector> mBundleList;
    std::shared_ptr<Loader::LoadTaskVector> mBundleTaskList;
    std::shared_ptr<Loader::WaitingList> mWaitLoadBundleList;
    std::vector<std::string> mLoadingChain;  // names being loaded synchronously, outermost first

    // What the current world keeps of its loader beside the manager: whether its manager
    // was disposed (and none made since), and the scene load in flight.
    struct WorldState;
    static WorldState& State();
};

}  // namespace Corvantis
