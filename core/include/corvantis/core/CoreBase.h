#pragma once
// The dispose pattern of objects that own resources: Dispose() runs the release once.
// A subclass that overrides DisposeNoGcCode calls Dispose() from its own destructor,
// since a base destructor can no longer reach the override.

namespace Corvantis {

class CoreBase {
public:
    CoreBase() = default;
    CoreBase(const CoreBase&) = delete;
    CoreBase& operator=(const CoreBase&) = delete;
    virtual ~CoreBase() { CoreBase::Dispose(false); }

    void Dispose() { Dispose(true); }
    bool IsDisposed() const { return mDisposed; }

protected:
    virtual void Dispose(bool disposing) {
        if (mDisposed) {
            return;
        }
        if (disposing) {
            DisposeNoGcCode();
        }
        mDisposed = true;
    }
    // The subclass's release of what it owns.
    virtual void DisposeNoGcCode() {}

    bool mDisposed = false;
};

}  // namespace Corvantis
