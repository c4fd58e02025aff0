#pragma once
// Update objects: a parameterless callback with an optional minimum real-time interval,
// registered with an UpdateObjectVector of one of four kinds. All recurring work of the
// system runs through them. Main thread only.
//
// Whoever creates an update object keeps a shared_ptr to it; its list holds a second one
// while it is registered. Disposing ends its use (it leaves its list, drops its callback)
// while the object stays valid for everyone still holding it.
//
// A list keeps dense entries: the callback of a plain object moves into the list's entry
// with the flag the pass reads, and the owning pointers sit in a second array beside it,
// so a pass walks one array and calls. During a pass the entries never move: an object
// taken out leaves a hole (its entry, callback and owning pointer stay until the pass
// ends, so an object may remove or dispose itself from inside its own callback), and
// objects added wait beside the list until the pass ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvantis::UpdateSpace {

enum class UpdateType : int { Update = 1, Fixed = 2, Late = 3, GUI = 4 };
const char* UpdateTypeName(UpdateType type);

class UpdateObjectVector;

class UpdateBase : public std::enable_shared_from_this<UpdateBase> {
public:
    explicit UpdateBase(std::string key = "", std::function<void()> callback = nullptr);
    virtual ~UpdateBase();
    UpdateBase(const UpdateBase&) = delete;
    UpdateBase& operator=(const UpdateBase&) = delete;

    const std::string& Key() const { return mKey; }
    void SetKey(std::string key) { mKey = std::move(key); }
    bool Dead() const { return mDead; }
    void SetDead(bool dead);
    UpdateObjectVector* Owner() const { return mOwner; }
    void SetOwner(UpdateObjectVector* owner) { mOwner = owner; }
    bool IsRegToOwner() const { return mIsRegToOwner; }
    float UpdateTimer() const { return mTimer; }
    void SetUpdateTimer(float timer) { mTimer = timer; }
    float MaxTime() const { return mMaxTime; }
    // 0 (or less) means: run on every pass.
    void SetMaxTime(float seconds);
    bool IsDisposed() const { return mDisposed; }

    void Dispose();
    virtual void DisposeObj();
    virtual void RegToOwner();
    virtual void UnRegToOwner();
    virtual void RunDelgete();
    virtual void CallMethod();
    virtual bool IsTimeOut();

protected:
    friend class UpdateObjectVector;
    // What a pass reads of every object sits together at the front (one cache line on
    // 64-bit builds); the rest follows.
    bool mDead = false;
    bool mIsUseTimer = true;
    // A subclass that overrides RunDelgete, CallMethod or IsTimeOut clears this; the list
    // then calls the virtual path instead of running the callback directly.
    bool mPlainRun = true;
    bool mIsRegToOwner = false;
    std::function<void()> mZeroDelegate;
    float mMaxTime = 0.1f;
    float mTimer = 0;
    UpdateObjectVector* mOwner = nullptr;
    std::string mKey;
    bool mDisposed = false;

private:
    // The list whose entry holds the callback (mSlot), or null while the object holds it.
    UpdateObjectVector* mHome = nullptr;
    std::size_t mSlot = 0;
    // Calls of the callback held by the object that are running; a disposal during one
    // drops the callback when it returns.
    int mCalling = 0;
    bool mDropCallback = false;
};

// The plain update object.
class UpdateObject : public UpdateBase {
public:
    UpdateObject(std::string key, std::function<void()> callback) : UpdateBase(std::move(key), std::move(callback)) {}
    explicit UpdateObject(std::function<void()> callback) : UpdateBase("", std::move(callback)) {}
};

// An update object for a job that owns resources: `disposable` releases them when the
// object is disposed. It must not be empty.
class UpdateNeedDisObject : public UpdateBase {
public:
    UpdateNeedDisObject(std::string key, std::function<void()> callback, std::function<void()> disposable);
    void DisposeObj() override;

private:
    std::function<void()> mDisposable;
};

// An update object that runs member update objects, all of them or a budget per call.
class UpdateGroup : public UpdateBase {
public:
    UpdateGroup() : UpdateBase("", nullptr) { mPlainRun = false; }

    void AddObject(std::shared_ptr<UpdateObject> obj);
    void Remove(const std::shared_ptr<UpdateObject>& obj);
    int UpdateCountEveryFrame() const { return mUpdateCountEveryFrame; }
    void SetUpdateCountEveryFrame(int count) { mUpdateCountEveryFrame = count < 0 ? 0 : count; }
    int Count() const { return static_cast<int>(GroupList.size()); }
    void RunDelgete() override;

    std::vector<std::shared_ptr<UpdateObject>> GroupList;

private:
    void UpdateAll();
    void UpdatePerCount();

    int mUpdateCount = 0;
    int mNowUpdateCount = 0;
    int mUpdateCountEveryFrame = 0;
};

// A list of update objects of one kind, run newest registration first.
class UpdateObjectVector {
public:
    explicit UpdateObjectVector(UpdateType type) : mUpdateType(type) {}
    ~UpdateObjectVector();
    UpdateObjectVector(const UpdateObjectVector&) = delete;
    UpdateObjectVector& operator=(const UpdateObjectVector&) = delete;

    UpdateType Type() const { return mUpdateType; }
    void Add(const std::shared_ptr<UpdateBase>& obj);
    void AddNoSetOwner(const std::shared_ptr<UpdateBase>& obj);
    void Remove(UpdateBase* obj);
    void Remove(const std::shared_ptr<UpdateBase>& obj) { Remove(obj.get()); }
    bool Contains(const UpdateBase* obj) const;
    void Clear();
    void ClearByKey(const std::string& key);
    int Count() const { return static_cast<int>(mObjects.size() - mHoles + mPending.size()); }
    // One pass: from the newest object to the oldest, disposing dead ones.
    void Update();
    void RunUpdate(UpdateBase& obj);

private:
    friend class UpdateBase;

    void Append(const std::shared_ptr<UpdateBase>& obj);
    // Takes the object out: at once outside a pass, as a hole during one.
    void TakeOut(std::size_t index);
    // Gives the entry's callback back to its object (or drops it when the object was
    // disposed) and clears the entry.
    void Release(std::size_t slot, UpdateBase* obj);
    void Refresh(std::size_t slot);
    // Runs an entry's callback for its object's own call path, as a pass.
    void CallEntry(std::size_t slot);
    void BeginPass() { ++mPassDepth; }
    void EndPass();
    // Runs the objects below index `next`, newest first, up to the end of the list or the
    // first failing callback; returns where to go on (0 when the walk is done).
    std::size_t RunFrom(std::size_t next);
    // Everything of a pass but the hot path: holes, dead objects, intervals, subclasses.
    void RunEntry(std::size_t index);
    std::size_t FindLive(const UpdateBase* obj) const;

    UpdateType mUpdateType;
    // The entries, index for index: a plain object's callback while it is here; whether
    // the pass only has to call it (live, no interval, callback here); the object (null
    // once taken out during a pass); and beside them the owning pointers.
    std::vector<std::function<void()>> mCalls;
    std::vector<std::uint8_t> mFast;
    std::vector<UpdateBase*> mObjects;
    std::vector<std::shared_ptr<UpdateBase>> mOwners;
    std::vector<std::shared_ptr<UpdateBase>> mPending;  // added during a pass
    std::size_t mHoles = 0;
    int mPassDepth = 0;
};

}  // namespace Corvantis::UpdateSpace
