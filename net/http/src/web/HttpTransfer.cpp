#include <corvantis/net/HttpTransfer.h>

// A page cannot run a transfer to its end on the calling thread: the browser hands a
// response over only once control has gone back to it, between frames. Transfers here go
// through HttpAsyncTransfer; the blocking form fails at once, with a clear error, and
// delivers nothing.

namespace Corvantis::NetTool {

struct HttpTransfer::Impl {};

HttpTransfer::HttpTransfer() : mImpl(std::make_unique<Impl>()) {}
HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::Abort() { mAborted.store(true); }

HttpTransferResult HttpTransfer::Run(const HttpTransferRequest& request, const HeadCallback&, const DataCallback&) {
    HttpTransferResult result;
    if (mAborted.load()) {
        result.end = HttpTransferEnd::Stopped;
        return result;
    }
    result.end = HttpTransferEnd::Failed;
    result.error = "A blocking HTTP transfer is not available on this platform (" + request.url +
                   "): it needs the asynchronous one";
    return result;
}

}  // namespace Corvantis::NetTool
