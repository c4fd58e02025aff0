#include "game/packs/PackInstall.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <corvantis/core/GameCore.h>
#include <corvantis/jobs/DownLoadObject.h>
#include <corvantis/jobs/DownLoadTask.h>
#include <corvantis/jobs/UnZip.h>
#include <engine/files.h>
#include <engine/paths.h>

#include "game/packs/PackCheck.h"

namespace Packs {

namespace fs = std::filesystem;

struct PackInstall::State {
    std::string url;
    Progress progress;
    Stage stage = Stage::Downloading;
    std::optional<std::string> error;
    std::vector<std::string> skipped;
    std::string zipFile;
    fs::path staging;
    // Set by the jobs' callbacks, read by Poll.
    bool jobDone = false;
    std::optional<std::string> jobError;
    std::shared_ptr<Corvantis::DownLoad::DownLoadTask> download;
    std::weak_ptr<Corvantis::UnZip::UnZipTask> unzip;

    void Fail(std::string message) {
        stage = Stage::Failed;
        error = std::move(message);
        std::error_code ignored;
        if (!staging.empty()) {
            fs::remove_all(staging, ignored);
        }
    }
};

namespace {

using State = PackInstall::State;
using Stage = PackInstall::Stage;

void StartDownload(const std::shared_ptr<State>& state) {
    // The download area: a folder of its own, so an address ending in "GameData.bytes" or
    // "consent.txt" can never write over the game's files.
    std::string folder = Engine::Paths::PersistentDataPath() + "/" + PackInstall::kDownloadFolder;
    Engine::Files::CreateDirectory(folder);
    std::weak_ptr<State> weak = state;
    state->download = std::make_shared<Corvantis::DownLoad::DownLoadTask>(
        state->url, state->url, folder, false,
        [weak](const std::string& completeFile, const std::optional<std::string>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->zipFile = completeFile;
            self->jobError = error;
            // The framework's own "no response" text is its log's: the transfer's reason (a
            // status, a refused connection) stands in its place, so the line reads in one
            // language.
            if (error && *error == Corvantis::DownLoad::DownLoadObject::kNoResponseText) {
                std::string reason =
                    self->download && self->download->Object() ? self->download->Object()->LastResponseError() : "";
                self->jobError =
                    "cannot download " + self->url + ": " + (reason.empty() ? "the server gave no response" : reason);
            }
            self->jobDone = true;
        },
        [weak](std::int64_t done, std::int64_t total, float fraction) {
            if (auto self = weak.lock(); self && self->progress) {
                self->progress(Stage::Downloading, done, total, fraction);
            }
        });
    if (!state->download->StartDownloadAsync()) {
        state->download->Dispose();
        state->download.reset();
        state->Fail("cannot start the download of " + state->url);
    }
}

void StartUnzip(const std::shared_ptr<State>& state) {
    // Unpacked apart first: a pack whose tables do not hold installs nothing.
    state->staging = state->zipFile + ".unpacked";
    std::error_code ignored;
    fs::remove_all(state->staging, ignored);
    state->jobDone = false;
    state->jobError.reset();
    std::weak_ptr<State> weak = state;
    auto task = std::make_shared<Corvantis::UnZip::UnZipTask>(
        state->zipFile, state->staging.string(),
        [weak](const std::optional<std::string>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->jobError = error;
            if (auto running = self->unzip.lock(); running && running->Object()) {
                self->skipped = running->Object()->Skipped();
            }
            self->jobDone = true;
        },
        [weak](float fraction) {
            if (auto self = weak.lock(); self && self->progress) {
                self->progress(Stage::Unpacking, 0, 0, fraction);
            }
        });
    state->unzip = task;
    if (!task->Object()) {
        task->Dispose();
        state->Fail("cannot open the archive " + state->zipFile);
        return;
    }
    if (!task->StartUnZipAsync()) {
        task->Dispose();
        state->Fail("cannot start extracting " + state->zipFile);
        return;
    }
    state->stage = Stage::Unpacking;  // the running task keeps itself
}

// Every file under `from` with the place it goes to under `to`.
void Plan(const fs::path& from, const fs::path& to, std::vector<std::pair<fs::path, fs::path>>& moves,
          std::error_code& error) {
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file(error)) {
            moves.emplace_back(it->path(), to / fs::relative(it->path(), from, error));
        }
    }
}

