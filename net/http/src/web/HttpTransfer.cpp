#include <corvantis/net/HttpTransfer.h>

// The web build has no transfer that runs to its end on the calling thread: a page can
// only fetch with the browser, and hand the result over later. Until the HTTP request and
// the downloads are pumped from the frame loop, every transfer here fails at once, with a
// clear error, and nothing is delivered.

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
    result.error = "HTTP transfers are not available on this platform (" + request.url + ")";
    return result;
}

}  // namespace Corvantis::NetTool
