// The floor of the bullet storms (storm_bench.cpp): the same scene written on plain arrays
// with no engine, no objects and no physics world, the least work a frame of it can be.
//
// BM_BulletStormFloor/<enemies>/<bullets> is the floor of BM_BulletStormHits: every spent
// bullet is fired again into the enemy field. BM_BulletStormClearFloor/<enemies>/<bullets>
// is that of BM_BulletStormClear: the bullets fly up the free lane beside the field.
// The enemies (28 x 28 in rows of ten, scrolling down and moved back up once a second)
// go into a uniform grid of cells their size, rebuilt every frame; the bullets (14 x 36,
// flying up at 1700 units a second, culled past the top of the screen) each look up the
// cells under their box; the overlapping pairs, sorted by bullet, are compared with the last
// frame's to find the begins (and the ends); each begin spends its bullet if it is still
// live and takes hit points from its enemy; at the start of the next frame the hit-point
// label of every enemy that was hit is formatted again (once a frame, as the blocks' own
// update does).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/level/Helper.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kColumns = 10;
constexpr float kFieldLeft = -340.0f;
constexpr float kFieldBottom = -260.0f;
constexpr float kFieldHeight = 880.0f;
constexpr float kEnemyHalf = 14.0f;
constexpr float kBulletHalfX = 7.0f;
constexpr float kBulletHalfY = 18.0f;
constexpr float kBulletSpeed = 1700.0f;
constexpr float kScreenTop = 642.0f;
constexpr float kScroll = 360.0f;

// The storm's generator, so both fire the same pattern.
struct Lcg {
    std::uint32_t state = 12345;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// floor() to a cell index, from the conversion that truncates (no call into libm).
std::int32_t CellOf(float v) {
    const auto i = static_cast<std::int32_t>(v);
    return i - (v < static_cast<float>(i) ? 1 : 0);
}

class FloorScene {
public:
    FloorScene(int enemies, int bullets, bool hits) : mHits(hits) {
        const int rows = (enemies + kColumns - 1) / kColumns;
        const float rowStep = std::min(40.0f, kFieldHeight / static_cast<float>(rows));
        mFieldTop = kFieldBottom + rowStep * static_cast<float>(rows);
        for (int r = 0, made = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns && made < enemies; ++c, ++made) {
                mEnemyX.push_back(kFieldLeft + 16.0f + 32.0f * static_cast<float>(c));
                mEnemyY.push_back(kFieldBottom + rowStep * static_cast<float>(r));
                mHp.push_back(1000000000);
                mShownHp.push_back(1000000000);
                mLabel.push_back(Helper::GetNumberKM(1000000000.0f, "f1"));
            }
        }
        for (int i = 0; i < bullets; ++i) {
            const float y = -630.0f + 1260.0f * static_cast<float>(i) / static_cast<float>(bullets);
            mBulletX.push_back(0);
            mBulletY.push_back(0);
            mLive.push_back(0);
            Fire(static_cast<std::size_t>(i), y);
        }
        for (int i = 0; i < 60; ++i) {
            Frame(i + 1);
        }
    }

    void Frame(int frame) {
        // The field scrolls, and is moved back up once a second.
        if (frame % 60 == 0) {
            mScrolled += kScroll;
        }
        mScrolled -= kScroll * kDt;
        // The labels of the enemies hit in the last step, as the blocks' own update does.
        for (std::size_t e = 0; e < mHp.size(); ++e) {
            if (mHp[e] != mShownHp[e]) {
                mShownHp[e] = mHp[e];
                mLabel[e] = Helper::GetNumberKM(static_cast<float>(mHp[e]), "f1");
            }
        }
        // Motion and the cull; spent and culled bullets are fired again at once.
        const std::size_t n = mBulletY.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (mLive[i]) {
                mBulletY[i] += kBulletSpeed * kDt;
                if (mBulletY[i] > kScreenTop) {
                    mLive[i] = 0;
                }
            }
            if (!mLive[i]) {
                Fire(i, -630.0f);
            }
        }
        Step();
    }

    std::uint64_t Begins() const { return mBegins; }
    std::size_t Live() const {
        return static_cast<std::size_t>(std::count(mLive.begin(), mLive.end(), std::uint8_t{1}));
    }

