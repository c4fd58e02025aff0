/*
 * Opens the C library by name and calls strlen through a bound function pointer, then checks that
 * a missing library and a missing symbol both leave the pointer null and give an error text that
 * names what was not found.
 */
#include <cstddef>
#include <cstring>

#include <engine/shared_library.h>

#include <gtest/gtest.h>

namespace {

using StrLen = std::size_t (*)(const char*);

TEST(SharedLibrary, BindsAnEntryPointThatWorks) {
    Engine::SharedLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.IsOpen()) << libc.Error();
    StrLen strlen = nullptr;
    ASSERT_TRUE(libc.Bind("strlen", strlen));
    EXPECT_EQ(strlen("corvantis"), 9u);
    EXPECT_EQ(libc.Error(), "");
}

TEST(SharedLibrary, SaysWhatIsMissing) {
    Engine::SharedLibrary missing("libcorvantis-no-such-library.so.0");
    EXPECT_FALSE(missing.IsOpen());
    // rfind with position 0 is a prefix test; the loader's own wording follows and is left open.
    EXPECT_EQ(missing.Error().rfind("Cannot load libcorvantis-no-such-library.so.0: ", 0), 0u) << missing.Error();
    StrLen fn = nullptr;
    EXPECT_FALSE(missing.Bind("strlen", fn));
    EXPECT_EQ(fn, nullptr);

    Engine::SharedLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.IsOpen());
    EXPECT_FALSE(libc.Bind("corvantis_no_such_symbol", fn));
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(libc.Error(), "libc.so.6 has no corvantis_no_such_symbol");
}

}  // namespace