// Moves what was unpacked into its places: the tables into the data folder's ConfigData,
// everything else into its ResData. The unpacked folder lies in the data folder too, so each
// file goes in by a rename, which needs no room and cannot leave a file cut short. What
// would block a file is looked for before anything is made or moved, so such a pack is
// refused with the data folder as it was.
std::optional<std::string> Place(const fs::path& pack) {
    std::error_code error;
    const fs::path tables = pack / kPackTables;
    std::vector<std::pair<fs::path, fs::path>> moves;
    if (fs::exists(tables, error)) {
        Plan(tables, Corvantis::GameCore::PersistentConfigDataPath(), moves, error);
        if (error) {
            return "cannot install the pack's tables: " + error.message();
        }
    }
    const std::size_t tableCount = moves.size();
    std::vector<std::pair<fs::path, fs::path>> rest;
    Plan(pack, Corvantis::GameCore::PersistentResDataPath(), rest, error);
    for (auto& move : rest) {
        if (move.first.lexically_relative(tables).begin()->string() != "..") {
            continue;  // a table, placed above
        }
        moves.push_back(std::move(move));
    }
    // What would stop a file going in: a folder where it goes, a file where a folder of its
    // place goes. Looked for first, so the data folder is as it was when the pack is refused.
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const fs::path& to = moves[i].second;
        std::string blocked;
        if (fs::is_directory(to, error)) {
            blocked = to.string() + " is a folder";
        }
        for (fs::path up = to.parent_path(); blocked.empty() && !up.empty() && up != up.parent_path();
             up = up.parent_path()) {
            if (fs::exists(up, error) && !fs::is_directory(up, error)) {
                blocked = up.string() + " is a file, not a folder";
            }
        }
        if (!blocked.empty()) {
            return std::string(i < tableCount ? "cannot install the pack's tables: " : "cannot install the pack: ") +
                   blocked + "; nothing was installed";
        }
    }
    for (const auto& move : moves) {
        fs::create_directories(move.second.parent_path(), error);
        if (error) {
            return "cannot install the pack: " + move.second.parent_path().string() + ": " + error.message();
        }
    }
    for (const auto& [from, to] : moves) {
        fs::rename(from, to, error);
        if (error) {
            return "cannot install the pack: " + to.string() + ": " + error.message();
        }
    }
    return std::nullopt;
}

void Finish(const std::shared_ptr<State>& state) {
    std::optional<std::string> refused;
    try {
        refused = CheckTables(state->staging);
        if (!refused) {
            refused = Place(state->staging);
        }
    } catch (const std::exception& e) {
        refused = std::string("cannot install the pack: ") + e.what();
    }
    if (refused) {
        state->Fail(std::move(*refused));
        return;
    }
    std::error_code ignored;
    fs::remove_all(state->staging, ignored);
    state->stage = Stage::Installed;
    // Where the data folder lives in memory (a page), it is written out with the pack in it.
    Engine::Files::Changed(Engine::Paths::PersistentDataPath() + "/Data");
}

}  // namespace

PackInstall::PackInstall(std::string url, Progress progress) : mState(std::make_shared<State>()) {
    mState->url = std::move(url);
    mState->progress = std::move(progress);
    try {
        StartDownload(mState);
    } catch (const std::exception& e) {
        mState->Fail("cannot start the download of " + mState->url + ": " + e.what());
    }
}

PackInstall::~PackInstall() {
    // The jobs' callbacks hold the state weakly: one that ends after this finds it gone.
    if (mState->download && mState->stage == Stage::Downloading) {
        mState->download->Dispose();
    }
}

bool PackInstall::Poll() {
    State& state = *mState;
    if (state.stage == Stage::Downloading && state.jobDone) {
        state.download.reset();
        if (state.jobError) {
            state.Fail(*state.jobError);
        } else {
            try {
                StartUnzip(mState);
            } catch (const std::exception& e) {
                state.Fail(std::string("cannot unpack ") + state.zipFile + ": " + e.what());
            }
        }
    } else if (state.stage == Stage::Unpacking && state.jobDone) {
        if (state.jobError) {
            state.Fail(*state.jobError);
        } else {
            Finish(mState);
        }
    }
    return state.stage == Stage::Installed || state.stage == Stage::Failed;
}

PackInstall::Stage PackInstall::GetStage() const { return mState->stage; }
const std::optional<std::string>& PackInstall::Error() const { return mState->error; }
const std::vector<std::string>& PackInstall::Skipped() const { return mState->skipped; }
const std::string& PackInstall::Url() const { return mState->url; }

}  // namespace Packs
