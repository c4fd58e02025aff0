// The locked containers: their messages, atomic test-and-change under real threads, and
// LInt.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <corvantis/core/LInt.h>
#include <corvantis/core/SafeContainers.h>
#include <engine/errors.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using namespace Corvantis;

// Adding a key twice or removing an absent one is logged and ignored; only Set replaces a value.
// For reads, Get throws on an absent key while TryGet reports it in its result.
TEST(SafeMapTest, DuplicateAndMissingKeysAreLoggedAndChangeNothing) {
    TestSupport::LogCapture log;
    SafeMap<std::string, int> map;
    map.Add("a", 1);
    map.Add("a", 2);
    EXPECT_EQ(map.Get("a"), 1);
    map.Set("a", 3);  // replacing is silent
    EXPECT_EQ(map.Get("a"), 3);
    map.Remove("b");
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{"SafeMap关键字=a:不能重复添加.", "SafeMap关键字=b:找不到要删除的对象."}));
    EXPECT_THROW(map.Get("zz"), Engine::KeyNotFoundError);
    EXPECT_FALSE(map.TryGet("zz").has_value());
    EXPECT_FALSE(map.ContainsKey("zz"));  // reads never insert
    EXPECT_TRUE(map.ContainsValue(3));

    UnsafeMap<int, int> plain;
    plain.Add(7, 1);
    // The value is the same as before, yet the call still counts as a duplicate, because only the
    // key is compared.
    plain.Add(7, 1);
    plain.Remove(8);
    // The capture still holds the two SafeMap lines at 0 and 1, so the lines of this map start at
    // 2.
    EXPECT_EQ(log.Texts().at(2), "UnsafeMap关键字=7:不能重复添加.");
    EXPECT_EQ(log.Texts().at(3), "UnsafeMap关键字=8:找不到要删除的对象.");
}

// Add has to check and insert under one lock. With two separate steps, two threads could both find
// a key absent and both add it.
TEST(SafeMapTest, RacingAddsOfTheSameKeyAddItOnce) {
    // Three of the four adds of each key are duplicates, which makes 6000 log lines; echo is off
    // to keep them out of the output.
    Engine::PlatformLog::SetEcho(false);
    SafeMap<int, int> map;
    constexpr int kKeys = 2000;
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            ++ready;
            // Spins until all four threads have started, so that they compete for the same keys
            // and do not run one after another.
            while (ready < kThreads) {
            }
            for (int key = 0; key < kKeys; ++key) {
                map.Add(key, t);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Engine::PlatformLog::SetEcho(true);
    EXPECT_EQ(map.Count(), kKeys);
    for (int key = 0; key < kKeys; ++key) {
        // Any thread may win a key; what counts is that the stored value comes from one of them.
        int owner = map.Get(key);
        EXPECT_TRUE(owner >= 0 && owner < kThreads);
    }
}

TEST(SafeQueueTest, EmptyAndNoneAreLoggedAndEveryItemArrivesOnce) {
    TestSupport::LogCapture log;
    SafeQueue<std::shared_ptr<int>> queue;
    EXPECT_FALSE(queue.Dequeue().has_value());
    EXPECT_FALSE(queue.Peek().has_value());
    // A null pointer is refused at the entrance, so the consumer below may dereference each item
    // it takes.
    queue.Enqueue(nullptr);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Dequeue 已经是空队列了!", "Peek 已经是空队列了!",
                                                     "Enqueue 不能添加空的对象到队列!"}));

    constexpr int kItems = 5000;
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            queue.Enqueue(std::make_shared<int>(i));
        }
    });
    std::vector<int> received;
    while (static_cast<int>(received.size()) < kItems) {
        // The consumer polls, and finding the queue empty is normal while the producer lags
        // behind. The first star opens the optional and the second the shared pointer.
        if (auto item = queue.TryDequeue()) {
            received.push_back(**item);
        }
    }
    // Joins before the assertions, because ASSERT_EQ returns on failure and destroying a thread
    // that is still joinable ends the process.
    producer.join();
    for (int i = 0; i < kItems; ++i) {
        ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
    }
}

TEST(SafeListTest, IndexErrorsLeaveTheLockFree) {
    SafeList<int> list;
    list.Add(1);
    list.Add(2);
    // With two items the valid indexes are 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(list.Get(2), Engine::ArgumentOutOfRangeError);
    EXPECT_THROW(list.RemoveAt(-1), Engine::ArgumentOutOfRangeError);
    std::thread other([&] { list.Add(3); });  // would hang if the lock were still held
    other.join();
    EXPECT_EQ(list.Count(), 3);
    // Remove looks for a value, not an index: taking out 2 leaves 1 and 3, so 3 moves to index 1.
    EXPECT_TRUE(list.Remove(2));
    EXPECT_FALSE(list.Remove(9));
    EXPECT_EQ(list.IndexOf(3), 1);
    list.Insert(0, 7);
    EXPECT_EQ(list.Snapshot(), (std::vector<int>{7, 1, 3}));
    std::vector<int> copy(4, 0);
    // Three items written from offset 1 fill the four slots exactly; from offset 2 they would need
    // five, so that call throws.
    list.CopyTo(copy, 1);
    EXPECT_EQ(copy, (std::vector<int>{0, 7, 1, 3}));
    EXPECT_THROW(list.CopyTo(copy, 2), Engine::ArgumentOutOfRangeError);
}

// A parsed LInt keeps its original text, spaces and leading zeros included, while a result of
// arithmetic gets text made from its value.
TEST(LIntTest, ParseKeepsTheTextAndArithmeticWraps) {
    using Corvantis::ValueType::LInt;
    LInt twelve = LInt::Parse("12");
    LInt sum = twelve + 5;
    EXPECT_EQ(sum.baseValue, 17);
    EXPECT_EQ(sum.ToString(), "17");
    LInt padded = LInt::Parse("012");
    EXPECT_EQ(padded.baseValue, 12);
    EXPECT_EQ(padded.ToString(), "012");
    // Equality looks at the number only, so "012" equals "12" although their texts differ.
    EXPECT_TRUE(padded.Equals(twelve));
    EXPECT_EQ(LInt::Parse(" 5 ").ToString(), " 5 ");
    // One above the largest 32-bit value wraps to the smallest. That is written as -2147483647 - 1
    // because the literal 2147483648 does not fit an int.
    EXPECT_EQ((LInt::Parse("2147483647") + 1).baseValue, -2147483647 - 1);
    EXPECT_EQ((3 - LInt::Parse("5")).ToString(), "-2");
    EXPECT_EQ(twelve.CompareTo(sum), -1);
    EXPECT_EQ(LInt{}.ToString(), "");
    for (const char* bad : {"", "12abc", "abc", "1.5", "99999999999", "+-1"}) {
        EXPECT_THROW(LInt::Parse(bad), Engine::FormatError) << bad;
    }
}

}  // namespace
