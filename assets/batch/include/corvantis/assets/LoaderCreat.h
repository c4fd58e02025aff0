#pragma once
// A batch of background bundle loads, possibly nested in sub-batches, started together,
// reporting the progress and the end of the whole batch. A sub-batch counts as one item of
// its parent. A batch cannot be extended once started.
//
// Items are held by shared pointer and stay alive through their own callbacks; they start
// in the order they were added. Every user callback (item, progress, finished) is caught
// and logged, and the parent batch is told either way, so a batch always completes once
// every load has ended. RemoveAssets gives back only the references the batch took.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <corvantis/assets/LoaderManager.h>

namespace Corvantis::Loader {

using CreatCall = std::function<void(const std::string& key)>;
using ProgressCall = std::function<void(const std::string& key, float progress)>;

class LoaderCreatBase : public std::enable_shared_from_this<LoaderCreatBase> {
public:
    virtual ~LoaderCreatBase() = default;
    virtual void StartLoad() {}
    virtual void RemoveAssets() {}

    std::string mkey;
    CreatCall mCreatCall;
};

class LoaderCreatObjectBase : public LoaderCreatBase {
public:
    const std::string& AssetsKey() const { return mAssetsKey; }
    bool Started() const { return mStarted; }

protected:
    bool mStarted = false;
    std::string mAssetsKey;
    std::string mResname;
};

class LoaderCreatObject : public LoaderCreatObjectBase {
public:
    LoaderCreatObject(std::string objkey, std::string _assetsKey, std::string _resname, LoadCallBack _callback);
    void StartLoad() override;
    void LoadCallBack(const std::string& ObjectKey, const AssetPtr& _Res);
    void RemoveAssets() override;

private:
    std::string mObjectKey;
    Loader::LoadCallBack mDelgate;
    bool mHeld = false;      // the batch took a reference to the bundle
    bool mReported = false;  // the parent was told once
};

class LoaderCreat : public LoaderCreatBase {
public:
    LoaderCreat(std::string _key, CreatCall _callfinised, ProgressCall _progress);

    void Add(const std::string& _key, const std::string& _AssetsName, const std::string& _resname,
             Loader::LoadCallBack _callback, const void* _target = nullptr);
    std::shared_ptr<LoaderCreat> AddCreat(CreatCall _callfinised, ProgressCall _progress);
    void StartLoad() override;
    void LoadCallBack(const std::string& _key);
    void CallProgress(float _progress);
    void Finished();
    void RemoveAssets() override;

    bool isFinished() const { return mFinished; }
    bool Started() const { return mStarted; }
    int ListCount() const { return mListCount; }
    int LoadedCount() const { return mLoadedCount; }
    float Progress() const { return mProgress; }

private:
    CreatCall ParentNotification();

    std::vector<std::pair<std::string, std::shared_ptr<LoaderCreatBase>>> mList;  // in insertion order
    int mIndex = 0;
    CreatCall mCallFinised;
    ProgressCall mProgressCallBack;
    bool mFinished = false;
    int mLoadedCount = 0;
    bool mStarted = false;
    float mProgress = 0;
    float mOldProgress = 0;
    int mMaxCount = 0;
    int mListCount = 0;
};

}  // namespace Corvantis::Loader
