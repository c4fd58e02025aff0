/*
 * Calls registered callbacks on each Update(), newest first, and lets objects be added, removed or
 * disposed from inside those calls. A list keeps four parallel arrays with one slot per object; a
 * plain object's callback moves into the list while it is there, found by mHome and mSlot, and
 * moves back on leaving. While mPassDepth is above zero the slots stay put: additions wait in
 * mPending, removals leave holes, and the outermost EndPass tidies up. A callback that throws is
 * logged and its object taken out. UpdateGroup runs its members in order, all or a few per call.
 */
#include <algorithm>

#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateObjects.h>
#include <engine/errors.h>
#include <engine/time.h>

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

void UpdateBase::SetDead(bool dead) {
    mDead = dead;
    // The list's hot path looks at mFast alone, so the flag has to be worked out again here, or a
    // dead object would go on being called. A later visit by the list disposes it in RunEntry.
    if (mHome) {
        mHome->Refresh(mSlot);
    }
}

void UpdateBase::SetMaxTime(float seconds) {
    mMaxTime = seconds;
    // Zero or less switches the interval off, and the object may return to the hot path.
    mIsUseTimer = seconds > 0;
    if (mHome) {
        mHome->Refresh(mSlot);
    }
}

void UpdateBase::Dispose() {
    if (mDisposed) {
        return;
    }
    try {
        DisposeObj();
    } catch (...) {
        // A release step that fails still ends the object's use: it leaves its list and
        // its callback, and the failure goes on to whoever disposed it.
        mDisposed = true;
        UpdateBase::DisposeObj();
        throw;
    }
    mDisposed = true;
}

void UpdateBase::DisposeObj() {
    // Leaving the list comes first, while mOwner is still set. Outside a pass the list hands the
    // callback back and it is dropped below; during a pass the callback stays in its slot, and
    // mDropCallback tells Release to discard it later. A callback running from this object is kept
    // until it returns, since clearing it would destroy the closure in use.
    UnRegToOwner();
    mDropCallback = true;
    if (mCalling == 0) {
        mZeroDelegate = nullptr;  // else when the running call returns
    }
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
    // mDead is tested first because IsTimeOut moves the deadline when it answers true.
    if (!mDead && IsTimeOut()) {
        CallMethod();
    }
}

void UpdateBase::CallMethod() {
    // While a list holds the callback, mZeroDelegate is empty and the call has to go through the
    // slot.
    if (mHome) {
        mHome->CallEntry(mSlot);
        return;
    }
    if (!mZeroDelegate) {
        return;
    }
    // Counts nested calls, so that a callback which disposes its own object is dropped when the
    // outermost call ends, also when that call throws.
    struct Calling {
        UpdateBase& self;
        explicit Calling(UpdateBase& s) : self(s) { ++self.mCalling; }
        ~Calling() {
            if (--self.mCalling == 0 && self.mDropCallback) {
                self.mZeroDelegate = nullptr;
            }
        }
    } calling(*this);
    mZeroDelegate();
}

bool UpdateBase::IsTimeOut() {
    if (!mIsUseTimer) {
        return true;
    }
    auto now = static_cast<float>(Engine::Time::RealTimeSinceStartup());
    if (now < mTimer) {
        return false;
    }
    // Counts from now, not from the old deadline, so missed intervals are not made up. With 0.5
    // seconds, a run at 10.0 allows the next from 10.5; if that comes at 10.6, the one after is
    // due at 11.1.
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
        // Moved out before the call, so a release that disposes this object again does not run
        // twice. If it throws, Dispose still carries out the base step.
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
        // The copy keeps the member alive while it runs, even if it takes itself out of GroupList.
        std::shared_ptr<UpdateObject> member = GroupList[i];
        member->RunDelgete();
    }
}

