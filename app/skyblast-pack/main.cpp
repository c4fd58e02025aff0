// skyblast-pack: the command-line door to the download and unzip jobs. It runs them
// through the framework's background update list in a headless frame loop, exactly as
// the game would, and reports a one-line error with exit status 1 on failure.
//
//   skyblast-pack fetch URL [--data-dir DIR] [--ca-bundle FILE]
//       downloads into DIR/Downloads (resuming a partial download of the same name),
//       unpacks into a folder of its own there and checks the pack's configuration tables
//       (ConfigData/<Table>.bytes in the archive): every level row must name a template
//       the pack or the game has. Only then does it install: the tables into
//       DIR/Data/ConfigData, the bundles and manifest into DIR/Data/ResData.
//   skyblast-pack unzip FILE DIR

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/jobs/DownLoadObject.h>
#include <corvantis/jobs/DownLoadTask.h>
#include <corvantis/jobs/UnZip.h>
#include <corvantis/net/HttpTransfer.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <engine/runtime.h>
#include <engine/scene.h>

#include <unistd.h>

#include "game/data/Configs.h"

namespace {

constexpr const char* kUsage =
    "usage: skyblast-pack fetch URL [--data-dir DIR] [--ca-bundle FILE]\n"
    "       skyblast-pack unzip FILE DIR\n";

// Under the data folder: where fetched packs are downloaded (and resumed) before they
// are unpacked into the resource folder.
constexpr const char* kDownloadFolder = "Downloads";

namespace fs = std::filesystem;

// In a pack: its configuration tables, compiled as the game ships them.
constexpr const char* kPackTables = "ConfigData";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A level template is there when the pack carries its bundle (named in lower case), or
// the game ships it as a loose template or a bundle.
bool HasTemplate(const fs::path& pack, const std::string& resname) {
    const std::string bundle = Lower(resname) + ".bytes";
    std::error_code error;
    return fs::exists(pack / bundle, error) ||
           fs::exists(fs::path(Engine::Paths::ResourcesPath()) / (resname + ".json"), error) ||
           fs::exists(fs::path(Engine::Paths::StreamingAssetsPath()) / "Data/ResData" / bundle, error);
}

// Reads every table file the game knows with its own reader (a damaged one throws).
template <class Table>
void ReadWith(std::vector<std::uint8_t> bytes) {
    Table table(std::move(bytes));
}
using TableReader = void (*)(std::vector<std::uint8_t>);
const std::vector<std::pair<std::string, TableReader>>& TableReaders() {
    using namespace ScriptProject::Config;
    static const std::vector<std::pair<std::string, TableReader>> readers = {
        {LevelConfig::kConfigfile, &ReadWith<LevelConfig>},
        {LevelGroupConfig::kConfigfile, &ReadWith<LevelGroupConfig>},
        {ItemConfig::kConfigfile, &ReadWith<ItemConfig>},
        {PlaneSkinConfig::kConfigfile, &ReadWith<PlaneSkinConfig>},
        {BulletSkinConfig::kConfigfile, &ReadWith<BulletSkinConfig>},
        {AchievementConfig::kConfigfile, &ReadWith<AchievementConfig>},
        {LotteryPlaneConfig::kConfigfile, &ReadWith<LotteryPlaneConfig>},
        {LotteryBulletConfig::kConfigfile, &ReadWith<LotteryBulletConfig>},
    };
    return readers;
}

// The pack's table file of that name, else the game's, as bytes (none when neither reads).
std::optional<std::vector<std::uint8_t>> TableBytes(const fs::path& pack, const std::string& file) {
    std::error_code error;
    for (const fs::path& path :
         {pack / kPackTables / file, fs::path(Engine::Paths::ResourcesPath()) / "Data/ConfigData" / file}) {
        if (fs::exists(path, error)) {
            return Engine::Files::ReadAllBytes(path.string());
        }
    }
    return std::nullopt;
}

// The first reason the pack's tables cannot go in, or none (also for a pack without tables).
std::optional<std::string> CheckTables(const fs::path& pack) {
    using namespace ScriptProject::Config;
    const fs::path folder = pack / kPackTables;
    std::error_code error;
    if (!fs::exists(folder, error)) {
        return std::nullopt;
    }
    const std::string refused = "; nothing was installed";
    // Every file is a table the game reads, and reads whole.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string name = fs::relative(entry.path(), folder, error).generic_string();
        const auto& readers = TableReaders();
        auto reader = std::find_if(readers.begin(), readers.end(), [&name](const auto& r) { return r.first == name; });
        // The messages are built once, on the way out of the loop.
        if (reader == readers.end()) {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
            return "the pack carries " + name + ", which is no table the game reads" + refused;
        }
        try {
            reader->second(Engine::Files::ReadAllBytes(entry.path().string()));
        } catch (const std::exception& e) {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
            return "the pack's " + name + " is damaged: " + e.what() + refused;
        }
    }
    try {
        // The levels in play (the pack's table, else the game's): each names a template there.
        std::optional<std::vector<std::uint8_t>> levelBytes = TableBytes(pack, LevelConfig::kConfigfile);
        LevelConfig levels(levelBytes ? std::move(*levelBytes) : std::vector<std::uint8_t>{0, 0, 0, 0});
        for (const auto* row : levels.Values()) {
            if (!HasTemplate(pack, row->resname)) {
                return "the pack's level " + std::to_string(row->id) + " names the template " + row->resname +
                       ", which neither the pack nor the game has" + refused;
            }
        }
        // And every level group names levels of that table.
        if (std::optional<std::vector<std::uint8_t>> groupBytes = TableBytes(pack, LevelGroupConfig::kConfigfile)) {
            LevelGroupConfig groups(std::move(*groupBytes));
            for (const auto* group : groups.Values()) {
                for (std::int32_t id : group->levels) {
                    if (!levels.Item(id)) {
                        return "the level group " + std::to_string(group->id) + " names level " + std::to_string(id) +
                               ", which no level table has" + refused;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        return std::string("the game's tables cannot be read: ") + e.what() + refused;
    }
    return std::nullopt;
}

// Moves what was unpacked into its places: the tables into the data folder's ConfigData,
// everything else into its ResData.
std::optional<std::string> Install(const fs::path& pack) {
    std::error_code error;
    const fs::path tables = pack / kPackTables;
    if (fs::exists(tables, error)) {
        fs::create_directories(Corvantis::GameCore::PersistentConfigDataPath(), error);
        fs::copy(tables, Corvantis::GameCore::PersistentConfigDataPath(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error) {
            return "cannot install the pack's tables: " + error.message();
        }
        fs::remove_all(tables, error);
    }
    fs::create_directories(Corvantis::GameCore::PersistentResDataPath(), error);
    fs::copy(pack, Corvantis::GameCore::PersistentResDataPath(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) {
        return "cannot install the pack: " + error.message();
    }
    fs::remove_all(pack, error);
    return std::nullopt;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "skyblast-pack: %s\n", message.c_str());
    return 1;
}

// A bar on standard error, drawn only when it is a terminal.
class ProgressBar {
public:
    explicit ProgressBar(std::string label) : mLabel(std::move(label)), mShow(::isatty(2) != 0) {}
    void Show(float fraction, std::int64_t done, std::int64_t total) {
        if (!mShow) {
            return;
        }
        fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
        constexpr int kWidth = 30;
        int filled = static_cast<int>(fraction * kWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        if (total > 0) {
            std::fprintf(stderr, "\r%s [%s] %3d%% %.1f/%.1f MiB", mLabel.c_str(), bar.c_str(),
                         static_cast<int>(fraction * 100), static_cast<double>(done) / 1048576.0,
                         static_cast<double>(total) / 1048576.0);
        } else {
            std::fprintf(stderr, "\r%s [%s] %3d%%", mLabel.c_str(), bar.c_str(), static_cast<int>(fraction * 100));
        }
        std::fflush(stderr);
    }
    void End() {
        if (mShow) {
            std::fprintf(stderr, "\n");
        }
    }

private:
    std::string mLabel;
    bool mShow;
};

// Runs frames until `done` is set.
template <class Done>
void RunUntil(Engine::Runtime& runtime, const Done& done) {
    while (!done()) {
        runtime.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> Unzip(Engine::Runtime& runtime, const std::string& file, const std::string& folder) {
    bool finished = false;
    std::optional<std::string> failure;
    ProgressBar bar("unzip");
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

std::optional<std::string> Fetch(Engine::Runtime& runtime, const std::string& url, std::string& zipFile) {
    // The download area: a folder of its own, so a URL ending in "GameData.bytes" or
    // "consent.txt" can never write over the game's files; the pack is then installed
    // into the resource folder only.
    std::string folder = Engine::Paths::PersistentDataPath() + "/" + kDownloadFolder;
    Engine::Files::CreateDirectory(folder);
    bool finished = false;
    std::optional<std::string> failure;
    ProgressBar bar("fetch");
    std::shared_ptr<Corvantis::DownLoad::DownLoadTask> task;
    task = std::make_shared<Corvantis::DownLoad::DownLoadTask>(
        url, url, folder, false,
        [&](const std::string& completeFile, const std::optional<std::string>& error) {
            zipFile = completeFile;
            failure = error;
            // The framework's own "no response" text is its log's, not this tool's: the
            // transfer's reason (a status, a refused connection) stands in its place, so the
            // line reads in one language.
            if (error && *error == Corvantis::DownLoad::DownLoadObject::kNoResponseText) {
                std::string reason = task && task->Object() ? task->Object()->LastResponseError() : std::string();
                *failure = "cannot download " + url + ": " + (reason.empty() ? "the server gave no response" : reason);
            }
            finished = true;
        },
        [&](std::int64_t done, std::int64_t total, float fraction) { bar.Show(fraction, done, total); });
    if (!task->StartDownloadAsync()) {
        task->Dispose();
        return "cannot start the download of " + url;
    }
    RunUntil(runtime, [&] { return finished; });
    bar.End();
    task.reset();
    return failure;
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
            std::string zipFile;
            failure = Fetch(runtime, positional[0], zipFile);
            // Unpacked apart first: a pack whose tables do not hold installs nothing.
            const fs::path staging = zipFile + ".unpacked";
            std::error_code error;
            fs::remove_all(staging, error);
            if (!failure) {
                failure = Unzip(runtime, zipFile, staging.string());
            }
            if (!failure) {
                failure = CheckTables(staging);
            }
            if (!failure) {
                failure = Install(staging);
            }
            fs::remove_all(staging, error);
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
