/*
 * Exercises LoaderCreat, which loads a list of assets as one batch and reports item, progress and
 * finish through callbacks. The fixture publishes four small bundles, and the callbacks made by
 * MakeBatch() and Item() write what they hear into mEvents, so a test can compare the exact order.
 * Items and sub-batches have to be added before StartLoad(), and Step() then runs the frames in
 * which uncached assets arrive.
 */
#include <corvantis/assets/LoaderCreat.h>

#include "loader_fixture.h"

using Corvantis::LoaderManager;
using Corvantis::Loader::AssetPtr;
using Corvantis::Loader::LoaderCreat;
using LoaderTest::LoaderFixture;

namespace {

class BatchTest : public LoaderFixture {
protected:
    void SetUp() override {
        LoaderFixture::SetUp();
        // The bundles have no dependencies, so reference counts and order come from the batch
        // alone.
        PutManifest({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}});
        for (const char* name : {"a", "b", "c", "d"}) {
            PutBundle(StreamingFolder(), name, name);
        }
    }
    std::shared_ptr<LoaderCreat> MakeBatch(const std::string& key) {
        return std::make_shared<LoaderCreat>(
            key, [this](const std::string& k) { mEvents.push_back("finished " + k); },
            [this](const std::string& k, float p) { mEvents.push_back("progress " + k + " " + Fixed(p)); });
    }
    Corvantis::Loader::LoadCallBack Item() {
        return [this](const std::string& key, const AssetPtr& asset) {
            mEvents.push_back("item " + key + "=" + TextOf(asset));
        };
    }
    // Two decimals make thirds comparable as text: 1/3 becomes "0.33" and 2/3 "0.67".
    static std::string Fixed(float p) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", p);
        return text;
    }
    std::vector<std::string> mEvents;
};

// Uncached items come back here in the reverse of the order they were added. Progress is loaded
// over total after each one, then 1.00 is sent once more just before the finish.
TEST_F(BatchTest, ThreeItemsReportThirdsThenOneTwiceThenFinish) {
    auto batch = MakeBatch("B");
    batch->Add("x", "a", "", Item());
    batch->Add("y", "b", "", Item());
    batch->Add("z", "c", "", Item());
    batch->StartLoad();
    Step(5);
    EXPECT_EQ(mEvents, (std::vector<std::string>{"item z=c", "progress B 0.33", "item y=b", "progress B 0.67",
                                                 "item x=a", "progress B 1.00", "progress B 1.00", "finished B"}));
    EXPECT_TRUE(batch->isFinished());
}

// Nothing to wait for, so progress and finish arrive inside StartLoad(), without a frame. A second
// start is refused with a log line.
TEST_F(BatchTest, EmptyBatchFinishesAtOnce) {
    auto batch = MakeBatch("E");
    batch->StartLoad();
    EXPECT_EQ(mEvents, (std::vector<std::string>{"progress E 1.00", "finished E"}));
    batch->StartLoad();
    EXPECT_TRUE(Logged("队列已经开始载入-E"));
}

TEST_F(BatchTest, AddingToAStartedBatchIsRefused) {
    auto batch = MakeBatch("S");
    batch->Add("x", "a", "", Item());
    batch->StartLoad();
    batch->Add("y", "b", "", Item());
    // A sub-batch is refused like an item: null comes back, the count stays at 1, and the same
    // message is logged again.
    EXPECT_EQ(batch->AddCreat(nullptr, nullptr), nullptr);
    EXPECT_EQ(batch->ListCount(), 1);
    EXPECT_EQ(mLog.Texts(),
              (std::vector<std::string>{"队列已经开始载入,不可中途插入", "队列已经开始载入,不可中途插入"}));
}

TEST_F(BatchTest, SubBatchCountsAsOneItemOfItsParent) {
    auto batch = MakeBatch("P");
    auto sub = batch->AddCreat([this](const std::string& k) { mEvents.push_back("sub finished " + k); }, nullptr);
    ASSERT_TRUE(sub);
    sub->Add("s1", "a", "", Item());
    sub->Add("s2", "b", "", Item());
    batch->Add("o", "c", "", Item());
    batch->StartLoad();
    Step(5);
    // An event that did not happen gets the position past the end, so a missing item fails its
    // comparison.
    auto at = [&](const std::string& e) { return std::find(mEvents.begin(), mEvents.end(), e) - mEvents.begin(); };
    EXPECT_LT(at("item s1=a"), at("progress P 1.00"));
    EXPECT_LT(at("item s2=b"), at("progress P 1.00"));
    EXPECT_LT(at("item o=c"), at("progress P 1.00"));
    EXPECT_LT(at("sub finished 0"), at("finished P"));
    EXPECT_EQ(std::count(mEvents.begin(), mEvents.end(), "finished P"), 1);
}

