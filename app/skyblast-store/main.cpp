// skyblast-store: looks into and writes save files.
//   skyblast-store show FILE         prints the store in FILE (tagged or plain) as JSON
//   skyblast-store write JSON FILE   writes the store described by JSON into FILE (tagged)
//   skyblast-store restore FILE      puts back the previous save (FILE.previous, which the
//                                    game keeps at every save) as FILE; the replaced FILE
//                                    is kept as FILE.replaced-TIME. A previous copy that
//                                    is damaged, or that holds what FILE holds, is refused.
// A damaged FILE prints what could be read, names on standard error the byte offset at
// which reading stopped, and exits with status 1. Usage errors exit with status 2.

#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

#include <corvantis/io/AesStream.h>
#include <corvantis/io/DataBase.h>
#include <corvantis/io/FolderLock.h>
#include <corvantis/io/StoreJson.h>
#include <engine/errors.h>
#include <engine/files.h>

#include <sys/stat.h>

#include "game/data/ProfileCheck.h"

namespace {

int Usage() {
    std::cerr << "usage: skyblast-store show FILE\n       skyblast-store write JSON FILE\n"
                 "       skyblast-store restore FILE\n";
    return 2;
}

// Whether FILE can be read as a save: a regular file. A device or a pipe would be read
// without end, and "no such file" would be untrue for them.
bool CheckInput(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        std::cerr << "skyblast-store: no such file: " << file << "\n";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        std::cerr << "skyblast-store: not a regular file: " << file << "\n";
        return false;
    }
    return true;
}

int Show(const std::string& file) {
    if (!CheckInput(file)) {
        return 1;
    }
    Corvantis::Data::DataBase store;
    auto result = store.LoadFromBytes(Engine::Files::ReadAllBytes(file));
    std::cout << Corvantis::Data::StoreToJson(store);
    if (!result.complete) {
        std::cerr << "skyblast-store: " << file << ": reading stopped at byte offset " << result.stoppedAt << ": "
                  << result.error << "\n";
        return 1;
    }
    return 0;
}

int Write(const std::string& json, const std::string& file) {
    if (!CheckInput(json)) {
        return 1;
    }
    Corvantis::Data::DataBase store;
    Corvantis::Data::StoreFromJson(Engine::Files::ReadAllText(json), store);
    Corvantis::IO::AESWriter writer("");
    writer.WriteBytes(store.SavePayload());
    Engine::Files::WriteAllBytes(file, writer.SealedFileImage());
    return 0;
}

std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

int Restore(const std::string& file) {
    // The game holds its folder's lock while it runs, and would write over a restored save.
    std::string folder = std::filesystem::path(file).parent_path().string();
    Corvantis::IO::FolderLock lock(folder.empty() ? "." : folder);
    if (lock.Busy()) {
        std::cerr << "skyblast-store: the game is running on " << file << "'s folder; close it first\n";
        return 1;
    }
    std::string previous = file + ".previous";
    if (!Engine::Files::Exists(previous)) {
        std::cerr << "skyblast-store: no previous save to restore: " << previous << "\n";
        return 1;
    }
    if (!CheckInput(previous)) {
        return 1;
    }
    std::vector<std::uint8_t> image = Engine::Files::ReadAllBytes(previous);
    Corvantis::Data::DataBase store;
    auto result = store.LoadChecked(image);
    if (!result.complete) {
        std::cerr << "skyblast-store: the previous save is damaged too (reading stopped at byte offset "
                  << result.stoppedAt << ": " << result.error << "); nothing was changed\n";
        return 1;
    }
    if (Engine::Files::Exists(file) && Engine::Files::ReadAllBytes(file) == image) {
        std::cerr << "skyblast-store: the previous save is the same as " << file
                  << "; restoring it would change nothing, so nothing was changed\n";
        return 1;
    }
    if (Engine::Files::Exists(file)) {
        std::string aside = file + ".replaced-" + TimeStamp();
        for (int n = 2; Engine::Files::Exists(aside); ++n) {
            aside = file + ".replaced-" + TimeStamp() + "-" + std::to_string(n);
        }
        Engine::Files::WriteAllBytes(aside, Engine::Files::ReadAllBytes(file));
        std::cerr << "skyblast-store: the replaced save is kept as " << aside << "\n";
    }
    Engine::Files::WriteAllBytes(file, image);
    std::cerr << "skyblast-store: restored " << file << " from " << previous << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ProfileCheck::Install();
    std::string command = argc >= 2 ? argv[1] : "";
    try {
        if (command == "show" && argc == 3) {
            return Show(argv[2]);
        }
        if (command == "write" && argc == 4) {
            return Write(argv[2], argv[3]);
        }
        if (command == "restore" && argc == 3) {
            return Restore(argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "skyblast-store: " << e.what() << "\n";
        return 1;
    }
    return Usage();
}
