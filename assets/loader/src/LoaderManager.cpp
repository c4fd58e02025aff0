/*
 * Loads asset bundles by name, at once or over several frames, keeps them in one cache, and
 * switches scenes on top of that. A synchronous load finishes its cache entry before returning. An
 * asynchronous one puts the entry on a waiting list and the callback in a task, and OnFrame polls
 * both lists until they are empty. Callbacks may load, release or even dispose the manager, so the
 * walks that can run them use copies and check isDisposed again. Scene progress and the disposed
 * mark belong to the current world, where static calls can read them without a manager. Instance
 * runs Init, which creates the lists that loads need.
 */
#include <algorithm>

#include <corvantis/assets/LoaderManager.h>
#include <corvantis/core/DLog.h>
#include <corvantis/core/LoggedCall.h>
#include <engine/files.h>
#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/world.h>

namespace Corvantis {

using Loader::BaseBundle;
using Loader::NormalizeName;

namespace {

constexpr std::string_view kSceneSuffix = ".scene";

// The scene name: the given name without ".bytes" and without the scene-file suffix.
std::string SceneName(const std::string& name) {
    std::string out = BundleSuffix::DeleteSuffixName(name);
    // The size test must come first: for a shorter name the unsigned subtraction would wrap and
    // compare would throw. "city.scene.bytes" becomes "city.scene" above and "city" here.
    if (out.size() >= kSceneSuffix.size() &&
        out.compare(out.size() - kSceneSuffix.size(), kSceneSuffix.size(), kSceneSuffix) == 0) {
        out.erase(out.size() - kSceneSuffix.size());
    }
    return out;
}

}  // namespace

// Kept in the world rather than in the manager, so it outlives a disposed manager. A sceneListener
// of 0 means that no listener is registered.
struct LoaderManager::WorldState {
    bool disposed = false;
    bool sceneLoading = false;
    std::function<void()> loadSceneCall;
    std::optional<std::string> nowLoadingScene;
    int sceneListener = 0;
};

LoaderManager::WorldState& LoaderManager::State() { return Engine::World::Current().Own<WorldState>(); }

bool LoaderManager::IsDispose() { return State().disposed; }

bool LoaderManager::IsSceneLoading() { return State().sceneLoading; }

LoaderManager::~LoaderManager() = default;

LoaderManager& LoaderManager::Instance() {
    return ManagerSingleton<LoaderManager>::Instance("LoaderManager", [](LoaderManager& loader) {
        // Clears the mark that an earlier teardown left in this world; with it still set,
        // ReleaseAsset and RemoveAsset would return without doing anything.
        State().disposed = false;
        loader.SetFrameHooks(Engine::kFrameHook);
        loader.Init();
    });
}

void LoaderManager::Init() {
    // A second run would replace the lists and lose the cached entries and waiting tasks.
    if (mInited) {
        return;
    }
    mInited = true;
    mWaitLoadBundleList = std::make_shared<Loader::WaitingList>();
    mBundleList = std::make_shared<Loader::BundleVector>();
    mBundleTaskList = std::make_shared<Loader::LoadTaskVector>();
    std::string path = GetFullPath(ManifestName);
    std::string error;
    std::shared_ptr<Engine::Bundle> bundle = Engine::Bundle::Open(path, &error);
    if (bundle) {
        if (AssetPtr asset = bundle->LoadAsset(ManifestAssetName)) {
            Manifest = Loader::AssetBundleManifest::Parse(asset->Text(), &error);
        } else {
            error = "the bundle holds no " + std::string(ManifestAssetName);
        }
        // The parsed manifest keeps its own strings, so the bundle can be closed as soon as the
        // text has been read.
        bundle->Unload(false);
    }
    // A missing manifest is not fatal: Manifest stays null and the manifest queries answer
    // nullopt. The detailed reason is logged only when the file is there but could not be used;
    // for an absent file the first message says enough.
    if (!Manifest) {
        DLog::LogErrorFormat("未能加载App资源列表 filename = {0}", ManifestName);
        if (bundle || Engine::Files::Exists(path)) {
            DLog::LogError(path + ": " + error);
        }
    }
    // Nothing is waiting yet, so the object starts inactive. Asynchronous loads wake it, and
    // OnFrame puts it back to sleep.
    ActiveLoader(false);
}

// nullopt means that there is no manifest, which callers can tell apart from a manifest that lists
// no bundles.
std::optional<std::vector<std::string>> LoaderManager::GetAllAssetBundles() {
    const auto& manifest = Instance().Manifest;
    return manifest ? std::optional(manifest->GetAllAssetBundles()) : std::nullopt;
}

// An unlisted name gives an empty list, not nullopt; nullopt is kept for a missing manifest.
std::optional<std::vector<std::string>> LoaderManager::GetAllDependencies(const std::string& _assetBundleName) {
    const auto& manifest = Instance().Manifest;
    return manifest ? std::optional(manifest->GetAllDependencies(BundleSuffix::CombineSuffixName(_assetBundleName)))
                    : std::nullopt;
}

std::optional<std::vector<std::string>> LoaderManager::GetDirectDependencies(const std::string& _assetBundleName) {
    const auto& manifest = Instance().Manifest;
    return manifest ? std::optional(manifest->GetDirectDependencies(BundleSuffix::CombineSuffixName(_assetBundleName)))
                    : std::nullopt;
}

std::shared_ptr<BaseBundle> LoaderManager::Find(const std::string& _AssetsName) const {
    return mBundleList ? mBundleList->Find(NormalizeName(_AssetsName)) : nullptr;
}

// ---- Loading

LoaderManager::AssetPtr LoaderManager::LoadAsset(const std::string& _AssetsName) {
    if (_AssetsName.empty()) {
        return nullptr;
    }
    LoaderManager& loader = Instance();
    // LoadAssetRetain takes no hold itself, so the Retain below is the one that the caller later
    // gives back with ReleaseAsset.
    std::shared_ptr<BaseBundle> entry = loader.LoadAssetRetain(Engine::ToLowerAscii(_AssetsName));
    if (!entry) {
        return nullptr;
    }
    AssetPtr asset = entry->Retain();
    if (entry->Failed()) {
        // A bundle that could not be opened does not stay cached: once it exists (a
        // download, say), the next load finds it.
        entry->Release();
        if (entry->Parent()) {
            entry->Parent()->Remove(entry->AssetName(), true);
        }
        return nullptr;
    }
    return asset;
}

// Returns the finished cache entry for a name, loading it first if needed. Dependencies come back
// through this same method by way of the lambda given to the entry, so it is re-entered while an
// outer load is still running.
std::shared_ptr<BaseBundle> LoaderManager::LoadAssetRetain(const std::string& _AssetsName) {
    std::string name = NormalizeName(_AssetsName);
    if (name.empty() || isDisposed) {
        return nullptr;
    }
    if (!Loader::IsSafeName(name)) {
        DLog::LogError("LoadAssetRetain -- 不安全的资源名: " + _AssetsName);
        return nullptr;
    }
    // mLoadingChain holds the names whose Load is still on the call stack. If a needs b and b
    // needs a, the chain is [a, b] when a is asked for again, and the load is refused. The test
    // has to precede the cache lookup, because a is already cached by then and would be taken for
    // a background load to finish.
    if (std::find(mLoadingChain.begin(), mLoadingChain.end(), name) != mLoadingChain.end()) {
        DLog::LogError("LoadAssetRetain -- 资源依赖成环: " + name);
        return nullptr;
    }
    std::shared_ptr<BaseBundle> entry = mBundleList->Find(name);
    if (!entry) {
        entry = std::make_shared<Loader::AssetsBundleHaveDependencie>(
            name, [this](const std::string& dep) { return LoadAssetRetain(dep); });
        AddCache(entry);
        mLoadingChain.push_back(name);
        // The name must leave the chain on a throw as well, or later loads of it would be reported
        // as a cycle.
        try {
            entry->Load();
        } catch (...) {
            mLoadingChain.pop_back();
            throw;
        }
        mLoadingChain.pop_back();
    } else if (!entry->Loaded()) {
        // Loading in the background: finish that load now and hand out its asset.
        entry->FinishNow();
    }
    // Looked up again instead of returning entry, so an entry that was dropped from the cache
    // during its load comes back as null.
    return mBundleList->Find(name);
}

void LoaderManager::LoadAssetAsync(const std::string& _key, const std::string& _AssetsName, LoadCallBack callback) {
    Instance().LoadAssetAsyncRetain(_key, Engine::ToLowerAscii(_AssetsName), std::move(callback), true);
}

// The callback can run before this method returns: with null for an empty or refused name, or with
// the asset for an entry that is already loaded. Otherwise it waits in a task. Callers must
// therefore have their own state ready before the call.
std::shared_ptr<BaseBundle> LoaderManager::LoadAssetAsyncRetain(const std::string& _key, const std::string& _AssetsName,
                                                                LoadCallBack callback, bool _retain) {
    std::string name = NormalizeName(_AssetsName);
    if (name.empty()) {
        DLog::LogError("LoadAssetAsyncRetain -- _AssetsName 的长度不能为空");
        if (callback) {
            CallLoggingErrors("LoadAssetAsyncRetain callback", [&] { callback(_key, nullptr); });
        }
        return nullptr;
    }
    if (!callback) {
        DLog::LogError("LoadAssetAsyncRetain -- CallBack Fun can not be null");
        return nullptr;
    }
    if (!Loader::IsSafeName(name) || isDisposed) {
        DLog::LogError("LoadAssetAsyncRetain -- 不安全的资源名: " + _AssetsName);
        CallLoggingErrors("LoadAssetAsyncRetain callback", [&] { callback(_key, nullptr); });
        return nullptr;
    }
    std::shared_ptr<BaseBundle> entry = mBundleList->Find(name);
    if (entry && entry->Loaded()) {
        // An entry loaded only as a dependency has no asset by design, so that case is not logged.
        if (!entry->Asset() && !entry->DependencyOnly()) {
            DLog::LogError("LoadAssetAsyncRetain-erro in vector。文件载入失败,请检查文件名:" + name);
        }
        // The hold is taken before the callback runs, so a callback that releases the asset gives
        // back a hold that exists.
        if (_retain) {
            entry->Retain();
        }
        AssetPtr asset = entry->Asset();
        CallLoggingErrors("LoadAssetAsyncRetain callback", [&] { callback(_key, asset); });
    } else if (entry) {
        // A request for an entry still in progress joins that load with its own task and callback;
        // the bundle is not started a second time.
        CreatTaskAndStart(_key, entry, std::move(callback), _retain);
        ActiveLoader(true);
    } else {
        // Dependencies re-enter this method with the key, callback and retain flag that the entry
        // passes, so they share the cache with direct requests.
        entry = std::make_shared<Loader::AssetsBundleHaveDependencieAsync>(
            name, [this](const std::string& key, const std::string& dep, LoadCallBack call, bool retain) {
                return LoadAssetAsyncRetain(key, dep, std::move(call), retain);
            });
        LoadBundleAsync(entry, _key, std::move(callback), _retain);
    }
    // The callback may have removed the entry in the meantime, so the cache is asked again.
    return mBundleList ? mBundleList->Find(name) : nullptr;
}

std::shared_ptr<BaseBundle> LoaderManager::WWWLoadAsync(const std::string& _key, const std::string& _FullName,
                                                        LoadCallBack callback) {
    // The address keeps its case; only the cache key is lower-cased.
    return Instance().WWWLoad(_key, _FullName, std::move(callback));
}

std::shared_ptr<BaseBundle> LoaderManager::WWWLoad(const std::string& _key, const std::string& _FullName,
                                                   LoadCallBack callback) {
    if (!callback) {
        DLog::LogError("assetsbundle -- CallBack Fun can not be null");
        return nullptr;
    }
    std::string name = NormalizeName(_FullName);
    // The zero character is refused because C string functions would cut the address short there.
    // IsSafeName is not used, as an address need not follow the rules for bundle names.
    if (name.empty() || _FullName.find('\0') != std::string::npos || isDisposed) {
        DLog::LogError("WWWLoad-erro in vector。文件载入失败,请检查文件名:" + _FullName);
        CallLoggingErrors("WWWLoad callback", [&] { callback(_key, nullptr); });
        return nullptr;
    }
    std::shared_ptr<BaseBundle> entry = mBundleList->Find(name);
    if (entry && entry->Loaded()) {
        if (!entry->Asset() && !entry->DependencyOnly()) {
            DLog::LogError("WWWLoad-erro in vector。文件载入失败,请检查文件名:" + name);
        }
        // There is no retain flag here: a successful request for a cached entry takes a hold each
        // time.
        AssetPtr asset = entry->Retain();
        CallLoggingErrors("WWWLoad callback", [&] { callback(_key, asset); });
    } else if (entry) {
        CreatTaskAndStart(_key, entry, std::move(callback), true);
        ActiveLoader(true);
    } else {
        entry = std::make_shared<Loader::WWWBundle>(name, _FullName);
        LoadBundleAsync(entry, _key, std::move(callback), true);
    }
    return mBundleList ? mBundleList->Find(name) : nullptr;
}

void LoaderManager::LoadBundleAsync(const std::shared_ptr<BaseBundle>& _bundle, const std::string& _key,
                                    LoadCallBack callback, bool _retain) {
    // The entry is cached before Load, so a request for the same name made while Load runs finds
    // it instead of starting another. The callback is only stored in a task here; OnFrame polls
    // that task later.
    AddCache(_bundle);
    _bundle->Load();
    AddmWaitLoadList(_bundle);
    CreatTaskAndStart(_key, _bundle, std::move(callback), _retain);
    ActiveLoader(true);
}

// The task only joins the list here. Callers also wake the object with ActiveLoader, because
// OnFrame is what moves the task on.
std::shared_ptr<Loader::LoadTask> LoaderManager::CreatTaskAndStart(const std::string& _key,
                                                                   const std::shared_ptr<BaseBundle>& _bundle,
                                                                   LoadCallBack callback, bool _retain) {
    auto task = std::make_shared<Loader::LoadTask>(_key, _bundle, std::move(callback), _retain);
    mBundleTaskList->Add(task);
    return task;
}

void LoaderManager::AddmWaitLoadList(const std::shared_ptr<BaseBundle>& _bundle) { mWaitLoadBundleList->Add(_bundle); }
void LoaderManager::AddCache(const std::shared_ptr<BaseBundle>& _bundle) { mBundleList->Add(_bundle); }

// ---- Releasing

void LoaderManager::ReleaseAsset(const std::string& _key) {
    // Uses Live() rather than Instance(), so a release that arrives during or after teardown does
    // not create a new manager.
    LoaderManager* live = State().disposed ? nullptr : Live();
    if (!live) {
        return;
    }
    live->mBundleList->ReleaseBundle(NormalizeName(_key));
}

void LoaderManager::RemoveAsset(const std::string& _AssetsName) {
    LoaderManager* live = State().disposed ? nullptr : Live();
    if (!live) {
        return;
    }
    // Evicts the entry whatever its hold count is, and requests still waiting for it end without
    // an asset.
    if (std::shared_ptr<BaseBundle> entry = live->mBundleList->Find(NormalizeName(_AssetsName))) {
        live->Evict(entry);
    }
}

// The entry leaves both lists before it is destroyed and before callbacks run, so a callback that
// asks for the same name starts a new load instead of receiving the dying entry.
void LoaderManager::Evict(const std::shared_ptr<BaseBundle>& entry) {
    mBundleList->Remove(entry->AssetName(), false);
    mWaitLoadBundleList->Remove(entry);
    // Closes the requests and the bundle; an unfinished entry ends as failed, so nothing
    // that waits on it waits forever.
    entry->Destory();
    // EndWithNone can reach user callbacks that change the task list, hence the snapshot; one of
    // them may also dispose the manager, which the check inside the loop catches.
    for (const auto& task : mBundleTaskList->Snapshot()) {
        if (task->mBundle == entry) {
            task->EndWithNone();
            if (isDisposed) {
                return;
            }
        }
    }
}

void LoaderManager::ReleaseUnUsedAssets() {
    std::vector<std::shared_ptr<BaseBundle>> entries = mBundleList->values();
    // The test uses the old value and the body the reduced one, so three entries are visited as 2,
    // 1, 0 and an empty list is skipped without the unsigned index wrapping inside the body.
    // Unfinished entries stay even with no holds, since tasks may be waiting for them.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i]->Loaded() && entries[i]->PCount() <= 0) {
            entries[i]->Release();
        }
    }
}

