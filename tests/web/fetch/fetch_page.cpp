// A page that fetches over HTTP with the framework's own code, as the game's does, and tells
// the browser test (fetch_test.py) on the console how each fetch ended. The engine runs
// headless inside the browser's frame loop, so the transfers are the browser's own and are
// polled frame by frame, and the downloads and unzips run between frames.
//
// Its arguments come from the page's address, one `arg` each (?arg=...&arg=...), and are
// carried out one after the other:
//
//   URL            fetch an asset bundle through the loader, and read it
//                    fetch-ok URL bytes=N main=NAME entries=NAME,NAME,... read=all|ENTRY
//                    fetch-failed URL cached=0|1
//   release:URL    the same, let go of a few frames in, while it is under way
//                    fetch-released URL cached=0|1
//   data:URL       fetch URL with the one-shot request (HttpData)
//                    data-ok URL bytes=N
//                    data-failed URL error=TEXT
//   pack:URL       download a content pack (a zip) into the data folder's Downloads and
//                  unpack it into its Data/ResData, as skyblast-pack does
//                    pack-installed URL
//                    pack-failed URL error=TEXT
//   stallpack:URL  the same, with a download that gives up on a body that brings nothing
//                  for 1.5 s
//   list           the files under Data/ResData, read back from IndexedDB at the start
//                    data-files NAME:SIZE,NAME:SIZE,...
//
// and "fetch-done" at the end.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <corvantis/assets/LoaderManager.h>
#include <corvantis/jobs/DownLoadTask.h>
#include <corvantis/jobs/UnZip.h>
#include <corvantis/net/HttpData.h>
#include <engine/bundle.h>
#include <engine/paths.h>
#include <engine/runtime.h>

#include <emscripten.h>

namespace {

using Corvantis::LoaderManager;

constexpr int kReleaseAfterFrames = 20;
constexpr long kStallMs = 1500;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Folder(const std::string& name) { return Engine::Paths::PersistentDataPath() + "/" + name; }

// The files under a folder, relative to it and sorted, each with its size (NAME:SIZE).
std::string FilesUnder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            names.push_back(std::filesystem::relative(entry.path(), folder).generic_string() + ":" +
                            std::to_string(entry.file_size()));
        }
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text;
}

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
    explicit FetchPage(std::vector<std::string> steps) : mSteps(std::move(steps)) {
        Engine::RuntimeOptions options;
        options.headless = true;
        mRuntime = std::make_unique<Engine::Runtime>(options);
    }

    void Frame() {
        mRuntime->Step();
        ++mFrame;
        if (mPoll && mPoll()) {
            mPoll = nullptr;
        }
        if (mPoll) {
            return;
        }
        if (mNext == mSteps.size()) {
            if (!mDone) {
                Say("fetch-done");
                mDone = true;
            }
            return;
        }
        Start(mSteps[mNext++]);
    }