// The sub-batch is already done when its parent starts, so the parent counts it as loaded and ends
// at once, without calling its finish callback again.
TEST_F(BatchTest, SubBatchStartedFirstIsCountedOnceAndNotRestarted) {
    auto batch = MakeBatch("P");
    int subFinished = 0;
    auto sub = batch->AddCreat([&](const std::string&) { ++subFinished; }, nullptr);
    sub->Add("s", "a", "", Item());
    sub->StartLoad();
    Step(5);
    EXPECT_EQ(subFinished, 1);
    batch->StartLoad();
    EXPECT_EQ(subFinished, 1);
    EXPECT_FALSE(Logged("队列已经开始载入-0"));
    EXPECT_TRUE(batch->isFinished());
    EXPECT_EQ(batch->LoadedCount(), 1);
}

// Item, progress and finish callbacks all throw, and one asset does not exist. None of this may
// stop the counting, or the parent would wait for ever.
TEST_F(BatchTest, FailingCallbacksAreLoggedAndTheBatchStillEnds) {
    auto batch = std::make_shared<LoaderCreat>(
        "T", [](const std::string&) { throw std::runtime_error("finish broke"); },
        [](const std::string&, float) { throw std::runtime_error("progress broke"); });
    bool parentTold = false;
    auto parent = std::make_shared<LoaderCreat>(
        "Top", [&](const std::string&) { parentTold = true; }, nullptr);
    auto sub = parent->AddCreat([](const std::string&) { throw std::runtime_error("sub finish broke"); }, nullptr);
    sub->Add("x", "a", "", [](const std::string&, const AssetPtr&) { throw std::runtime_error("item broke"); });
    sub->Add("y", "missing", "", Item());
    parent->StartLoad();
    batch->Add("z", "b", "", [](const std::string&, const AssetPtr&) { throw std::runtime_error("item broke"); });
    batch->StartLoad();
    Step(6);
    EXPECT_TRUE(parentTold);
    EXPECT_TRUE(batch->isFinished());
    EXPECT_TRUE(Logged("item broke"));
    EXPECT_TRUE(Logged("sub finish broke"));
    EXPECT_TRUE(Logged("progress broke"));
    EXPECT_TRUE(Logged("finish broke"));
    // A failed load still calls its item back, with no asset.
    EXPECT_NE(std::find(mEvents.begin(), mEvents.end(), "item y=<none>"), mEvents.end());
}

// Asset a ends with two references, one from this test and one from the batch; b has the batch's
// alone.
TEST_F(BatchTest, RemoveAssetsGivesBackOnlyTheBatchsReferences) {
    ASSERT_TRUE(LoaderManager::LoadAsset("a"));  // held by someone else
    auto batch = MakeBatch("R");
    batch->Add("x", "a", "", Item());
    batch->Add("y", "b", "", Item());
    batch->StartLoad();
    Step(5);
    EXPECT_EQ(CountOf("a"), 2);
    EXPECT_EQ(CountOf("b"), 1);
    batch->RemoveAssets();
    EXPECT_EQ(CountOf("a"), 1);
    // At no references the bundle is gone, which CountOf() reports as -1.
    EXPECT_EQ(CountOf("b"), -1);
    batch->RemoveAssets();  // twice gives back nothing more
    EXPECT_EQ(CountOf("a"), 1);
}

// With the assets cached, callbacks run as items start, so their order is the starting order.
// Twelve keys are used because sorting them as text would put "10" before "2" and show up here.
TEST_F(BatchTest, ItemsStartInInsertionOrder) {
    for (const char* name : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(LoaderManager::LoadAsset(name));  // cached: each item calls back as it starts
    }
    auto batch = MakeBatch("O");
    std::vector<std::string> order;
    for (int i = 0; i < 12; ++i) {
        // The assets repeat every four items: item 5 loads b, since 5 mod 4 is 1.
        batch->Add(std::to_string(i), std::string(1, static_cast<char>('a' + i % 4)), "",
                   [&order](const std::string& key, const AssetPtr&) { order.push_back(key); });
    }
    batch->StartLoad();
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(batch->isFinished());
}

}  // namespace
