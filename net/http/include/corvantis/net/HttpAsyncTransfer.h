#pragma once
// One HTTP GET that runs while the frame loop goes on; its owner polls Done() each frame
// and reads Result() once it is true. The same request, callbacks and result as
// HttpTransfer::Run, so code written for one runs on every platform:
//
//   - natively the transfer is HttpTransfer::Run on a background thread, and the head and
//     data callbacks run on that thread;
//   - in a browser it is the browser's own fetch (there are no threads), and the callbacks
//     run on the main thread between frames, when the browser hands the response over.
//
// So the callbacks touch only what they own and what is safe from another thread; the
// owner reads their work once Done() is true. No callback runs after Done() has turned
// true, after Abort() on the main thread has returned in a browser, or after the object
// has gone (its destructor stops the transfer and waits for it).
//
//     HttpAsyncTransfer fetch;
//     fetch.Start(request, onHead, onData);
//     ...each frame:  if (fetch.Done()) { use(fetch.Result()); }

#include <memory>

#include <corvantis/net/HttpTransfer.h>

namespace Corvantis::NetTool {

class HttpAsyncTransfer {
public:
    HttpAsyncTransfer();
    ~HttpAsyncTransfer();
    HttpAsyncTransfer(const HttpAsyncTransfer&) = delete;
    HttpAsyncTransfer& operator=(const HttpAsyncTransfer&) = delete;

    // Starts the transfer. One object runs one transfer: a second Start raises
    // InvalidOperationError.
    void Start(const HttpTransferRequest& request, HttpTransfer::HeadCallback onHead,
               HttpTransfer::DataCallback onData);

    // True once the transfer is over (it was started, and has ended in any way).
    bool Done();
    // How it ended; read once Done() is true.
    const HttpTransferResult& Result() const;

    // Any thread: the transfer ends Stopped promptly (in a browser, at once).
    void Abort();

    // Blocks until the transfer is over. A browser cannot block for a response, so there a
    // transfer still under way is stopped, and ends Failed saying so.
    void Wait();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace Corvantis::NetTool