// Runs up to mUpdateCountEveryFrame members and remembers the place for the next call. With 5
// members and 2 per call, the calls run members 0-1, 2-3 and then 4 alone; the end resets both
// counters, so a short last batch is not filled up from the start.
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
    // RegToOwner comes back through AddNoSetOwner on the owner, which needs the owner to be set
    // first.
    obj->SetOwner(this);
    obj->RegToOwner();
}

void UpdateObjectVector::AddNoSetOwner(const std::shared_ptr<UpdateBase>& obj) {
    if (!obj || Contains(obj.get())) {
        return;
    }
    if (mPassDepth > 0) {
        mPending.push_back(obj);  // entries do not move during a pass
    } else {
        Append(obj);
    }
}

void UpdateObjectVector::Append(const std::shared_ptr<UpdateBase>& obj) {
    const std::size_t slot = mCalls.size();
    mCalls.emplace_back();
    mFast.push_back(0);
    mObjects.push_back(obj.get());
    mOwners.push_back(obj);
    // The callback moves in unless another list holds it already or it is running from
    // the object itself (moving it would move the running closure).
    if (obj->mPlainRun && !obj->mHome && obj->mCalling == 0) {
        mCalls[slot] = std::move(obj->mZeroDelegate);
        obj->mZeroDelegate = nullptr;
        obj->mHome = this;
        obj->mSlot = slot;
    }
    Refresh(slot);
}

// Works out whether a slot may be called without further checks: the callback lives here, is not
// empty, and its object is neither dead nor on an interval. It must run again whenever one of
// these changes; a hole gives 0.
void UpdateObjectVector::Refresh(std::size_t slot) {
    if (slot >= mCalls.size()) {
        return;
    }
    const UpdateBase* obj = mObjects[slot];
    mFast[slot] = obj && obj->mHome == this && obj->mSlot == slot && !obj->mDead && !obj->mIsUseTimer &&
                  static_cast<bool>(mCalls[slot]);
}

std::size_t UpdateObjectVector::FindLive(const UpdateBase* obj) const {
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        if (mObjects[i] == obj) {
            return i;
        }
    }
    return mObjects.size();
}

bool UpdateObjectVector::Contains(const UpdateBase* obj) const {
    return obj && (FindLive(obj) < mObjects.size() ||
                   std::any_of(mPending.begin(), mPending.end(), [obj](const auto& p) { return p.get() == obj; }));
}

void UpdateObjectVector::Remove(UpdateBase* obj) {
    if (!obj) {
        return;
    }
    std::size_t i = FindLive(obj);
    if (i < mObjects.size()) {
        obj->mIsRegToOwner = false;
        TakeOut(i);
        return;
    }
    auto it = std::find_if(mPending.begin(), mPending.end(), [obj](const auto& p) { return p.get() == obj; });
    if (it != mPending.end()) {
        obj->mIsRegToOwner = false;
        mPending.erase(it);
    }
}

void UpdateObjectVector::Release(std::size_t slot, UpdateBase* obj) {
    // The slot is compared as well as the list, so the callback goes back only from the entry that
    // holds it.
    if (obj && obj->mHome == this && obj->mSlot == slot) {
        if (obj->mDropCallback) {
            mCalls[slot] = nullptr;
        } else {
            obj->mZeroDelegate = std::move(mCalls[slot]);
        }
        obj->mHome = nullptr;
        obj->mSlot = 0;
    }
    mCalls[slot] = nullptr;
    mObjects[slot] = nullptr;
    mFast[slot] = 0;
}

