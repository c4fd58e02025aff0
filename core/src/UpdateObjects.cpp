#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateObjects.h>
#include <engine/errors.h>
#include <engine/time.h>

#include <algorithm>

namespace Corvantis::UpdateSpace {

const char* UpdateTypeName(UpdateType type) {
    switch (type) {
        case UpdateType::Update: return "Update";
        case UpdateType::Fixed: return "Fixed";
        case UpdateType::Late: return "Late";
        case UpdateType::GUI: return "GUI";
    }
    return "Update";
}

// ---- UpdateBase ----

UpdateBase::UpdateBase(std::string key, std::function<void()> callback)
    : mZeroDelegate(std::move(callback)), mKey(std::move(key)) {}

UpdateBase::~UpdateBase() = default;

void UpdateBase::Dispose() {
    if (mDisposed) {
        return;
    }
    DisposeObj();
    mDisposed = true;
}

void UpdateBase::DisposeObj() {
    UnRegToOwner();
    mZeroDelegate = nullptr;
    mOwner = nullptr;
    mDead = true;
}

void UpdateBase::RegToOwner() {
    if (mIsRegToOwner) {
        return;
    }
    if (mOwner) {
        mOwner->AddNoSetOwner(shared_from_this());
    }
    mIsRegToOwner = true;
}

void UpdateBase::UnRegToOwner() {
    if (!mIsRegToOwner) {
        return;
    }
    if (mOwner) {
        mOwner->Remove(this);
    }
    mIsRegToOwner = false;
}

void UpdateBase::RunDelgete() {
    if (!mDead && IsTimeOut()) {
        CallMethod();
    }
}

void UpdateBase::CallMethod() {
    if (mZeroDelegate) {
        mZeroDelegate();
    }
}

bool UpdateBase::IsTimeOut() {
    if (!mIsUseTimer) {
        return true;
    }
    auto now = static_cast<float>(Engine::Time::RealTimeSinceStartup());
    if (now < mTimer) {
        return false;
    }
    mTimer = now + mMaxTime;
    return true;
}

// ---- UpdateNeedDisObject ----

UpdateNeedDisObject::UpdateNeedDisObject(std::string key, std::function<void()> callback,
                                         std::function<void()> disposable)
    : UpdateBase(std::move(key), std::move(callback)), mDisposable(std::move(disposable)) {
    if (!mDisposable) {
        throw Engine::NullReferenceError("释放委托不可为NULL. _disposable = null");
    }
}

void UpdateNeedDisObject::DisposeObj() {
    if (mDisposable) {
        auto release = std::move(mDisposable);
        mDisposable = nullptr;
        release();
    }
    UpdateBase::DisposeObj();
}

// ---- UpdateGroup ----

void UpdateGroup::AddObject(std::shared_ptr<UpdateObject> obj) { GroupList.push_back(std::move(obj)); }

void UpdateGroup::Remove(const std::shared_ptr<UpdateObject>& obj) {
    auto it = std::find(GroupList.begin(), GroupList.end(), obj);
    if (it != GroupList.end()) {
        GroupList.erase(it);
    }
}

void UpdateGroup::RunDelgete() {
    if (!IsTimeOut()) {
        return;
    }
    if (mUpdateCountEveryFrame != 0) {
        UpdatePerCount();
    } else {
        UpdateAll();
    }
}

void UpdateGroup::UpdateAll() {
    for (std::size_t i = 0; i < GroupList.size(); ++i) {
        std::shared_ptr<UpdateObject> member = GroupList[i];
        member->RunDelgete();
    }
}

void UpdateGroup::UpdatePerCount() {
    while (mUpdateCount < Count()) {
        std::shared_ptr<UpdateObject> member = GroupList[static_cast<std::size_t>(mUpdateCount)];
        member->RunDelgete();
        ++mUpdateCount;
        ++mNowUpdateCount;
        if (mNowUpdateCount >= mUpdateCountEveryFrame) {
            mNowUpdateCount = 0;
            break;
        }
    }
    if (mUpdateCount >= Count()) {
        mUpdateCount = 0;
        mNowUpdateCount = 0;
    }
}

// ---- UpdateObjectVector ----

UpdateObjectVector::~UpdateObjectVector() { Clear(); }

void UpdateObjectVector::Add(const std::shared_ptr<UpdateBase>& obj) {
    if (!obj || Contains(obj.get())) {
        return;
    }
    obj->SetOwner(this);
    obj->RegToOwner();
}

void UpdateObjectVector::AddNoSetOwner(const std::shared_ptr<UpdateBase>& obj) {
    if (!obj || Contains(obj.get())) {
        return;
    }
    mList.push_back(obj);
}

bool UpdateObjectVector::Contains(const UpdateBase* obj) const {
    return std::any_of(mList.begin(), mList.end(), [obj](const auto& entry) { return entry.get() == obj; });
}

void UpdateObjectVector::Remove(UpdateBase* obj) {
    for (std::size_t i = 0; i < mList.size(); ++i) {
        if (mList[i].get() == obj) {
            obj->mIsRegToOwner = false;
            TakeOut(i);
            return;
        }
    }
}

void UpdateObjectVector::TakeOut(std::size_t index) {
    if (mPassDepth > 0) {
        mReleasedDuringPass.push_back(std::move(mList[index]));
    }
    mList.erase(mList.begin() + static_cast<std::ptrdiff_t>(index));
}

void UpdateObjectVector::Clear() {
    while (!mList.empty()) {
        std::shared_ptr<UpdateBase> last = mList.back();
        TakeOut(mList.size() - 1);
        last->mIsRegToOwner = false;  // already out of the list
        last->Dispose();
    }
}

void UpdateObjectVector::ClearByKey(const std::string& key) {
    for (const auto& obj : mList) {
        if (obj->Key() == key) {
            obj->SetDead(true);
        }
    }
}

namespace {

void ReportFailure(UpdateType type, UpdateBase& obj, const std::string& error) {
    DLog::LogErrorFormat("[{0}] [{1}]{2}", UpdateTypeName(type), obj.Key(), error);
    obj.UnRegToOwner();
}

}  // namespace

std::size_t UpdateObjectVector::RunFrom(std::size_t next) {
    // Newest first. Objects added during the pass sit behind the visited range; objects
    // removed during it shift the rest down, so each index is checked against the size.
    // The guard wraps the whole walk rather than every call, and the index and the running
    // object stay locals: a failing callback is reported and the walk resumes after it.
    std::size_t index = next;
    UpdateBase* running = nullptr;
    try {
        while (index-- > 0) {
            if (index >= mList.size()) {
                continue;
            }
            UpdateBase& obj = *mList[index];
            // The hot path of every frame: a live plain object without an interval.
            if (!obj.mDead && obj.mPlainRun && !obj.mIsUseTimer) {
                running = &obj;
                if (obj.mZeroDelegate) {
                    obj.mZeroDelegate();
                }
                continue;
            }
            if (obj.mDead) {
                obj.Dispose();
                if (index < mList.size() && mList[index].get() == &obj) {
                    TakeOut(index);  // disposed without an owner: still take it out
                }
                continue;
            }
            running = &obj;
            if (obj.mPlainRun) {
                // The base RunDelgete without its virtual calls.
                if (obj.IsTimeOut() && obj.mZeroDelegate) {
                    obj.mZeroDelegate();
                }
            } else {
                obj.RunDelgete();
            }
        }
        return 0;
    } catch (const std::exception& e) {
        ReportFailure(mUpdateType, *running, Engine::DescribeException(e));
    } catch (...) {
        ReportFailure(mUpdateType, *running, "unknown error");
    }
    return index;
}

void UpdateObjectVector::Update() {
    if (mList.empty()) {
        return;
    }
    ++mPassDepth;
    for (std::size_t next = mList.size(); next > 0;) {
        next = RunFrom(next);
    }
    if (--mPassDepth == 0) {
        mReleasedDuringPass.clear();
    }
}

void UpdateObjectVector::RunUpdate(UpdateBase& obj) {
    try {
        obj.RunDelgete();
    } catch (const std::exception& e) {
        ReportFailure(mUpdateType, obj, Engine::DescribeException(e));
    } catch (...) {
        ReportFailure(mUpdateType, obj, "unknown error");
    }
}

}  // namespace Corvantis::UpdateSpace