void LoaderManager::RemoveAllAsset() {
    for (const auto& entry : mBundleList->values()) {
        if (isDisposed) {
            return;
        }
        // A callback run by an earlier Evict may have removed this entry or loaded a new one under
        // its name; only the entry from the copied list is evicted. Entries first loaded during
        // the walk stay cached.
        if (mBundleList->Find(entry->AssetName()) == entry) {
            Evict(entry);
        }
    }
}

void LoaderManager::ActiveLoader(bool _active) {
    Engine::GameObject& object = GetGameObject();
    if (object.ActiveSelf() != _active) {
        object.SetActive(_active);
    }
}

// ---- The per-frame step

void LoaderManager::OnFrame() {
    if (isDisposed) {
        return;
    }
    // Bundles are polled before tasks, so a load that finishes in this frame can reach its
    // callbacks in the same frame.
    std::vector<std::shared_ptr<BaseBundle>> waiting = mWaitLoadBundleList->Snapshot();
    for (std::size_t i = waiting.size(); i-- > 0;) {
        if (waiting[i]->IsDone()) {
            mWaitLoadBundleList->Remove(waiting[i]);
        }
        if (isDisposed) {
            return;
        }
    }
    std::vector<std::shared_ptr<Loader::LoadTask>> tasks = mBundleTaskList->Snapshot();
    for (std::size_t i = tasks.size(); i-- > 0;) {
        // The snapshot can still hold tasks that an earlier callback in this loop has ended; those
        // no longer have a parent list and are skipped.
        if (!tasks[i]->mParent.expired()) {
            tasks[i]->IsDone();
        }
        if (isDisposed) {
            return;
        }
    }
    DropFailedEntries();
    // Checked last, because the callbacks above may have started new loads that need the next
    // frame.
    if (mWaitLoadBundleList->Count() == 0 && mBundleTaskList->Count() == 0) {
        ActiveLoader(false);
    }
}

