// skyblast-pack: the command-line door to the download and unzip jobs and the game's pack
// install (game/packs). It runs them through the framework's background update list in a
// headless frame loop, exactly as the game does, and reports a one-line error with exit status 1 on failure.
//
//   skyblast-pack fetch URL [--data-dir DIR] [--ca-bundle FILE]
//       downloads into DIR/Downloads (resuming a partial download of the same name),
//       unpacks into a folder of its own there and checks the pack's configuration tables
//       (ConfigData/<Table>.bytes in the archive): every level row must name a template
//       the pack or the game has. Only then does it install: the tables into
//       DIR/Data/ConfigData, the bundles and manifest into DIR/Data/ResData.
//   skyblast-pack unzip FILE DIR

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <corvantis/jobs/UnZip.h>
#include <corvantis/net/HttpTransfer.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <engine/runtime.h>
#include <engine/scene.h>

#include "game/packs/PackInstall.h"
#include "game/packs/ProgressBar.h"

namespace {

constexpr const char* kUsage =
    "usage: skyblast-pack fetch URL [--data-dir DIR] [--ca-bundle FILE]\n"
    "       skyblast-pack unzip FILE DIR\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "skyblast-pack: %s\n", message.c_str());
    return 1;
}

// Runs frames until `done` is set.
template <class Done>
void RunUntil(Engine::Runtime& runtime, const Done& done) {
    // Tested before the first frame, so a callback that has already fired costs no step.
    while (!done()) {
        runtime.Step();
        // Keeps the loop from spinning: at most about 100 frames a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> Unzip(Engine::Runtime& runtime, const std::string& file, const std::string& folder) {
    bool finished = false;
    std::optional<std::string> failure;
    Packs::ProgressBar bar("unzip");
    std::vector<std::string> skipped;
    std::shared_ptr<Corvantis::UnZip::UnZipTask> task;
    std::weak_ptr<Corvantis::UnZip::UnZipTask> running;
    task = std::make_shared<Corvantis::UnZip::UnZipTask>(
        file, folder,
        [&](const std::optional<std::string>& error) {
            failure = error;
            if (auto self = running.lock(); self && self->Object()) {
                skipped = self->Object()->Skipped();
            }
            finished = true;
        },
        [&](float progress) { bar.Show(progress, 0, 0); });
    running = task;
    if (!task->Object()) {
        task->Dispose();
        return "cannot open the archive " + file;
    }
    if (!task->StartUnZipAsync()) {
        task->Dispose();
        return "cannot start extracting " + file;
    }
    task.reset();  // the running task keeps itself
    RunUntil(runtime, [&] { return finished; });
    bar.Show(1, 0, 0);
    bar.End();
    // Entries left out are said, one line each, whether the unpacking succeeded or not.
    for (const std::string& name : skipped) {
        std::fprintf(stderr, "skyblast-pack: the entry '%s' holds no data and was not unpacked\n", name.c_str());
    }
    return failure;
}

// Downloads, checks and installs the pack at `url` (PackInstall.h), one frame at a time.
std::optional<std::string> Fetch(Engine::Runtime& runtime, const std::string& url) {
    Packs::InstallProgress progress;
    Packs::PackInstall install(url, [&](Packs::PackInstall::Stage stage, std::int64_t done, std::int64_t total,
                                        float fraction) { progress(stage, done, total, fraction); });
    RunUntil(runtime, [&] { return install.Poll(); });
    progress.End();
    // Entries left out are said, one line each, whether the install succeeded or not.
    for (const std::string& name : install.Skipped()) {
        std::fprintf(stderr, "skyblast-pack: the entry '%s' holds no data and was not unpacked\n", name.c_str());
    }
    return install.Error();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    std::string command = args[0];
    std::vector<std::string> positional;
    std::optional<std::string> dataDir;
    std::optional<std::string> caBundle;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if ((args[i] == "--data-dir" || args[i] == "--ca-bundle") && i + 1 < args.size()) {
            (args[i] == "--data-dir" ? dataDir : caBundle) = args[i + 1];
            ++i;
        } else if (args[i].rfind("--", 0) == 0) {
            std::fputs(kUsage, stderr);
            return Fail("unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (dataDir) {
        Engine::Paths::SetPersistentDataPath(*dataDir);
    }
    if (caBundle) {
        Corvantis::NetTool::HttpSettings::SetCABundle(*caBundle);
    }

    Engine::PlatformLog::MarkMainThread();
    // Failures are reported by the one line below; the framework's own log stays quiet.
    Engine::PlatformLog::SetEcho(false);
    Engine::RuntimeOptions options;
    options.headless = true;
    Engine::Runtime runtime(options);

    std::optional<std::string> failure;
    try {
        if (command == "fetch" && positional.size() == 1) {
            failure = Fetch(runtime, positional[0]);
        } else if (command == "unzip" && positional.size() == 2 && !dataDir && !caBundle) {
            failure = Unzip(runtime, positional[0], positional[1]);
        } else {
            std::fputs(kUsage, stderr);
            return 1;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    runtime.GetWorld().GetScene().Reset();
    if (failure) {
        return Fail(*failure);
    }
    return 0;
}
