#pragma once
// A content pack installed from its address: downloaded into the data folder's Downloads
// (resuming a partial download of the same name), unpacked into a folder of its own there,
// checked (PackCheck.h), and only then moved into place: the tables into Data/ConfigData,
// the bundles and manifest into Data/ResData. A pack refused or broken on the way installs
// nothing.
//
// The work runs on the framework's background update list; the owner calls Poll() once a
// frame (from the frame loop, never in a blocking wait) until it says the install is over.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Packs {

class PackInstall {
public:
    enum class Stage { Downloading, Unpacking, Installed, Failed };
    // Download progress (bytes so far, bytes in all or 0 when unknown, fraction) and unpack
    // progress (0, 0, fraction), each as its stage reports it.
    using Progress = std::function<void(Stage stage, std::int64_t done, std::int64_t total, float fraction)>;

    // Starts the download; one that cannot start leaves the install Failed at once.
    explicit PackInstall(std::string url, Progress progress = {});
    ~PackInstall();
    PackInstall(const PackInstall&) = delete;
    PackInstall& operator=(const PackInstall&) = delete;

    // Takes the install on as far as its jobs have come; true once it is over.
    bool Poll();
    Stage GetStage() const;
    // Why the install failed, in one line; none while it runs and once it succeeded.
    const std::optional<std::string>& Error() const;
    // Entries of the archive that held no data and were not unpacked.
    const std::vector<std::string>& Skipped() const;
    const std::string& Url() const;

    // Under the data folder: where packs are downloaded (and resumed) and unpacked.
    static constexpr const char* kDownloadFolder = "Downloads";

    struct State;

private:
    std::shared_ptr<State> mState;
};

}  // namespace Packs