// The asynchronous counterpart of the clean-up in LoadAsset: a failed entry leaves the cache, so
// the next request tries again. It stays while a task still refers to it, which lets that task
// report the failure first.
void LoaderManager::DropFailedEntries() {
    for (const auto& entry : mBundleList->values()) {
        if (!entry->Failed() || !entry->Loaded()) {
            continue;
        }
        bool waited = false;
        for (const auto& task : mBundleTaskList->Snapshot()) {
            waited = waited || task->mBundle == entry;
        }
        if (!waited) {
            mBundleList->Remove(entry->AssetName(), true);
        }
    }
}

// ---- Scenes

bool LoaderManager::LoadScene(const std::string& _scenename) {
    if (State().sceneLoading) {
        DLog::LogError("The Scene is Loading.");
        return false;
    }
    std::string name = SceneName(_scenename);
    // False also covers a scene that is already active, so it means that no scene was loaded, not
    // necessarily that an error occurred.
    if (Instance().GetGameObject().GetScene().ActiveSceneName() == name) {
        return false;
    }
    // Only ".bytes" is removed for the bundle, while the scene name also loses ".scene":
    // "city.scene.bytes" loads the bundle "city.scene" and opens the scene "city".
    AssetPtr asset = LoadAsset(BundleSuffix::DeleteSuffixName(_scenename));
    if (!asset || !asset->GetTemplate() || asset->Kind() != Engine::AssetKind::Scene) {
        DLog::LogError("LoadScene -- 场景载入失败: " + _scenename);
        return false;
    }
    Instance().GetGameObject().GetScene().LoadScene(name, asset->GetTemplate());
    return true;
}

