/*
 * Runs a list of bundle loads as one batch and reports its progress and end. StartLoad starts the
 * items in order; an item whose load ends calls its own callback, then notifies the batch, which
 * counts it and calls Finished when the count reaches the total fixed at the start. A sub-batch
 * notifies its parent in the same way, so nesting needs no special counting. Batches must be owned
 * by a shared pointer before items are added or loading starts, as both rely on the object's own
 * shared or weak pointer.
 */
#include <algorithm>

#include <corvantis/assets/LoaderCreat.h>
#include <corvantis/core/DLog.h>
#include <corvantis/core/LoggedCall.h>

namespace Corvantis::Loader {
// ---- One object item

LoaderCreatObject::LoaderCreatObject(std::string objkey, std::string _assetsKey, std::string _resname,
                                     Loader::LoadCallBack _callback)
    : mObjectKey(std::move(objkey)), mDelgate(std::move(_callback)) {
    mAssetsKey = std::move(_assetsKey);
    mResname = std::move(_resname);
}

void LoaderCreatObject::StartLoad() {
    if (mStarted) {
        return;
    }
    mStarted = true;
    auto self = std::static_pointer_cast<LoaderCreatObject>(shared_from_this());
    // The reference is taken when the load is accepted, before any callback can run.
    std::string name = NormalizeName(mAssetsKey);
    // Stays false for an empty or refused name, so RemoveAssets does not give back a reference
    // that was never taken.
    mHeld = !name.empty() && IsSafeName(name);
    LoaderManager::Instance().LoadAssetAsyncRetain(
        mObjectKey, Engine::ToLowerAscii(mAssetsKey),
        [self](const std::string& key, const AssetPtr& res) { self->LoadCallBack(key, res); }, true);
}

void LoaderCreatObject::LoadCallBack(const std::string&, const AssetPtr& _Res) {
    std::shared_ptr<LoaderCreatBase> keep = shared_from_this();
    if (mDelgate) {
        CallLoggingErrors("LoaderCreatObject callback", [&] { mDelgate(mObjectKey, _Res); });
    }
    // The batch counts notifications, so a second one for the same item would end it early. The
    // flag is set before the call so that a nested callback cannot report again.
    if (!mReported && mCreatCall) {
        mReported = true;
        CreatCall call = mCreatCall;
        CallLoggingErrors("LoaderCreat notification", [&] { call(mkey); });
    }
}

void LoaderCreatObject::RemoveAssets() {
    if (!mHeld) {
        return;
    }
    // Cleared first, so a repeated call releases nothing. HasInstance comes before Instance()
    // because it never makes a manager.
    mHeld = false;
    if (LoaderManager::HasInstance() && LoaderManager::Instance().Find(mAssetsKey)) {
        LoaderManager::ReleaseAsset(mAssetsKey);
    }
}

// ---- A batch

LoaderCreat::LoaderCreat(std::string _key, CreatCall _callfinised, ProgressCall _progress)
    : mCallFinised(std::move(_callfinised)), mProgressCallBack(std::move(_progress)) {
    mkey = std::move(_key);
}

CreatCall LoaderCreat::ParentNotification() {
    // A weak pointer, because the batch owns the item and the item stores this function; a shared
    // one would form a cycle that keeps both alive. If the batch is gone, the notification does
    // nothing.
    std::weak_ptr<LoaderCreatBase> self = weak_from_this();
    return [self](const std::string& key) {
        if (auto batch = std::static_pointer_cast<LoaderCreat>(self.lock())) {
            batch->LoadCallBack(key);
        }
    };
}

void LoaderCreat::Add(const std::string& _key, const std::string& _AssetsName, const std::string& _resname,
                      Loader::LoadCallBack _callback, const void*) {
    if (mStarted) {
        DLog::LogError("队列已经开始载入,不可中途插入");
        return;
    }
    auto item = std::make_shared<LoaderCreatObject>(_key, _AssetsName, _resname, std::move(_callback));
    // The position serves as the internal key, so two items may share the same _key; the caller's
    // key goes to the item and is what its callback receives.
    item->mkey = std::to_string(mIndex);
    item->mCreatCall = ParentNotification();
    mList.emplace_back(item->mkey, item);
    ++mIndex;
    ++mListCount;
}

std::shared_ptr<LoaderCreat> LoaderCreat::AddCreat(CreatCall _callfinised, ProgressCall _progress) {
    if (mStarted) {
        DLog::LogError("队列已经开始载入,不可中途插入");
        return nullptr;
    }
    // The sub-batch's key is its position as text, so its callbacks receive "2", for example, when
    // it is the third entry.
    auto sub = std::make_shared<LoaderCreat>(std::to_string(mIndex), std::move(_callfinised), std::move(_progress));
    sub->mCreatCall = ParentNotification();
    mList.emplace_back(sub->mkey, sub);
    ++mIndex;
    ++mListCount;
    return sub;
}

void LoaderCreat::StartLoad() {
    if (mStarted) {
        DLog::LogError("队列已经开始载入-" + mkey);
        return;
    }
    std::shared_ptr<LoaderCreatBase> keep = shared_from_this();
    mStarted = true;
    // Fixed before the first item starts, since a load may report while this loop is still running
    // and the count is compared with this total.
    mMaxCount = static_cast<int>(mList.size());
    if (mMaxCount == 0) {
        Finished();
        return;
    }
    auto items = mList;
    for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(mMaxCount); ++i) {
        // Plain names: Clang 14 cannot capture a structured binding in a lambda.
        const auto& key = items[i].first;
        const auto& item = items[i].second;
        // A callback may call RemoveAssets and empty mList during the loop. The copy keeps the
        // items valid, and those no longer listed are not started.
        bool listed = std::any_of(mList.begin(), mList.end(), [&](const auto& entry) { return entry.second == item; });
        if (!listed || mFinished) {
            continue;
        }
        if (auto* sub = dynamic_cast<LoaderCreat*>(item.get()); sub && sub->Started()) {
            // Started on its own before this batch: never restarted; a finished one counts
            // as one finished item now, a running one reports when it ends.
            if (sub->isFinished()) {
                LoadCallBack(key);
            }
            continue;
        }
        item->StartLoad();
    }
}

