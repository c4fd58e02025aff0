#pragma once
// Progress on standard error while a pack goes in, drawn only when standard error is a
// terminal (a log or a pipe gets only the result lines):
//
//     fetch [###########...................]  37% 1.2/3.3 MiB
//     unzip [##############################] 100%
#include <cstdint>
#include <string>

#include "game/packs/PackInstall.h"

namespace Packs {

// One bar, redrawn in place.
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    // `total` 0: the size is not known, and only the fraction is shown.
    void Show(float fraction, std::int64_t done, std::int64_t total);
    // Ends the bar's line, when it was drawn.
    void End();

private:
    std::string mLabel;
    bool mShow;
    bool mShown = false;
    std::string mLast;  // the line as last drawn
};

// The download's bar and the unpacking's, fed from PackInstall's progress.
class InstallProgress {
public:
    InstallProgress() : mFetch("fetch"), mUnzip("unzip") {}
    void operator()(PackInstall::Stage stage, std::int64_t done, std::int64_t total, float fraction);
    // Once the install is over: completes what was shown.
    void End();

private:
    ProgressBar mFetch;
    ProgressBar mUnzip;
    bool mUnpacking = false;
};

}  // namespace Packs