bool LoaderManager::LoadSceneAsync(const std::string& _scenename, std::function<void()> _FinishdCall) {
    if (State().sceneLoading) {
        DLog::LogError("The Scene is Loading.");
        return false;
    }
    std::string name = SceneName(_scenename);
    State().nowLoadingScene = name;
    if (Instance().GetGameObject().GetScene().ActiveSceneName() == name) {
        return false;
    }
    // Set before the load starts, because a cached bundle calls LoadedStartScene inside
    // LoadAssetAsync. If that fails it clears this state, and setting the flag afterwards would
    // leave it stuck at true.
    State().sceneLoading = true;
    State().loadSceneCall = std::move(_FinishdCall);
    std::string bundle = BundleSuffix::DeleteSuffixName(_scenename);
    LoaderManager& loader = Instance();
    LoadAssetAsync(bundle, bundle,
                   [&loader](const std::string& key, const AssetPtr& asset) { loader.LoadedStartScene(key, asset); });
    return true;
}

void LoaderManager::LoadedStartScene(const std::string&, const AssetPtr& _object) {
    if (!_object || !_object->GetTemplate() || _object->Kind() != Engine::AssetKind::Scene) {
        // A scene that cannot be loaded still ends the loading and calls back.
        DLog::LogError("LoadSceneAsync -- 场景载入失败: " + State().nowLoadingScene.value_or(""));
        LoadSceneCall("");
        return;
    }
    Engine::Scene& scene = GetGameObject().GetScene();
    // A listener left from before would run the finishing step a second time.
    if (State().sceneListener != 0) {
        scene.RemoveSceneLoadedListener(State().sceneListener);
    }
    // The listener looks the manager up when it fires instead of capturing this, since the manager
    // may be gone by then.
    State().sceneListener = scene.AddSceneLoadedListener([](const std::string& name) {
        if (LoaderManager* live = Live()) {
            live->LoadSceneCall(name);
        }
    });
    scene.LoadSceneNextFrame(State().nowLoadingScene.value_or(""), _object->GetTemplate());
}

