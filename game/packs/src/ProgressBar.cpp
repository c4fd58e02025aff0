/*
 * Draws progress as a text line on standard error, rewritten in place by a carriage return.
 * InstallProgress sends each report to its stage's bar and ends the download's line before the
 * first unpacking line is drawn, so the two bars don't overwrite each other.
 */
#include "game/packs/ProgressBar.h"

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace Packs {

ProgressBar::ProgressBar(std::string label) : mLabel(std::move(label)), mShow(::isatty(2) != 0) {}

void ProgressBar::Show(float fraction, std::int64_t done, std::int64_t total) {
    if (!mShow) {
        return;
    }
    // Outside 0 to 1, one of the two run lengths below would be negative and turn into a huge
    // size_t.
    fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    constexpr int kWidth = 30;
    // Rounded down: 0.37 * 30 = 11.1 gives 11 marks and 19 dots.
    int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    char text[160];
    if (total > 0) {
        std::snprintf(text, sizeof text, "%s [%s] %3d%% %.1f/%.1f MiB", mLabel.c_str(), bar.c_str(),
                      static_cast<int>(fraction * 100), static_cast<double>(done) / 1048576.0,
                      static_cast<double>(total) / 1048576.0);
    } else {
        std::snprintf(text, sizeof text, "%s [%s] %3d%%", mLabel.c_str(), bar.c_str(),
                      static_cast<int>(fraction * 100));
    }
    // Polled once a frame: the line is drawn again only when what it says changes.
    if (mShown && mLast == text) {
        return;
    }
    mShown = true;
    mLast = text;
    std::fprintf(stderr, "\r%s", text);
    std::fflush(stderr);
}

void ProgressBar::End() {
    if (mShown) {
        std::fprintf(stderr, "\n");
        // Reset so that a second End prints nothing and a later Show draws afresh.
        mShown = false;
        mLast.clear();
    }
}

void InstallProgress::operator()(PackInstall::Stage stage, std::int64_t done, std::int64_t total, float fraction) {
    if (stage == PackInstall::Stage::Unpacking) {
        if (!mUnpacking) {
            mFetch.End();
            mUnpacking = true;
        }
        mUnzip.Show(fraction, 0, 0);
    } else {
        mFetch.Show(fraction, done, total);
    }
}

void InstallProgress::End() {
    mFetch.End();
    // An install that ended before any unpacking report gets no unzip bar.
    if (mUnpacking) {
        mUnzip.Show(1, 0, 0);
        mUnzip.End();
    }
}

}  // namespace Packs
