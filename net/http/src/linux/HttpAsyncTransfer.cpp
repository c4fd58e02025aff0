#include <corvantis/net/HttpAsyncTransfer.h>
#include <engine/background.h>
#include <engine/errors.h>

// Natively a transfer runs to its end on a background thread: the blocking transfer, with
// Abort() waking it.

namespace Corvantis::NetTool {

struct HttpAsyncTransfer::Impl {
    HttpTransfer transfer;
    Engine::BackgroundTask<HttpTransferResult> work;
    bool started = false;
    HttpTransferResult result;
    bool collected = false;

    // The thread's result, once it has ended.
    void Collect() {
        if (!collected && work.Valid()) {
            result = work.Get();
            collected = true;
        }
    }
};

HttpAsyncTransfer::HttpAsyncTransfer() : mImpl(std::make_unique<Impl>()) {}

HttpAsyncTransfer::~HttpAsyncTransfer() {
    mImpl->transfer.Abort();
    mImpl->work.Wait();
}

void HttpAsyncTransfer::Start(const HttpTransferRequest& request, HttpTransfer::HeadCallback onHead,
                              HttpTransfer::DataCallback onData) {
    Impl& impl = *mImpl;
    if (impl.started) {
        throw Engine::InvalidOperationError("This HTTP transfer has already been started: " + request.url);
    }
    impl.started = true;
    impl.work = Engine::BackgroundTask<HttpTransferResult>(
        [transfer = &impl.transfer, request, onHead = std::move(onHead), onData = std::move(onData)] {
            return transfer->Run(request, onHead, onData);
        });
}

bool HttpAsyncTransfer::Done() {
    Impl& impl = *mImpl;
    if (!impl.started) {
        return false;
    }
    if (!impl.collected && !impl.work.Ready()) {
        return false;
    }
    impl.Collect();
    return true;
}

const HttpTransferResult& HttpAsyncTransfer::Result() const { return mImpl->result; }

void HttpAsyncTransfer::Abort() { mImpl->transfer.Abort(); }

void HttpAsyncTransfer::Wait() {
    if (mImpl->started) {
        mImpl->Collect();
    }
}

}  // namespace Corvantis::NetTool