void LoaderCreat::LoadCallBack(const std::string&) {
    if (!mStarted) {
        return;  // a sub-batch that ends before its parent starts is counted at the start
    }
    ++mLoadedCount;
    if (mFinished) {
        return;
    }
    // With four items the first end gives 0.25 and the fourth gives 1.0, which leads to Finished.
    float progress = mMaxCount > 0 ? static_cast<float>(mLoadedCount) / static_cast<float>(mMaxCount) : 1.0f;
    mProgress = std::clamp(progress, 0.0f, 1.0f);
    CallProgress(mProgress);
    if (mLoadedCount >= mMaxCount) {
        Finished();
    }
}

void LoaderCreat::CallProgress(float _progress) {
    // Steps below 0.01 are held back until they add up. With 200 items the first end, 0.005, is
    // not passed on, but the second, 0.01, is.
    if (mProgressCallBack && _progress - mOldProgress >= 0.01f) {
        mOldProgress = _progress;
        ProgressCall call = mProgressCallBack;
        CallLoggingErrors("LoaderCreat progress callback", [&] { call(mkey, _progress); });
    }
}

void LoaderCreat::Finished() {
    std::shared_ptr<LoaderCreatBase> keep = shared_from_this();
    if (mProgressCallBack) {
        ProgressCall call = mProgressCallBack;
        // Sent without the step test, so an empty batch also reports 1.0. isFinished() is still
        // false in this callback and true in the finished callback below.
        CallLoggingErrors("LoaderCreat progress callback", [&] { call(mkey, 1.0f); });
    }
    mFinished = true;
    if (mCallFinised) {
        CreatCall call = mCallFinised;
        CallLoggingErrors("LoaderCreat finished callback", [&] { call(mkey); });
    }
    if (mCreatCall) {
        CreatCall call = mCreatCall;
        CallLoggingErrors("LoaderCreat notification", [&] { call(mkey); });
    }
}

void LoaderCreat::RemoveAssets() {
    auto items = mList;
    for (const auto& [key, item] : items) {
        // A sub-batch passes the call on to its own items, so the whole tree gives back its
        // references.
        item->RemoveAssets();
    }
    mList.clear();
}

}  // namespace Corvantis::Loader