private:
    // Starts a step; mPoll, while set, is asked each frame whether it has ended.
    void Start(const std::string& step) {
        if (step == "list") {
            Say("data-files " + FilesUnder(Folder("Data/ResData")));
        } else if (step.rfind("data:", 0) == 0) {
            StartData(step.substr(5));
        } else if (step.rfind("pack:", 0) == 0) {
            StartPack(step.substr(5), std::nullopt);
        } else if (step.rfind("stallpack:", 0) == 0) {
            Corvantis::DownLoad::DownloadLimits limits;
            limits.stallMs = kStallMs;
            limits.stallBytes = 1;
            StartPack(step.substr(10), limits);
        } else if (step.rfind("release:", 0) == 0) {
            StartFetch(step.substr(8), true);
        } else {
            StartFetch(step, false);
        }
    }

    void StartFetch(const std::string& url, bool release) {
        auto outcome = std::make_shared<std::optional<std::string>>();
        auto failedFrame = std::make_shared<int>(-1);
        auto releasing = std::make_shared<bool>(false);
        int started = mFrame;
        LoaderManager::WWWLoadAsync(url, url, [=, this](const std::string&, const LoaderManager::AssetPtr& asset) {
            if (*releasing) {
                return;  // the loader ends the released fetch's task without an asset
            }
            auto fetched = std::dynamic_pointer_cast<const Corvantis::Loader::WWWResult>(asset);
            if (fetched) {
                *outcome = Describe(*fetched);
            } else {
                *failedFrame = mFrame;
            }
        });
        mPoll = [=, this] {
            if (outcome->has_value()) {
                Say(**outcome);
                return true;
            }
            // A frame after the failure was handed over: nothing of it may stay in the loader.
            if (*failedFrame >= 0 && mFrame > *failedFrame + 1) {
                Say("fetch-failed " + url + " cached=" + Cached(url));
                return true;
            }
            if (release && mFrame - started >= kReleaseAfterFrames) {
                *releasing = true;
                LoaderManager::RemoveAsset(url);
                *releasing = false;
                Say("fetch-released " + url + " cached=" + Cached(url));
                return true;
            }
            return false;
        };
    }

    void StartData(const std::string& url) {
        auto ended = std::make_shared<std::optional<std::string>>();  // the line to say
        Corvantis::NetTool::HttpData::Send(url, url,
                                           [ended](const std::string& key, const std::optional<std::string>& error,
                                                   const std::optional<Corvantis::NetTool::HttpData::Body>& body) {
                                               *ended = error ? "data-failed " + key + " error=" + *error
                                                              : "data-ok " + key +
                                                                    " bytes=" + std::to_string(body ? body->size() : 0);
                                           });
        mPoll = [ended] {
            if (!ended->has_value()) {
                return false;
            }
            Say(**ended);
            return true;
        };
    }

    // The download, then the unzip, each polled from the framework's update list.
    void StartPack(const std::string& url, const std::optional<Corvantis::DownLoad::DownloadLimits>& limits) {
        auto ended = std::make_shared<std::optional<std::string>>();  // the line to say
        auto fail = [url, ended](const std::string& error) { *ended = "pack-failed " + url + " error=" + error; };
        std::error_code ignored;
        std::filesystem::create_directories(Folder("Downloads"), ignored);
        auto task = std::make_shared<Corvantis::DownLoad::DownLoadTask>(
            url, url, Folder("Downloads"), false,
            [url, ended, fail, weak = std::weak_ptr<std::shared_ptr<Corvantis::DownLoad::DownLoadTask>>(mPackTask)](
                const std::string& zip, const std::optional<std::string>& error) {
                if (error) {
                    // As skyblast-pack says it: the transfer's reason for "no response".
                    std::string reason;
                    if (auto holder = weak.lock(); holder && *holder && (*holder)->Object()) {
                        reason = (*holder)->Object()->LastResponseError();
                    }
                    fail(*error == Corvantis::DownLoad::DownLoadObject::kNoResponseText && !reason.empty() ? reason
                                                                                                           : *error);
                    return;
                }
                bool unzipping = Corvantis::UnZip::UnZipTask::UnZipFileAsync(
                    zip, Folder("Data/ResData"),
                    [url, ended, fail](const std::optional<std::string>& unzipError) {
                        if (unzipError) {
                            fail(*unzipError);
                        } else {
                            *ended = "pack-installed " + url;
                        }
                    },
                    nullptr);
                if (!unzipping) {
                    fail("the unzip did not start");
                }
            },
            nullptr);
        *mPackTask = task;
        if (limits && task->Object()) {
            task->Object()->SetLimits(*limits);
        }
        if (!task->StartDownloadAsync()) {
            task->Dispose();
            fail("the download did not start");
        }
        mPoll = [this, ended] {
            if (!ended->has_value()) {
                return false;
            }
            Say(**ended);
            mPackTask->reset();
            return true;
        };
    }

    static std::string Cached(const std::string& url) { return LoaderManager::Instance().Find(url) ? "1" : "0"; }

    std::vector<std::string> mSteps;
    std::unique_ptr<Engine::Runtime> mRuntime;
    std::size_t mNext = 0;
    std::function<bool()> mPoll;
    // The pack's download task, for its transfer's reason when it fails.
    std::shared_ptr<std::shared_ptr<Corvantis::DownLoad::DownLoadTask>> mPackTask =
        std::make_shared<std::shared_ptr<Corvantis::DownLoad::DownLoadTask>>();
    bool mDone = false;
    int mFrame = 0;
};

void DisplayFrame(void* page) { static_cast<FetchPage*>(page)->Frame(); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> steps(argv + 1, argv + argc);
    // The page lives as long as the browser's frame loop: main returns at once.
    static std::unique_ptr<FetchPage> page;
    page = std::make_unique<FetchPage>(std::move(steps));
    emscripten_set_main_loop_arg(&DisplayFrame, page.get(), 0, 0);
    return 0;
}
