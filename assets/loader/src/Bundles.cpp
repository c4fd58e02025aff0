// Cache entries, their containers, the manifest and the URL fetch.

#include <algorithm>
#include <map>
#include <stdexcept>

#include <corvantis/assets/LoaderManager.h>
#include <corvantis/core/DLog.h>
#include <corvantis/net/HttpAsyncTransfer.h>
#include <engine/background.h>
#include <engine/errors.h>
#include <engine/files.h>
#include <engine/platform_log.h>
#include <engine/resources.h>
#include <engine/time.h>

#include <nlohmann/json.hpp>

namespace Corvantis::Loader {

// ---- BaseBundle

BaseBundle::BaseBundle(const std::string& name) : mAssetName(DeleteSuffixName(name)) {}
// Unloading here covers an entry dropped without Destory. Destory and AdoptFrom both leave
// mAssetsBundle null, so a bundle already unloaded or handed to another entry is not unloaded a
// second time.
BaseBundle::~BaseBundle() {
    if (mAssetsBundle) {
        mAssetsBundle->Unload(true);
    }
}

void BaseBundle::Load() {
    mStep = StepState::BundleLoad;
    mStartLoad = true;
}

void BaseBundle::LoadEnd() {
    mStep = StepState::LoadEnd;
    mIsLoaded = true;
}

// Going below zero is logged and clamped: with a count of 2, Release(3) gives -1, warns and stores
// 0. A loaded entry at 0 then removes itself from its container, which calls Destory. An entry
// still loading stays in place. Removal can drop the last owner of this object, so no member may
// be touched after it.
void BaseBundle::Release(int _count) {
    mPCount -= _count;
    if (mPCount < 0) {
        DLog::LogWarning(mAssetName + " 资源计数释放异常 pcount = " + std::to_string(mPCount));
        mPCount = 0;
    }
    if (mIsLoaded && mPCount <= 0) {
        DestoryFormParent();
    }
}

// The count rises even while loading is still under way, when the returned asset may still be
// null.
AssetPtr BaseBundle::Retain() {
    ++mPCount;
    return mAsset;
}

// The container looks the entry up by mAssetName, so the name must stay as it was when added. With
// the parent unset or already gone this does nothing, which keeps a removed entry from being
// destroyed again by this route.
void BaseBundle::DestoryFormParent() {
    if (std::shared_ptr<BundleVector> parent = mParent.lock()) {
        parent->Remove(mAssetName, true);
    }
}

void BaseBundle::Destory() {
    mAsset = nullptr;
    if (mAssetsBundle) {
        mAssetsBundle->Unload(true);
    }
    mAssetsBundle = nullptr;
}

// True for an opened bundle that has neither a main asset nor an asset under the entry's own name.
// AssetStep uses it to accept a null asset without logging an error.
bool BaseBundle::DependencyOnly() const {
    return mAssetsBundle && mAssetsBundle->MainAssetName().empty() && !mAssetsBundle->Find(mAssetName);
}

// Unlike Release, this leaves the count alone and does not require loading to have ended, so an
// unreferenced entry can be dropped in the middle of its load.
void BaseBundle::ChoseRelease() {
    if (mPCount <= 0) {
        DestoryFormParent();
    }
}

// A null bundle is how callers report a failed open, and it sets mFailed. The check reads the
// member because the parameter has been moved from by then.
void BaseBundle::TakeBundle(std::shared_ptr<Engine::Bundle> bundle) {
    mAssetsBundle = std::move(bundle);
    if (mAssetsBundle) {
        Engine::Resources::Mount(mAssetsBundle);
    } else {
        mFailed = true;
    }
}

// ---- Synchronous file entry

void AssetsBundleFromFile::Load() {
    mStep = StepState::BundleLoad;
    mStartLoad = true;
    mPathName = LoaderFiles::GetFullPath(mAssetName);
    std::string error;
    TakeBundle(Engine::Bundle::Open(mPathName, &error));
    if (mAssetsBundle) {
        // A scene bundle is read through its main asset, while any other bundle is searched by the
        // entry's name.
        mAsset = mAssetsBundle->IsScene() ? mAssetsBundle->LoadMainAsset() : mAssetsBundle->LoadAsset(mAssetName);
    } else {
        DLog::LogError("AssetsBundleFromFile打开文件失败,请检查资源是否存在-" + mPathName);
        // The detailed error is added only when the file exists, since for a missing file the
        // message above already tells the cause.
        if (!error.empty() && Engine::Files::Exists(mPathName)) {
            DLog::LogError(error);
        }
    }
    // Loading ends on failure too, leaving a null asset with mFailed set, so whoever waits on
    // Loaded() is not held up by a missing file.
    LoadEnd();
}

// ---- Background file entry

void AssetsBundleAsyncFromFile::Load() {
    mPathName = LoaderFiles::GetFullPath(mAssetName);
    mCreat = Engine::Bundle::OpenAsync(mPathName);
    mStartLoad = true;
    mStep = StepState::BundleLoad;
}

// Each poll runs at most one step handler. The usual path is BundleLoad, WaitingLoadAsset,
// AssetsLoad, LoadEnd. A poll never leaves WaitingLoadAsset by itself: only StartLoadAssets does,
// called by BundleStep, FinishNow or the entry that depends on this one.
bool AssetsBundleAsyncFromFile::IsDone() {
    switch (mStep) {
        case StepState::None: return mStartLoad;
        case StepState::BundleLoad: return BundleStep();
        case StepState::AssetsLoad: return AssetStep();
        case StepState::WaitingLoadAsset: return false;
        case StepState::ChildenAssetLoad:
        case StepState::LoadEnd: return true;
    }
    return true;
}

bool AssetsBundleAsyncFromFile::BundleStep() {
    if (!mCreat) {
        DLog::LogError("erro loadasync.载入过程中，错误的调用了清除函数。mAssetName = " + mAssetName);
        mFailed = true;
        LoadEnd();
        return false;
    }
    if (!mCreat->IsDone()) {
        mProgress = mCreat->Progress();
        return false;
    }
    mProgress = 1;
    // The bundle and the error text are taken out of the request before it is released on the next
    // lines, because both are still needed for TakeBundle and the log.
    std::shared_ptr<Engine::Bundle> opened = mCreat->GetBundle();
    std::string error = mCreat->Error();
    mCreat = nullptr;
    TakeBundle(std::move(opened));
    if (!mAssetsBundle) {
        DLog::LogError("AssetsBundleAsyncFromFile-erro created。文件载入失败,请检查文件名:" + mPathName);
        if (Engine::Files::Exists(mPathName) && !error.empty()) {
            DLog::LogError(error);
        }
        LoadEnd();
        return true;
    }
    mStep = StepState::WaitingLoadAsset;
    // With WaitCallStartLoadAsset set, the entry stays parked with its bundle open until someone
    // calls StartLoadAssets. This lets a dependent entry hold back asset loading until its
    // dependencies are ready.
    if (!WaitCallStartLoadAsset) {
        StartLoadAssets();
    }
    return false;
}

// The step check makes repeated or early calls harmless: the first call in WaitingLoadAsset moves
// the step on, so a second one cannot issue another request. A scene bundle ends right here and
// never passes through AssetsLoad.
void AssetsBundleAsyncFromFile::StartLoadAssets() {
    if (mStep != StepState::WaitingLoadAsset) {
        return;
    }
    if (!mAssetsBundle) {
        DLog::LogError("AssetBundle 转换失败.mAssetName = " + mAssetName);
        mFailed = true;
        LoadEnd();
        return;
    }
    if (mAssetsBundle->IsScene()) {
        mAsset = mAssetsBundle->LoadMainAsset();
        LoadEnd();
        return;
    }
    mLoadObjReq = mAssetsBundle->LoadAssetAsync(DeleteSuffixName(mAssetName));
    mStep = StepState::AssetsLoad;
}

bool AssetsBundleAsyncFromFile::AssetStep() {
    if (!mLoadObjReq || !mLoadObjReq->IsDone()) {
        return false;
    }
    mAsset = mLoadObjReq->GetAsset();
    // When the named asset is absent, the main asset is tried as a substitute, and the error is
    // logged whether or not that succeeds. A bundle that serves only as a dependency skips both.
    if (!mAsset && !DependencyOnly()) {
        mAsset = mAssetsBundle ? mAssetsBundle->LoadMainAsset() : nullptr;
        DLog::LogError("在资源包 " + mPathName +
                       " 中找不到文件名:" + Engine::ToLowerAscii(DeleteSuffixName(mAssetName)) +
                       "。也可能是资源命名有误，导致载入器无法找到该资源。");
    }
    mCreat = nullptr;
    mLoadObjReq = nullptr;
    LoadEnd();
    return true;
}

// The checks are separate ifs rather than a switch because each step can move mStep on to the next
// one, so a single call carries the entry from opening to its end. It also starts a parked entry,
// regardless of WaitCallStartLoadAsset.
void AssetsBundleAsyncFromFile::FinishNow() {
    if (mStep == StepState::BundleLoad && mCreat) {
        mCreat->Finish();
        BundleStep();
    }
    if (mStep == StepState::WaitingLoadAsset) {
        StartLoadAssets();
    }
    if (mStep == StepState::AssetsLoad && mLoadObjReq) {
        mLoadObjReq->Finish();
        AssetStep();
    }
}

// Requests in flight are dropped before the bundle is unloaded. If the entry is polled again
// during BundleLoad, BundleStep finds no request and ends it as failed.
void AssetsBundleAsyncFromFile::Destory() {
    mCreat = nullptr;
    mLoadObjReq = nullptr;
    BaseBundle::Destory();
}

// ---- Synchronous entry with dependencies

void AssetsBundleHaveDependencie::Load() {
    mStep = StepState::BundleLoad;
    mStartLoad = true;
    if (LoaderManager::HasInstance() && LoaderManager::Instance().Manifest) {
        // Dependencies are requested before the main bundle is opened, so that they come first
        // when its asset is read. Without a manager or manifest the entry loads with no
        // dependencies, and a null result from mLoadCall is left out of the list.
        for (const std::string& dep : LoaderManager::Instance().Manifest->GetDirectDependencies(mAssetName)) {
            if (std::shared_ptr<BaseBundle> entry = mLoadCall ? mLoadCall(DeleteSuffixName(dep)) : nullptr) {
                mDepList.push_back(entry);
            }
        }
    }
    mMainBundle = std::make_shared<AssetsBundleFromFile>(mAssetName);
    mMainBundle->Load();
    LoadEnd();
}

// The result must be adopted before mMainBundle is released, since the inner entry's destructor
// unloads any bundle it still owns.
void AssetsBundleHaveDependencie::LoadEnd() {
    if (mMainBundle) {
        AdoptFrom(*mMainBundle);
    }
    mIsLoaded = true;
    mStep = StepState::LoadEnd;
    mMainBundle = nullptr;
}

// Each reference on this entry is matched by one on every listed dependency. Release and Destory
// hand references back on the same basis, so the three must change together.
AssetPtr AssetsBundleHaveDependencie::Retain() {
    for (const auto& dep : std::vector<std::shared_ptr<BaseBundle>>(mDepList)) {
        dep->Retain();
    }
    return BaseBundle::Retain();
}

// With a count of 2, Release(5) clamps held to 2: each dependency loses 2, while the base call
// goes to -3, warns and resets to 0. Dependencies are handled first because the base call may
// remove and destroy this entry. The loop walks a copy, so changes to mDepList cannot upset it.
void AssetsBundleHaveDependencie::Release(int _count) {
    // Only the references this entry held pass on to its dependencies: releasing more
    // than it held must not take a shared dependency away from another holder.
    int held = std::clamp(_count, 0, std::max(mPCount, 0));
    for (const auto& dep : std::vector<std::shared_ptr<BaseBundle>>(mDepList)) {
        if (held > 0) {
            dep->Release(held);
        }
    }
    BaseBundle::Release(_count);
}

// The list is swapped out first, so a nested call finds no dependencies left to release. Only
// references still counted are returned: after a Release down to 0, held is 0 and nothing is given
// back twice, whereas a forced removal at count 2 returns 2 to each dependency.
void AssetsBundleHaveDependencie::Destory() {
    std::vector<std::shared_ptr<BaseBundle>> deps;
    deps.swap(mDepList);
    int held = std::max(mPCount, 0);
    for (const auto& dep : deps) {
        if (held > 0) {
            dep->Release(held);
        }
    }
    if (mMainBundle) {
        mMainBundle->Destory();
        mMainBundle = nullptr;
    }
    BaseBundle::Destory();
}

// Ownership of the bundle moves, leaving the source null so that its destructor does not unload
// what this entry now uses.
void BaseBundle::AdoptFrom(BaseBundle& main) {
    mAssetsBundle = std::move(main.mAssetsBundle);
    main.mAssetsBundle = nullptr;
    mAsset = main.mAsset;
    mPathName = main.mPathName;
    mFailed = main.mFailed;
}

// ---- Background entry with dependencies

void AssetsBundleHaveDependencieAsync::Load() {
    std::vector<std::string> deps;
    if (LoaderManager::HasInstance() && LoaderManager::Instance().Manifest) {
        deps = LoaderManager::Instance().Manifest->GetDirectDependencies(mAssetName);
    }
    mNeedLoadCount = static_cast<int>(deps.size());
    // The callbacks capture a weak reference, so a pending dependency load neither keeps this
    // entry alive nor calls into one that is gone.
    std::weak_ptr<BaseBundle> self = weak_from_this();
    for (const std::string& dep : deps) {
        std::string name = DeleteSuffixName(dep);
        LoadCallBack call = [self](const std::string& key, const AssetPtr& res) {
            if (auto entry = std::static_pointer_cast<AssetsBundleHaveDependencieAsync>(self.lock())) {
                entry->DependencieCallBack(key, res);
            }
        };
        if (std::shared_ptr<BaseBundle> entry = mLoadCall ? mLoadCall(name, name, call, false) : nullptr) {
            mDepList.push_back(entry);
        }
    }
    auto main = std::make_shared<AssetsBundleAsyncFromFile>(mAssetName);
    // This has to be set before the main entry is first polled. Otherwise BundleStep would start
    // loading its assets as soon as the bundle opened, ahead of the dependencies.
    main->WaitCallStartLoadAsset = true;
    mMainBundle = main;
    main->Load();
    mPathName = main->PathName();
    mStep = StepState::BundleLoad;
    mStartLoad = true;
}

void AssetsBundleHaveDependencieAsync::DependencieCallBack(const std::string&, const AssetPtr&) { LoadedOne(); }

// The cast holds because this class's Load stores only an AssetsBundleAsyncFromFile in
// mMainBundle. The result is null before Load and after LoadEnd.
AssetsBundleAsyncFromFile* AssetsBundleHaveDependencieAsync::Main() const {
    return static_cast<AssetsBundleAsyncFromFile*>(mMainBundle.get());
}

// The poll that completes the load still returns false; the following one sees LoadEnd and returns
// true.
bool AssetsBundleHaveDependencieAsync::IsDone() {
    switch (mStep) {
        case StepState::None: return mStartLoad;
        case StepState::BundleLoad:
        case StepState::AssetsLoad:
        case StepState::ChildenAssetLoad: StepOnce(); return false;
        case StepState::LoadEnd: return true;
        case StepState::WaitingLoadAsset: return false;
    }
    return true;
}

// The phases are consecutive ifs, so one poll can pass through several of them. Only the main
// entry is polled here. Dependencies are just inspected, and started when parked, so something
// else has to poll them or this entry never advances.
void AssetsBundleHaveDependencieAsync::StepOnce() {
    AssetsBundleAsyncFromFile* main = Main();
    if (!main) {
        LoadEnd();
        return;
    }
    // A dependency counts as done when its entry has ended, whoever still holds it: an
    // entry released during its load ends without calling back.
    auto depsEnded = [this] {
        return std::all_of(mDepList.begin(), mDepList.end(), [](const auto& dep) { return dep->Loaded(); });
    };
    if (mStep == StepState::BundleLoad) {
        main->IsDone();
        mProgress = main->Progress();
        // Nothing goes on to asset loading while the main bundle or any dependency is still
        // opening its bundle.
        if (main->Step() == StepState::BundleLoad || std::any_of(mDepList.begin(), mDepList.end(), [](const auto& d) {
                return d->Step() == StepState::BundleLoad;
            })) {
            return;
        }
        if (mDepList.empty()) {
            main->StartLoadAssets();
            mStep = StepState::AssetsLoad;
        } else {
            for (const auto& dep : std::vector<std::shared_ptr<BaseBundle>>(mDepList)) {
                // Only plain background file entries can be parked waiting for a start call. Other
                // kinds of dependency drive their own asset loading and are left alone.
                if (auto* file = dynamic_cast<AssetsBundleAsyncFromFile*>(dep.get());
                    file && file->Step() == StepState::WaitingLoadAsset) {
                    file->StartLoadAssets();
                }
            }
            mStep = StepState::ChildenAssetLoad;
        }
    }
    if (mStep == StepState::ChildenAssetLoad) {
        if (!depsEnded()) {
            return;
        }
        // The main asset is requested only after every dependency has ended, so the assets it
        // refers to have had their chance to load, or to fail, beforehand.
        main->StartLoadAssets();
        mStep = StepState::AssetsLoad;
    }
    if (mStep == StepState::AssetsLoad) {
        if (main->IsDone() && main->Loaded() && depsEnded()) {
            // A dependency may end without its callback, so the count is raised to match: with 3
            // needed and 2 called back, it becomes 3.
            mLoadedCount = std::max(mLoadedCount, mNeedLoadCount);
            LoadEnd();
        }
    }
}

// Release does not remove an entry that is still loading, so one whose references all went away
// meanwhile is removed here. Adoption comes first so that Destory has the bundle to unload. This
// object may be gone on return.
void AssetsBundleHaveDependencieAsync::LoadEnd() {
    AssetsBundleHaveDependencie::LoadEnd();
    if (mPCount <= 0) {
        DestoryFormParent();
    }
}

// Dependencies are completed before the main entry, keeping the same order as the polled path.
void AssetsBundleHaveDependencieAsync::FinishNow() {
    if (mStep == StepState::LoadEnd || mStep == StepState::None) {
        return;
    }
    for (const auto& dep : std::vector<std::shared_ptr<BaseBundle>>(mDepList)) {
        dep->FinishNow();
    }
    if (AssetsBundleAsyncFromFile* main = Main()) {
        main->FinishNow();
        if (main->Step() == StepState::WaitingLoadAsset) {
            main->StartLoadAssets();
            main->FinishNow();
        }
    }
    mStep = StepState::AssetsLoad;
    // The qualified call bypasses this class's own LoadEnd, so an entry finished before anyone has
    // retained it stays in its container instead of being removed at count 0.
    AssetsBundleHaveDependencie::LoadEnd();
}

void AssetsBundleHaveDependencieAsync::Destory() { AssetsBundleHaveDependencie::Destory(); }

// ---- URL fetch

WWWResult::WWWResult(std::string url, std::vector<std::uint8_t> bytes)
    : Engine::Asset(Engine::ToLowerAscii(url), Engine::AssetKind::Bytes, std::move(bytes)), mUrl(std::move(url)) {}

// The bytes are opened on first use, and mTried remembers the attempt, so bytes that do not form a
// bundle are parsed once. After UnloadBundle this returns null rather than opening them again.
std::shared_ptr<Engine::Bundle> WWWResult::AssetBundle() const {
    if (!mTried) {
        mTried = true;
        mBundle = Engine::Bundle::FromBytes(Bytes(), mUrl);
    }
    return mBundle;
}

void WWWResult::UnloadBundle() const {
    if (mBundle) {
        mBundle->Unload(true);
        mBundle = nullptr;
    }
}

// A fetch in flight: a file read in the background, or an HTTP transfer polled each frame
// (so it works where the page has no threads).
struct WWWBundle::Fetch {
    struct Result {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    Engine::BackgroundTask<Result> work;  // the file read
    std::uint64_t startFrame = 0;
    bool local = true;
    // The HTTP transfer, and the body its data callback keeps (read once it is done). A
    // body is held in memory whole: a longer one is refused rather than exhausting it.
    static constexpr std::int64_t kMaxBodyBytes = 256LL * 1024 * 1024;
    NetTool::HttpAsyncTransfer transfer;
    std::vector<std::uint8_t> body;
    bool tooLarge = false;
    // A negative value means that no length is known, and Take then skips its length comparison.
    std::int64_t declared = -1;

