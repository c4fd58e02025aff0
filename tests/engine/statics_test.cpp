// The one list of process-wide resets: holders reset by rank, then in the order they
// registered, and every call resets every holder.

#include <string>

#include <engine/statics.h>

#include <gtest/gtest.h>

namespace {

std::string gOrder;

TEST(StaticsTest, ResetAllRunsEveryHolderByRankThenRegistrationOrder) {
    using Engine::Statics::ResetRank;
    // Registered once for the process, as holders are (the test may be repeated).
    static const bool registered = [] {
        Engine::Statics::RegisterReset("test settings", ResetRank::Settings, [] { gOrder += "S"; });
        Engine::Statics::RegisterReset("test session", ResetRank::Session, [] { gOrder += "a"; });
        Engine::Statics::RegisterReset("test data", ResetRank::Data, [] { gOrder += "D"; });
        Engine::Statics::RegisterReset("test session 2", ResetRank::Session, [] { gOrder += "b"; });
        return true;
    }();
    ASSERT_TRUE(registered);
    gOrder.clear();
    Engine::Statics::ResetAll();
    EXPECT_EQ(gOrder, "abDS");
    Engine::Statics::ResetAll();
    EXPECT_EQ(gOrder, "abDSabDS");
    const std::string names = Engine::Statics::Describe();
    EXPECT_LT(names.find("test session"), names.find("test session 2"));
    EXPECT_LT(names.find("test session 2"), names.find("test data"));
    EXPECT_LT(names.find("test data"), names.find("test settings"));
    // The engine's own holders registered before any test ran.
    EXPECT_NE(names.find("Engine::World (default)"), std::string::npos);
}

}  // namespace