void UpdateObjectVector::TakeOut(std::size_t index) {
    if (mPassDepth > 0) {
        // A hole until the pass ends: the entry keeps the callback (it may be the one
        // running) and mOwners keeps the object.
        mObjects[index] = nullptr;
        mFast[index] = 0;
        ++mHoles;
        return;
    }
    Release(index, mObjects[index]);
    std::shared_ptr<UpdateBase> released = std::move(mOwners[index]);
    const auto at = static_cast<std::ptrdiff_t>(index);
    mCalls.erase(mCalls.begin() + at);
    mFast.erase(mFast.begin() + at);
    mObjects.erase(mObjects.begin() + at);
    mOwners.erase(mOwners.begin() + at);
    // The entries behind the gap moved down by one. With slot 1 of 4 removed, the objects at 2 and
    // 3 must now say 1 and 2, or Refresh and CallEntry would reach a neighbour.
    for (std::size_t i = index; i < mObjects.size(); ++i) {
        if (UpdateBase* obj = mObjects[i]; obj && obj->mHome == this) {
            obj->mSlot = i;
        }
    }
    // `released` goes last, once the list is whole again.
}

void UpdateObjectVector::EndPass() {
    // Passes nest when a callback triggers another one; slots may move only after the outermost
    // has ended.
    if (--mPassDepth > 0) {
        return;
    }
    // Declared first and so destroyed last: objects let go here end their lives after the arrays
    // and the pending objects are in order.
    std::vector<std::shared_ptr<UpdateBase>> released;
    if (mHoles > 0) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < mObjects.size(); ++i) {
            if (!mObjects[i]) {
                // The object of a hole may still keep its callback here: hand it back.
                Release(i, mOwners[i].get());
                released.push_back(std::move(mOwners[i]));
                continue;
            }
            // Closes the gaps in one walk that keeps the order: A, hole, C, D becomes A, C, D,
            // with C now in slot 1 and D in slot 2.
            if (kept != i) {
                mCalls[kept] = std::move(mCalls[i]);
                mFast[kept] = mFast[i];
                mObjects[kept] = mObjects[i];
                mOwners[kept] = std::move(mOwners[i]);
                if (UpdateBase* obj = mObjects[kept]; obj->mHome == this) {
                    obj->mSlot = kept;
                }
            }
            ++kept;
        }
        mCalls.resize(kept);
        mFast.resize(kept);
        mObjects.resize(kept);
        mOwners.resize(kept);
        mHoles = 0;
    }
    // Comes after the holes are dealt with. An object removed and added again within one pass has
    // just got its callback back from Release, so Append can move it in again.
    if (!mPending.empty()) {
        std::vector<std::shared_ptr<UpdateBase>> pending;
        pending.swap(mPending);
        for (const auto& obj : pending) {
            if (FindLive(obj.get()) == mObjects.size()) {
                Append(obj);
            }
        }
    }
}

void UpdateObjectVector::Clear() {
    // Looks for the last entry afresh each time, because Dispose runs outside code that may change
    // the list. `last` keeps the object alive until it is disposed. Failures are logged and the
    // loop goes on; the destructor calls this, and an exception leaving it would end the program.
    for (;;) {
        std::shared_ptr<UpdateBase> last;
        if (!mPending.empty()) {
            last = mPending.back();
            mPending.pop_back();
        } else {
            std::size_t i = mObjects.size();
            while (i > 0 && !mObjects[i - 1]) {
                --i;
            }
            if (i == 0) {
                break;
            }
            last = mOwners[i - 1];
            TakeOut(i - 1);
        }
        last->mIsRegToOwner = false;  // already out of the list
        try {
            last->Dispose();
        } catch (const std::exception& e) {
            DLog::LogErrorFormat("[{0}] [{1}]{2}", UpdateTypeName(mUpdateType), last->Key(),
                                 Engine::DescribeException(e));
        } catch (...) {
            DLog::LogErrorFormat("[{0}] [{1}]{2}", UpdateTypeName(mUpdateType), last->Key(), "unknown error");
        }
    }
}

// Marks the matches dead and removes nothing, so the arrays keep their shape even in the middle of
// a pass. The objects are disposed when a pass next visits them.
void UpdateObjectVector::ClearByKey(const std::string& key) {
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        if (UpdateBase* obj = mObjects[i]; obj && obj->Key() == key) {
            obj->SetDead(true);
        }
    }
    for (const auto& obj : mPending) {
        if (obj->Key() == key) {
            obj->SetDead(true);
        }
    }
}