    // Both callbacks capture this, so the Fetch must stay at its address while the transfer runs.
    // Returning false from either one refuses the response.
    void StartTransfer(const std::string& url) {
        NetTool::HttpTransferRequest request;
        request.url = url;
        transfer.Start(
            request,
            [this](const NetTool::HttpResponseHead& head) {
                declared = head.contentLength;
                tooLarge = head.contentLength > kMaxBodyBytes;
                return !tooLarge;
            },
            [this](const char* data, std::size_t size) {
                // The running total is checked as well as the declared length, because a response
                // may declare none. Exactly 268435456 bytes are accepted, and a chunk that would
                // go beyond that is refused before it is stored.
                if (static_cast<std::int64_t>(body.size() + size) > kMaxBodyBytes) {
                    tooLarge = true;
                    return false;
                }
                body.insert(body.end(), data, data + size);
                return true;
            });
    }

    // Members are destroyed in reverse order, so body would go before transfer. Aborting first
    // stops the callbacks from writing into a buffer that no longer exists.
    ~Fetch() {
        transfer.Abort();
        work.Wait();
    }
    bool Ready() {
        // For a local file this tests only that the frame has changed since Load, not that the
        // read has finished. The result is therefore never delivered in the frame that asked for
        // it.
        if (local) {
            return Engine::Time::FrameCount() != startFrame;
        }
        return transfer.Done();
    }
    Result Take() {
        if (local) {
            return work.Get();
        }
        transfer.Wait();
        Result result;
        const NetTool::HttpTransferResult& end = transfer.Result();
        // The size limit is tested first so that a refused transfer reports that reason instead of
        // a general transfer error.
        if (tooLarge) {
            result.error = "the response is larger than the limit of " + std::to_string(kMaxBodyBytes) + " bytes";
        } else if (end.end == NetTool::HttpTransferEnd::Complete && declared >= 0 &&
                   static_cast<std::int64_t>(body.size()) != declared) {
            // The connection closed early: a cut bundle must not pass for the whole one.
            result.error = "the body ended after " + std::to_string(body.size()) + " of its " +
                           std::to_string(declared) + " bytes";
        } else if (end.end == NetTool::HttpTransferEnd::Complete) {
            result.bytes = std::move(body);
        } else {
            result.error = end.error.empty() ? "the transfer did not complete" : end.error;
        }
        return result;
    }
};

WWWBundle::WWWBundle(const std::string& key, std::string url) : BaseBundle(""), mUrl(std::move(url)) {
    // The key is assigned directly because the base constructor would pass it through
    // DeleteSuffixName, and a URL key has to stay exactly as given.
    mAssetName = key;
}

WWWBundle::~WWWBundle() = default;

void WWWBundle::Load() {
    auto fetch = std::make_shared<Fetch>();
    fetch->startFrame = Engine::Time::FrameCount();
    if (NetTool::IsHttpUrl(mUrl)) {
        mPathName = mUrl;
        fetch->local = false;
        fetch->StartTransfer(mUrl);
    } else {
        mPathName = mUrl.find("file://") != std::string::npos ? mUrl : "file://" + mUrl;
        std::string path = mPathName.substr(mPathName.find("file://") + 7);
        fetch->work = Engine::BackgroundTask<Fetch::Result>([path] {
            Fetch::Result result;
            // Exceptions are turned into an error string inside the task, so a failed read reaches
            // FinishNow the same way as a failed transfer.
            try {
                if (!Engine::Files::Exists(path)) {
                    result.error = "no file at '" + path + "'";
                } else {
                    result.bytes = Engine::Files::ReadAllBytes(path);
                }
            } catch (const std::exception& e) {
                result.error = e.what();
            }
            return result;
        });
    }
    mCreat = std::move(fetch);
    mStartLoad = true;
    mStep = StepState::BundleLoad;
}

bool WWWBundle::IsDone() {
    if (!mStartLoad) {
        return false;
    }
    if (mLoadFinished) {
        return true;
    }
    if (!mCreat) {
        LoadEnd();
        return true;
    }
    if (!mCreat->Ready()) {
        return false;
    }
    FinishNow();
    return true;
}

// Take waits for an HTTP transfer to end, so this may be called before Ready and then blocks. The
// guard makes a second call do nothing. On failure the asset stays null and mFailed is set, but
// loading still ends.
void WWWBundle::FinishNow() {
    if (mLoadFinished || !mCreat) {
        return;
    }
    Fetch::Result result = mCreat->Take();
    mCreat = nullptr;
    mProgress = 1;
    if (result.error.empty()) {
        mAsset = std::make_shared<WWWResult>(mUrl, std::move(result.bytes));
    } else {
        mFailed = true;
        DLog::LogError("WWWLoad-erro " + mPathName + ": " + result.error);
    }
    LoadEnd();
}

void WWWBundle::LoadEnd() {
    BaseBundle::LoadEnd();
    mLoadFinished = true;
}

void WWWBundle::Destory() {
    // The bundle opened from the fetched bytes belongs to the WWWResult, which others may still
    // hold, so it is unloaded explicitly before the base drops mAsset. Clearing mCreat then aborts
    // a transfer still in flight.
    if (auto fetched = std::dynamic_pointer_cast<const WWWResult>(mAsset)) {
        fetched->UnloadBundle();
    }
    mCreat = nullptr;
    BaseBundle::Destory();
}

// ---- Tasks

LoadTask::LoadTask(std::string key, std::shared_ptr<BaseBundle> bundle, LoadCallBack callback, bool retain)
    : TaskKey(std::move(key)), mCallBack(std::move(callback)), mBundle(std::move(bundle)), mRetain(retain) {
    // The reference is taken when the task is created, so the entry is counted as in use
    // throughout the load, and IsDone finds a positive count and calls back unless it has been
    // released since.
    if (mRetain && mBundle) {
        mBundle->Retain();
    }
}

bool LoadTask::IsDone() {
    if (!mBundle || !mBundle->Loaded()) {
        return false;
    }
    // The container may own the last reference to this task, and removal from it would destroy the
    // object while it is still running. This needs the task to be owned by a shared_ptr.
    std::shared_ptr<LoadTask> keep = shared_from_this();
    // If every reference was released during the load, the callback is skipped, yet the task is
    // still removed and reported done.
    if (mCallBack && mBundle->PCount() > 0) {
        LoadCallBack call = mCallBack;
        try {
            call(TaskKey, mBundle->Asset());
        } catch (const std::exception& e) {
            DLog::LogError(std::string("LoadTask callback failed: ") + e.what());
        }
    }
    DestoryTaskFormParent();
    return true;
}

// The callback receives null, without any check of the count, so the requester learns that its
// load has ended. The task leaves its container before calling back, so code run by the callback
// no longer finds it there.
void LoadTask::EndWithNone() {
    std::shared_ptr<LoadTask> keep = shared_from_this();
    DLog::LogError("LoadTask " + TaskKey + ": the bundle " + (mBundle ? mBundle->AssetName() : std::string()) +
                   " was removed while it loaded");
    DestoryTaskFormParent();
    if (mCallBack) {
        LoadCallBack call = mCallBack;
        try {
            call(TaskKey, nullptr);
        } catch (const std::exception& e) {
            DLog::LogError(std::string("LoadTask callback failed: ") + e.what());
        }
    }
}

void LoadTask::DestoryTaskFormParent() {
    if (auto parent = mParent.lock()) {
        parent->Remove(this);
    }
    mParent.reset();
}

// ---- Containers

std::shared_ptr<BaseBundle> BundleVector::Find(const std::string& key) const {
    for (const auto& [name, entry] : mList) {
        if (name == key) {
            return entry;
        }
    }
    return nullptr;
}

// Throws for an unknown key, whereas Find returns null.
std::shared_ptr<BaseBundle> BundleVector::operator[](const std::string& key) const {
    std::shared_ptr<BaseBundle> entry = Find(key);
    if (!entry) {
        throw std::out_of_range("The given key '" + key + "' was not present in the dictionary.");
    }
    return entry;
}

// Returns a copy holding shared references, so a caller can remove entries while walking it.
std::vector<std::shared_ptr<BaseBundle>> BundleVector::values() const {
    std::vector<std::shared_ptr<BaseBundle>> out;
    for (const auto& item : mList) {
        out.push_back(item.second);
    }
    return out;
}

std::vector<std::string> BundleVector::Keys() const {
    std::vector<std::string> out;
    for (const auto& item : mList) {
        out.push_back(item.first);
    }
    return out;
}

bool BundleVector::Contains(const std::string& _key) const { return Find(_key) != nullptr; }

// Names are unique, and a duplicate throws before the entry or the list is changed. The container
// must itself be owned by a shared_ptr for shared_from_this to work.
void BundleVector::Add(const std::shared_ptr<BaseBundle>& _bundle) {
    if (Contains(_bundle->AssetName())) {
        throw Engine::InvalidOperationError("An item with the same key has already been added. Key: " +
                                            _bundle->AssetName());
    }
    _bundle->SetParent(shared_from_this());
    mList.emplace_back(_bundle->AssetName(), _bundle);
}

void BundleVector::Remove(const std::string& _key, bool _destory) {
    auto it = std::find_if(mList.begin(), mList.end(), [&](const auto& item) { return item.first == _key; });
    if (it == mList.end()) {
        return;
    }
    // The local reference keeps the entry alive through Destory. Its parent is cleared and it
    // leaves the list first, so a release triggered during Destory cannot find it and remove it
    // again.
    std::shared_ptr<BaseBundle> entry = it->second;
    entry->SetParent(nullptr);
    mList.erase(it);
    if (_destory) {
        entry->Destory();
    }
}

void BundleVector::Remove(const std::shared_ptr<BaseBundle>& _bundle, bool) {
    if (!_bundle) {
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, "can not remove null");
        return;
    }
    Remove(_bundle->AssetName(), true);
}

void BundleVector::Clear() {
    // Walks a snapshot of the names, because destroying one entry can release dependencies that
    // remove themselves from this same list. Names already gone by their turn are ignored by
    // Remove.
    for (const std::string& name : Keys()) {
        Remove(name, true);
    }
}

void BundleVector::ReleaseBundle(const std::shared_ptr<BaseBundle>& _bundle) {
    if (!_bundle) {
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, "can not release null");
        return;
    }
    ReleaseBundle(_bundle->AssetName());
}

