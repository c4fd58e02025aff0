#pragma once
// Update objects: a parameterless callback with an optional minimum real-time interval,
// registered with an UpdateObjectVector of one of four kinds. All recurring work of the
// system runs through them. Main thread only.
//
// Whoever creates an update object keeps a shared_ptr to it; its list holds a second one
// while it is registered. Disposing ends its use (it leaves its list, drops its callback)
// while the object stays valid for everyone still holding it.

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
    void SetDead(bool dead) { mDead = dead; }
    UpdateObjectVector* Owner() const { return mOwner; }
    void SetOwner(UpdateObjectVector* owner) { mOwner = owner; }
    bool IsRegToOwner() const { return mIsRegToOwner; }
    float UpdateTimer() const { return mTimer; }
    void SetUpdateTimer(float timer) { mTimer = timer; }
    float MaxTime() const { return mMaxTime; }
    // 0 (or less) means: run on every pass.
    void SetMaxTime(float seconds) {
        mMaxTime = seconds;
        mIsUseTimer = seconds > 0;
    }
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
    int Count() const { return static_cast<int>(mList.size()); }
    // One pass: from the newest object to the oldest, disposing dead ones.
    void Update();
    void RunUpdate(UpdateBase& obj);

private:
    // Takes the object out; during a pass its last reference is kept until the pass ends,
    // so an object may remove (and so release) itself from inside its own callback.
    void TakeOut(std::size_t index);
    // Runs the objects below index `next`, newest first, up to the end of the list or the
    // first failing callback; returns where to go on (0 when the walk is done).
    std::size_t RunFrom(std::size_t next);

    UpdateType mUpdateType;
    std::vector<std::shared_ptr<UpdateBase>> mList;
    std::vector<std::shared_ptr<UpdateBase>> mReleasedDuringPass;
    int mPassDepth = 0;
};

}  // namespace Corvantis::UpdateSpace