private:
    void Fire(std::size_t i, float laneY) {
        if (mHits) {
            mBulletX[i] = kFieldLeft + 320.0f * mRandom.Next();
            mBulletY[i] = kFieldBottom + mScrolled + (mFieldTop - kFieldBottom) * mRandom.Next();
        } else {
            mBulletX[i] = 20.0f + 320.0f * mRandom.Next();
            mBulletY[i] = laneY;
        }
        mLive[i] = 1;
    }

    void BuildGrid() {
        // Cells the size of an enemy, each enemy in the cell of its lower corner.
        const std::size_t m = mEnemyX.size();
        mCorner.resize(m);
        std::int32_t x0 = 0;
        std::int32_t x1 = -1;
        std::int32_t y0 = 0;
        std::int32_t y1 = -1;
        for (std::size_t e = 0; e < m; ++e) {
            const auto cx = CellOf((mEnemyX[e] - kEnemyHalf) * kInverseCell);
            const auto cy = CellOf((mEnemyY[e] + mScrolled - kEnemyHalf) * kInverseCell);
            mCorner[e] = {cx, cy};
            if (x1 < x0) {
                x0 = x1 = cx;
                y0 = y1 = cy;
            }
            x0 = std::min(x0, cx);
            x1 = std::max(x1, cx);
            y0 = std::min(y0, cy);
            y1 = std::max(y1, cy);
        }
        mX0 = x0;
        mY0 = y0;
        mColumns = x1 - x0 + 1;
        mRows = y1 - y0 + 1;
        const auto cells = static_cast<std::size_t>(mColumns) * static_cast<std::size_t>(mRows);
        mStart.assign(cells + 1, 0);
        for (const Corner& c : mCorner) {
            ++mStart[CellIndex(c) + 1];
        }
        for (std::size_t c = 0; c < cells; ++c) {
            mStart[c + 1] += mStart[c];
        }
        mFill.assign(mStart.begin(), mStart.end() - 1);
        mItems.resize(m);
        for (std::size_t e = 0; e < m; ++e) {
            const float x = mEnemyX[e];
            const float y = mEnemyY[e] + mScrolled;
            mItems[mFill[CellIndex(mCorner[e])]++] = {x - kEnemyHalf, y - kEnemyHalf, x + kEnemyHalf, y + kEnemyHalf,
                                                      static_cast<std::uint32_t>(e)};
        }
    }

    void Step() {
        BuildGrid();
        // The overlapping pairs of this step, keyed (bullet, enemy).
        mPairs.clear();
        const std::size_t n = mBulletX.size();
        for (std::size_t b = 0; b < n; ++b) {
            if (!mLive[b]) {
                continue;
            }
            const std::size_t first = mPairs.size();
            const float lx = mBulletX[b] - kBulletHalfX;
            const float ux = mBulletX[b] + kBulletHalfX;
            const float ly = mBulletY[b] - kBulletHalfY;
            const float uy = mBulletY[b] + kBulletHalfY;
            // An enemy reaches one cell past its corner's.
            const std::int32_t cx0 = std::max(CellOf(lx * kInverseCell) - 1, mX0);
            const std::int32_t cx1 = std::min(CellOf(ux * kInverseCell), mX0 + mColumns - 1);
            const std::int32_t cy0 = std::max(CellOf(ly * kInverseCell) - 1, mY0);
            const std::int32_t cy1 = std::min(CellOf(uy * kInverseCell), mY0 + mRows - 1);
            for (std::int32_t cy = cy0; cy <= cy1; ++cy) {
                if (cx0 > cx1) {
                    break;
                }
                const std::size_t row = static_cast<std::size_t>(cy - mY0) * static_cast<std::size_t>(mColumns);
                const std::uint32_t end = mStart[row + static_cast<std::size_t>(cx1 - mX0) + 1];
                for (std::uint32_t k = mStart[row + static_cast<std::size_t>(cx0 - mX0)]; k < end; ++k) {
                    const Item& e = mItems[k];
                    if (e.lx <= ux && lx <= e.ux && e.ly <= uy && ly <= e.uy) {
                        mPairs.push_back((static_cast<std::uint64_t>(b) << 32) | e.enemy);
                    }
                }
            }
            // The bullets go in order, so sorting each one's few enemies sorts the list.
            std::sort(mPairs.begin() + static_cast<std::ptrdiff_t>(first), mPairs.end());
        }
        // Begins: pairs not overlapping in the last step; ends: the other way round.
        mEnds = 0;
        std::size_t old = 0;
        for (std::uint64_t pair : mPairs) {
            while (old < mLastPairs.size() && mLastPairs[old] < pair) {
                ++old;
                ++mEnds;
            }
            if (old < mLastPairs.size() && mLastPairs[old] == pair) {
                ++old;
                continue;
            }
            ++mBegins;
            const auto b = static_cast<std::size_t>(pair >> 32);
            const auto e = static_cast<std::size_t>(pair & 0xffffffffu);
            if (mLive[b]) {
                mLive[b] = 0;
                mHp[e] -= 10;
            }
        }
        mEnds += mLastPairs.size() - old;
        std::swap(mPairs, mLastPairs);
        benchmark::DoNotOptimize(mEnds);
    }

    struct Corner {
        std::int32_t x;
        std::int32_t y;
    };
    std::size_t CellIndex(const Corner& c) const {
        return static_cast<std::size_t>(c.y - mY0) * static_cast<std::size_t>(mColumns) +
               static_cast<std::size_t>(c.x - mX0);
    }

    static constexpr float kInverseCell = 1.0f / (2 * kEnemyHalf);

    bool mHits;
    float mFieldTop = kFieldBottom;
    float mScrolled = 0;
    Lcg mRandom;
    std::vector<float> mEnemyX;
    std::vector<float> mEnemyY;
    std::vector<std::int32_t> mHp;
    std::vector<std::int32_t> mShownHp;
    std::vector<std::string> mLabel;
    std::vector<float> mBulletX;
    std::vector<float> mBulletY;
    std::vector<std::uint8_t> mLive;
    // The grid: a counting sort of the enemies by cell.
    std::vector<Corner> mCorner;
    std::vector<std::uint32_t> mStart;
    std::vector<std::uint32_t> mFill;
    struct Item {
        float lx;
        float ly;
        float ux;
        float uy;
        std::uint32_t enemy;
    };
    std::vector<Item> mItems;
    std::int32_t mX0 = 0;
    std::int32_t mY0 = 0;
    std::int32_t mColumns = 0;
    std::int32_t mRows = 0;
    std::vector<std::uint64_t> mPairs;
    std::vector<std::uint64_t> mLastPairs;
    std::uint64_t mBegins = 0;
    std::size_t mEnds = 0;
};

void RunFloor(benchmark::State& state, bool hits) {
    FloorScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), hits);
    const std::uint64_t before = scene.Begins();
    int frame = 60;
    std::size_t live = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable of every benchmark
        scene.Frame(++frame);
        live += scene.Live();
    }
    const double frames = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["bullets"] = static_cast<double>(live) / frames;
    state.counters["hits"] = static_cast<double>(scene.Begins() - before) / frames;
}

void BM_BulletStormFloor(benchmark::State& state) { RunFloor(state, true); }
void BM_BulletStormClearFloor(benchmark::State& state) { RunFloor(state, false); }

BENCHMARK(BM_BulletStormFloor)->Args({300, 5000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStormClearFloor)->Args({300, 5000})->Unit(benchmark::kMicrosecond);

}  // namespace
