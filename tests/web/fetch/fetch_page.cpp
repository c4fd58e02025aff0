// A page that fetches asset bundles over HTTP through the loader, as the game's code does,
// and tells the browser test (fetch_test.py) on the console how each fetch ended. The
// engine runs headless inside the browser's frame loop, so the transfers are the browser's
// own and are polled frame by frame.
//
// The URLs come from the page's address, one `arg` each (?arg=URL&arg=...), and are fetched
// one after the other. "release:URL" lets go of the fetch of URL after a few frames, while
// it is still under way (the loader drops its entry). The lines:
//
//   fetch-ok URL bytes=N main=NAME entries=NAME,NAME,... read=all|ENTRY
//   fetch-failed URL cached=0|1
//   fetch-released URL cached=0|1
//   fetch-done

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <corvantis/assets/LoaderManager.h>
#include <corvantis/core/GameCore.h>
#include <engine/bundle.h>
#include <engine/runtime.h>

#include <emscripten.h>

namespace {

using Corvantis::LoaderManager;

constexpr int kReleaseAfterFrames = 20;

struct Fetch {
    std::string url;
    bool release = false;
};

// What became of a fetched bundle: its entries, each read whole (CRC-checked). (Its
// templates name the game's components, which this page does not register.)
std::string Describe(const Corvantis::Loader::WWWResult& fetched) {
    std::string line = "fetch-ok " + fetched.Url() + " bytes=" + std::to_string(fetched.Bytes().size());
    std::shared_ptr<Engine::Bundle> bundle = fetched.AssetBundle();
    if (!bundle) {
        return line + " bundle=no";
    }
    line += " main=" + bundle->MainAssetName() + " entries=";
    std::string read = "all";
    for (std::size_t i = 0; i < bundle->Entries().size(); ++i) {
        const Engine::BundleEntry& entry = bundle->Entries()[i];
        line += (i ? "," : "") + entry.name;
        if (!bundle->ReadBytes(entry.name) && read == "all") {
            read = entry.name;
        }
    }
    return line + " read=" + read;
}

class FetchPage {
public:
    explicit FetchPage(std::vector<Fetch> fetches) : mFetches(std::move(fetches)) {
        Engine::RuntimeOptions options;
        options.headless = true;
        mRuntime = std::make_unique<Engine::Runtime>(options);
    }

    void Frame() {
        mRuntime->Step();
        ++mFrame;
        if (!mFailed.empty() && mFrame > mFailedFrame + 1) {
            // A frame after the failure was handed over: nothing of it may stay in the loader.
            Say("fetch-failed " + mFailed + " cached=" + Cached(mFailed));
            mFailed.clear();
            mRunning = false;
        }
        if (mRunning && mFetches[mNext - 1].release && mFrame - mStartedFrame >= kReleaseAfterFrames) {
            const std::string& url = mFetches[mNext - 1].url;
            mReleasing = true;  // the loader ends the fetch's task without an asset
            LoaderManager::RemoveAsset(url);
            mReleasing = false;
            Say("fetch-released " + url + " cached=" + Cached(url));
            mRunning = false;
        }
        if (mRunning) {
            return;
        }
        if (mNext == mFetches.size()) {
            if (!mDone) {
                Say("fetch-done");
                mDone = true;
            }
            return;
        }
        StartNext();
    }

private:
    void StartNext() {
        const Fetch& fetch = mFetches[mNext++];
        mRunning = true;
        mStartedFrame = mFrame;
        std::string url = fetch.url;
        LoaderManager::WWWLoadAsync(url, url, [this, url](const std::string&, const LoaderManager::AssetPtr& asset) {
            if (mReleasing) {
                return;
            }
            auto fetched = std::dynamic_pointer_cast<const Corvantis::Loader::WWWResult>(asset);
            if (fetched) {
                Say(Describe(*fetched));
                mRunning = false;
            } else {
                mFailed = url;
                mFailedFrame = mFrame;
            }
        });
    }

    static std::string Cached(const std::string& url) { return LoaderManager::Instance().Find(url) ? "1" : "0"; }

    void Say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    std::vector<Fetch> mFetches;
    std::unique_ptr<Engine::Runtime> mRuntime;
    std::size_t mNext = 0;
    bool mRunning = false;
    bool mDone = false;
    bool mReleasing = false;
    int mFrame = 0;
    int mStartedFrame = 0;
    std::string mFailed;  // the URL of a failed fetch, until it is reported
    int mFailedFrame = 0;
};

void DisplayFrame(void* page) { static_cast<FetchPage*>(page)->Frame(); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<Fetch> fetches;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const std::string release = "release:";
        if (arg.rfind(release, 0) == 0) {
            fetches.push_back({arg.substr(release.size()), true});
        } else {
            fetches.push_back({arg, false});
        }
    }
    // The page lives as long as the browser's frame loop: main returns at once.
    static std::unique_ptr<FetchPage> page;
    page = std::make_unique<FetchPage>(std::move(fetches));
    emscripten_set_main_loop_arg(&DisplayFrame, page.get(), 0, 0);
    return 0;
}