void LoaderManager::LoadSceneCall(const std::string&) {
    // The callback is moved out and the state cleared before it is called, so it can start the
    // next LoadSceneAsync. Called earlier, it would be refused as still loading, or its new state
    // would be wiped. A moved-from std::function has an unspecified value, hence the explicit
    // null.
    std::function<void()> call = std::move(State().loadSceneCall);
    State().loadSceneCall = nullptr;
    if (State().sceneListener != 0) {
        GetGameObject().GetScene().RemoveSceneLoadedListener(State().sceneListener);
        State().sceneListener = 0;
    }
    State().nowLoadingScene.reset();
    State().sceneLoading = false;
    if (call) {
        CallLoggingErrors("LoadSceneAsync finished callback", call);
    }
}

// ---- Teardown

void LoaderManager::DisposeNoGcCode() {
    if (isDisposed) {
        return;
    }
    // Set before anything is cleared, so a nested call returns at once and walks in OnFrame, Evict
    // and RemoveAllAsset stop at their next check.
    isDisposed = true;
    Manifest = nullptr;
    // The lists are null if Init has not run.
    if (mBundleTaskList) {
        mBundleTaskList->Clear();
    }
    if (mWaitLoadBundleList) {
        mWaitLoadBundleList->Clear();
    }
    if (mBundleList) {
        mBundleList->Clear();
    }
    if (State().sceneListener != 0) {
        GetGameObject().GetScene().RemoveSceneLoadedListener(State().sceneListener);
        State().sceneListener = 0;
    }
    State().sceneLoading = false;
    State().loadSceneCall = nullptr;
    State().nowLoadingScene.reset();
    State().disposed = true;
    // Forgets the singleton only if it is this manager, so one that has taken its place stays
    // registered.
    if (Live() == this) {
        ManagerSingleton<LoaderManager>::Forget();
    }
}

void LoaderManager::DestroyManager() {
    // Destroying the object leads to OnDestroyed and so to the full teardown; without a live
    // manager there is nothing to do, and none is created.
    if (LoaderManager* live = Live()) {
        Engine::Destroy(&live->GetGameObject());
    }
}

void LoaderManager::OnDestroyed() { DisposeNoGcCode(); }

}  // namespace Corvantis
