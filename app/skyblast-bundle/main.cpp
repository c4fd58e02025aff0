// skyblast-bundle: packs a content tree into asset bundles and lists a bundle's entries.
//
//   skyblast-bundle pack DIR OUT_DIR [--layout FILE]   (default layout: DIR/bundles.json)
//   skyblast-bundle list FILE [--json]
//
// Errors are one line on standard error with exit status 1.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <engine/platform_log.h>

#include "packer.h"

namespace {

constexpr const char* kUsage =
    "usage: skyblast-bundle pack DIR OUT_DIR [--layout FILE]\n"
    "       skyblast-bundle list FILE [--json]\n";

// Returns the exit status along with printing, so a caller can end main with a single return
// Fail(...).
int Fail(const std::string& message) {
    std::fprintf(stderr, "skyblast-bundle: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    Engine::PlatformLog::MarkMainThread();
    Engine::PlatformLog::SetEcho(false);
    std::string command = args[0];
    std::vector<std::string> positional;
    std::string layout;
    bool json = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // A trailing --layout with no value fails the bounds test and falls through to the "--"
        // branch, where it is reported as an unknown option instead of reading past the end.
        if (args[i] == "--layout" && i + 1 < args.size()) {
            layout = args[++i];
        } else if (args[i] == "--json") {
            json = true;
        } else if (args[i].rfind("--", 0) == 0) {
            std::fputs(kUsage, stderr);
            return Fail("unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    try {
        // Options are parsed alike for both commands, so the test here turns away --json given
        // with pack, just as the one for list turns away --layout.
        if (command == "pack" && positional.size() == 2 && !json) {
            std::string layoutFile = layout.empty() ? positional[0] + "/bundles.json" : layout;
            auto packed = BundlePacker::Pack(positional[0], layoutFile, positional[1]);
            // Pack also returns the external bundles, which have no file. A layout of three
            // bundles with one external reports 2.
            std::size_t written = 0;
            for (const auto& bundle : packed) {
                written += bundle.external ? 0 : 1;
            }
            std::printf("packed %zu bundles and AppManifest.bytes into %s\n", written, positional[1].c_str());
            return 0;
        }
        if (command == "list" && positional.size() == 1 && layout.empty()) {
            std::fputs(BundlePacker::List(positional[0], json).c_str(), stdout);
            return 0;
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // Reached by an unknown command, a wrong number of names, or an option that belongs to the
    // other command.
    std::fputs(kUsage, stderr);
    return 1;
}