void BundleVector::ReleaseBundle(const std::string& _key) {
    // Holding the entry here keeps it alive while Release possibly removes it from the list.
    if (std::shared_ptr<BaseBundle> entry = Find(_key)) {
        entry->Release();
    } else {
        DLog::LogWarning("没找到资源 key=" + _key);
    }
}

void LoadTaskVector::Add(const std::shared_ptr<LoadTask>& _task) {
    if (std::find(mList.begin(), mList.end(), _task) != mList.end()) {
        DLog::LogError("LoadTaskVector 重复添加. _task = " + _task->TaskKey);
        return;
    }
    // The link back is weak, so tasks and their container do not keep each other alive. It is what
    // DestoryTaskFormParent uses for removal.
    _task->mParent = weak_from_this();
    mList.push_back(_task);
}

void LoadTaskVector::Remove(const std::shared_ptr<LoadTask>& _task) { Remove(_task.get()); }

// Taking a raw pointer lets a task remove itself. Erasing may destroy the task, so callers that go
// on using it must hold their own reference.
void LoadTaskVector::Remove(const LoadTask* _task) {
    auto it = std::find_if(mList.begin(), mList.end(), [&](const auto& t) { return t.get() == _task; });
    if (it != mList.end()) {
        mList.erase(it);
    }
}

void WaitingList::Add(const std::shared_ptr<BaseBundle>& _bundle) {
    // Duplicates are recognised by object, not by name, so two different entries with the same
    // AssetName can both wait.
    if (std::find(mList.begin(), mList.end(), _bundle) != mList.end()) {
        DLog::LogError("LoadTaskVector 重复添加. _bundle.GetHashCode() = " +
                       std::to_string(reinterpret_cast<std::uintptr_t>(_bundle.get()) & 0x7FFFFFFF) +
                       " AssetName = " + _bundle->AssetName());
        return;
    }
    mList.push_back(_bundle);
}

void WaitingList::Remove(const std::shared_ptr<BaseBundle>& _bundle) {
    auto it = std::find(mList.begin(), mList.end(), _bundle);
    if (it != mList.end()) {
        mList.erase(it);
    }
}

void WaitingList::RemoveAt(int _index) {
    // Indexes out of range are ignored: with 3 entries, 0 to 2 are valid, while -1 and 3 do
    // nothing. The sign is tested first because a negative value would become huge in the unsigned
    // cast.
    if (_index >= 0 && static_cast<std::size_t>(_index) < mList.size()) {
        mList.erase(mList.begin() + _index);
    }
}

}  // namespace Corvantis::Loader