namespace {

void ReportFailure(UpdateType type, UpdateBase& obj, const std::string& error) {
    DLog::LogErrorFormat("[{0}] [{1}]{2}", UpdateTypeName(type), obj.Key(), error);
    // Taken out so that it does not fail again on the next pass. It is not disposed, and its
    // callback is not dropped.
    obj.UnRegToOwner();
}

}  // namespace

// Kept out of line so that the walk stays a load, a test and a call per entry.
[[gnu::noinline]] void UpdateObjectVector::RunEntry(std::size_t index) {
    UpdateBase* obj = mObjects[index];
    if (!obj) {
        return;  // taken out during this pass
    }
    if (obj->mDead) {
        obj->Dispose();
        if (mObjects[index] == obj) {
            TakeOut(index);  // disposed without an owner: still take it out
        }
        return;
    }
    if (obj->mPlainRun && obj->mHome == this && obj->mSlot == index) {
        // The base RunDelgete without its virtual calls.
        if (obj->UpdateBase::IsTimeOut() && mCalls[index]) {
            mCalls[index]();
        }
    } else {
        // Objects without mPlainRun, and those whose callback is held elsewhere, take the full way
        // through RunDelgete.
        obj->RunDelgete();
    }
}

std::size_t UpdateObjectVector::RunFrom(std::size_t next) {
    // Newest first. During a pass the entries stay where they are: objects added wait
    // beside the list, objects taken out leave holes, so the arrays neither move nor
    // change size and their starts are read once. The guard wraps the whole walk rather
    // than every call; a failure is blamed on the object of the entry being visited
    // (mOwners keeps it, hole or not), and the walk resumes below it.
    std::function<void()>* const calls = mCalls.data();
    const std::uint8_t* const fast = mFast.data();
    std::size_t index = next;
    try {
        while (index > 0) {
            --index;
            // The hot path of every frame: a live plain object without an interval.
            if (fast[index] != 0) [[likely]] {
                calls[index]();
            } else {
                RunEntry(index);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        ReportFailure(mUpdateType, *mOwners[index], Engine::DescribeException(e));
    } catch (...) {
        ReportFailure(mUpdateType, *mOwners[index], "unknown error");
    }
    // The failed entry's index is where the next walk starts, and that walk steps down before it
    // calls. After a throw at 3, it goes on with 2, 1 and 0.
    return index;
}

void UpdateObjectVector::Update() {
    if (mObjects.empty() && mPending.empty()) {
        return;
    }
    BeginPass();
    struct Pass {
        UpdateObjectVector& list;
        ~Pass() { list.EndPass(); }
    } pass{*this};
    for (std::size_t next = mObjects.size(); next > 0;) {
        next = RunFrom(next);
    }
}

void UpdateObjectVector::CallEntry(std::size_t slot) {
    // Counts as a pass, so the callback stays in its slot while it runs even if it removes its own
    // object. Nothing is caught here: an exception goes on to the caller once the guard has ended
    // the pass.
    BeginPass();
    struct Pass {
        UpdateObjectVector& list;
        ~Pass() { list.EndPass(); }
    } pass{*this};
    if (slot < mCalls.size() && mCalls[slot]) {
        mCalls[slot]();
    }
}

void UpdateObjectVector::RunUpdate(UpdateBase& obj) {
    BeginPass();
    struct Pass {
        UpdateObjectVector& list;
        ~Pass() { list.EndPass(); }
    } pass{*this};
    // Handles a failure as a full Update() would, but for this one object.
    try {
        obj.RunDelgete();
    } catch (const std::exception& e) {
        ReportFailure(mUpdateType, obj, Engine::DescribeException(e));
    } catch (...) {
        ReportFailure(mUpdateType, obj, "unknown error");
    }
}

}  // namespace Corvantis::UpdateSpace
