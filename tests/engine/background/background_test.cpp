#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <engine/background.h>

#include <gtest/gtest.h>

// The same cases hold where the work runs on threads and where the frame loop pumps it.

namespace {

using Engine::BackgroundTask;

TEST(BackgroundTask, HandsOverTheResultOnceTheWorkIsOver) {
    BackgroundTask<std::string> task([] { return std::string(100000, 'x'); });
    EXPECT_TRUE(task.Valid());
    task.Wait();
    EXPECT_TRUE(task.Ready());
    EXPECT_EQ(task.Get().size(), 100000u);
    EXPECT_FALSE(task.Valid());
}

TEST(BackgroundTask, WhatTheWorkThrowsIsThrownByGet) {
    BackgroundTask<int> task([]() -> int { throw std::runtime_error("no file at 'x'"); });
    try {
        task.Get();
        FAIL() << "Get returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no file at 'x'");
    }
}

TEST(BackgroundTask, ATaskThatGoesWaitsForItsWork) {
    std::atomic<int> runs{0};
    {
        BackgroundTask<int> task([&runs] { return ++runs; });
    }
    EXPECT_EQ(runs.load(), 1);
    // A task given a new one waits for the old one's work first.
    std::atomic<bool> first{false};
    std::atomic<bool> second{false};
    BackgroundTask<int> task([&first] { return first.exchange(true) ? 0 : 1; });
    task = BackgroundTask<int>([&second] { return second.exchange(true) ? 0 : 2; });
    EXPECT_TRUE(first.load());
    EXPECT_EQ(task.Get(), 2);
    EXPECT_TRUE(second.load());
}

TEST(BackgroundTask, PumpingFinishesEveryTaskStartedBefore) {
    std::vector<BackgroundTask<int>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.emplace_back([i] { return i * i; });
    }
    Engine::PumpBackgroundWork();
    for (int i = 0; i < 5; ++i) {
        tasks[static_cast<std::size_t>(i)].Wait();
        EXPECT_TRUE(tasks[static_cast<std::size_t>(i)].Ready());
        EXPECT_EQ(tasks[static_cast<std::size_t>(i)].Get(), i * i);
    }
    // Nothing is left to run, and pumping with nothing queued does nothing.
    Engine::PumpBackgroundWork();
}

}  // namespace
