/*
 * Pins how numbers turn into text and back, so that builds with different conversion code agree
 * byte for byte. Text writes a value through Engine::ToChars, and the tables compare the result
 * with fixed strings. A walk over generated bit patterns then sends values through ToChars and
 * FromChars and compares bits. Further cases fix where reading stops and which errors it reports,
 * and the last test covers BitCast, on which the walk relies.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <engine/std_compat.h>

#include <gtest/gtest.h>

// The number texts are pinned to the bytes the native standard library gives, so the web
// build (which has its own conversions) prints saves, logs and run checksums identically.

namespace {

// The result is built from a range because ToChars adds no terminating zero. 64 characters are
// ample for the shortest form of a double, which takes at most 24. The check is an EXPECT because
// ASSERT needs a function that returns void.
template <class T>
std::string Text(T value) {
    char buffer[64];
    auto [end, error] = Engine::ToChars(buffer, buffer + sizeof buffer, value);
    EXPECT_EQ(error, std::errc());
    return std::string(buffer, end);
}

// Values in the tables are mostly written as hexadecimal floats, which name the bits exactly. A
// decimal literal would make the test depend on the compiler's own rounding.
template <class T>
struct Pinned {
    T value;
    const char* text;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// The shorter of the fixed and the scientific form wins, and fixed wins a tie. "1e-04" has five
// characters against six for "0.0001", so it is scientific; "0.001" and "1e-03" have five each, so
// it stays fixed.
TEST(NumberText, DoublesGiveTheShortestPlainFormOfTheNativeLibrary) {
    const Pinned<double> cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-1.0, "-1"},
        {0x1.999999999999ap-4, "0.1"},
        {0.5, "0.5"},
        {12.5, "12.5"},
        {100.0, "100"},
        {600.0, "600"},
        {0x1.3333333333333p-2, "0.3"},
        {0x1.0aaaaaaaaaaabp+4, "16.666666666666668"},
        {0x1.5555555555555p-2, "0.3333333333333333"},
        {0x1.5555555555555p-1, "0.6666666666666666"},
        {0x1.e240c9fbe76c9p+16, "123456.789"},
        // Scientific once it is shorter; fixed on a tie.
        {0x1.a36e2eb1c432dp-14, "1e-04"},
        {0x1.0624dd2f1a9fcp-10, "0.001"},
        {0x1.437c5692b3cc5p-10, "0.001234"},
        {0x1.c6bf52634p+49, "1e+15"},
        {0x1.6345785d8ap+56, "1e+17"},
        {0x1.5af1d78b58c4p+66, "1e+20"},
        {0x1.a249b1f10a06dp+76, "1.2345678901234569e+23"},
        {0x1.7e43c8800759cp+996, "1e+300"},
        // A whole number in fixed form prints its exact digits.
        {0x1p+53, "9007199254740992"},
        // The ends of the range.
        {0x0.0000000000001p-1022, "5e-324"},
        {0x1p-1022, "2.2250738585072014e-308"},
        {0x1.fffffffffffffp+1023, "1.7976931348623157e+308"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.value), c.text) << "for " << std::hexfloat << c.value;
    }
}

// The digits are the fewest that single out the value among floats, so a third gives "0.33333334"
// and not the longer text of the same number as a double. 123456792 shows the fixed form of a
// whole number: its shortest digits are 12345679, but the exact last digit is printed instead of a
// zero.
TEST(NumberText, FloatsGiveTheShortestTextThatReadsBackAsAFloat) {
    const Pinned<float> cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {0x1.99999ap-4f, "0.1"},
        {0x1.555556p-2f, "0.33333334"},
        {12.5f, "12.5"},
        {720.0f, "720"},
        {1280.5f, "1280.5"},
        {0x1.111112p-6f, "0.016666668"},
        {0x1.e240cap+16f, "123456.79"},
        {0x1.a36e2ep-14f, "1e-04"},
        {0x1.dcd65p+29f, "1e+09"},
        {0x1.2a05f2p+33f, "1e+10"},
        {0x1.5af1d8p+66f, "1e+20"},
        {0x1.c363ccp+127f, "3e+38"},
        {0x1p+24f, "16777216"},
        {0x1.d6f346p+26f, "123456792"},
        {0x1p-149f, "1e-45"},
        {0x1p-126f, "1.1754944e-38"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.value), c.text) << "for " << std::hexfloat << c.value;
    }
}

TEST(NumberText, TooSmallABufferIsReportedAndNothingIsClaimed) {
    char buffer[4];
    auto [end, error] = Engine::ToChars(buffer, buffer + sizeof buffer, 0.3333);
    EXPECT_EQ(error, std::errc::value_too_large);
    // 0.3333 needs six characters and the buffer has four. On this error the pointer is the end of
    // the buffer, not the end of a text, so callers must look at the error before using the range.
    EXPECT_EQ(end, buffer + sizeof buffer);
}

// Every text read back gives the value it was made from: a fixed walk over bit patterns
// (every exponent, many mantissas) for both widths.
TEST(NumberText, EveryFiniteValueReadsBackExactly) {
    // The seed must not be zero, since the shifts and xors below would then give zero for good.
    // Being fixed, it produces the same values on every run, so a failure can be repeated.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        double d = Engine::BitCast<double>(next());
        if (std::isfinite(d)) {
            std::string text = Text(d);
            double back = 0;
            auto [end, error] = Engine::FromChars(text.data(), text.data() + text.size(), back);
            ASSERT_EQ(error, std::errc()) << text;
            ASSERT_EQ(end, text.data() + text.size()) << text;
            // Bits are compared and not values, because -0.0 == 0.0 would hide a lost sign.
            // Infinities and NaNs were skipped above.
            ASSERT_EQ(Engine::BitCast<std::uint64_t>(back), Engine::BitCast<std::uint64_t>(d)) << text;
        }
        float f = Engine::BitCast<float>(static_cast<std::uint32_t>(next()));
        if (std::isfinite(f)) {
            std::string text = Text(f);
            float back = 0;
            auto [end, error] = Engine::FromChars(text.data(), text.data() + text.size(), back);
            ASSERT_EQ(error, std::errc()) << text;
            ASSERT_EQ(end, text.data() + text.size()) << text;
            ASSERT_EQ(Engine::BitCast<std::uint32_t>(back), Engine::BitCast<std::uint32_t>(f)) << text;
        }
    }
}

struct Reading {
    std::string_view text;
    std::size_t consumed;  // how much of the text was read
    std::errc error;
    double value;  // when read
};

// Reading takes the longest prefix that is a number: "3e+" gives 3 with one character consumed,
// since an exponent without digits does not count, and "0x10" gives 0 and stops at the x.
TEST(NumberText, ReadsWhatTheStandardFormReadsAndStopsWhereItStops) {
    const Reading cases[] = {
        {"12.5", 4, std::errc(), 12.5},
        {"-0.25", 5, std::errc(), -0.25},
        {"1e3", 3, std::errc(), 1000},
        {"1E-2", 4, std::errc(), 0.01},
        {".5", 2, std::errc(), 0.5},
        {"5.", 2, std::errc(), 5},
        {"12abc", 2, std::errc(), 12},
        {"3e", 1, std::errc(), 3},
        {"3e+", 1, std::errc(), 3},
        {"0x10", 1, std::errc(), 0},
        {"inf", 3, std::errc(), kInf},
        {"-Infinity", 9, std::errc(), -kInf},
        // Not numbers to the standard form: blanks, a '+', nothing.
        {" 1", 0, std::errc::invalid_argument, 0},
        {"+1", 0, std::errc::invalid_argument, 0},
        {"", 0, std::errc::invalid_argument, 0},
        {"-", 0, std::errc::invalid_argument, 0},
        {".", 0, std::errc::invalid_argument, 0},
        {"e5", 0, std::errc::invalid_argument, 0},
        // Out of range: the value is left alone.
        {"1e400", 5, std::errc::result_out_of_range, -7},
    };
    for (const Reading& c : cases) {
        // Starts at a value that no readable row produces, so the out-of-range row can show that
        // it was left untouched.
        double value = -7;
        auto [end, error] = Engine::FromChars(c.text.data(), c.text.data() + c.text.size(), value);
        EXPECT_EQ(error, c.error) << "'" << c.text << "'";
        // For text that is no number just the error code is compared; the consumed and value
        // columns of those rows are fillers.
        if (c.error != std::errc::invalid_argument) {
            EXPECT_EQ(static_cast<std::size_t>(end - c.text.data()), c.consumed) << "'" << c.text << "'";
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
    // NaN is tested apart from the table because it does not compare equal to itself.
    float f = 0;
    std::string_view nan = "nan";
    auto [end, error] = Engine::FromChars(nan.data(), nan.data() + nan.size(), f);
    EXPECT_EQ(error, std::errc());
    EXPECT_EQ(end, nan.data() + 3);
    EXPECT_TRUE(std::isnan(f));
}

TEST(NumberText, IntegersKeepTheirBases) {
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal,
    // even with a minus in front.
    EXPECT_EQ(Text(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
    char buffer[8];
    auto [end, error] = Engine::ToChars(buffer, buffer + sizeof buffer, 255u, 16);
    EXPECT_EQ(std::string(buffer, end), "ff");
    int value = 0;
    std::string_view text = "7fz";
    auto read = Engine::FromChars(text.data(), text.data() + text.size(), value, 16);
    EXPECT_EQ(value, 0x7f);
    // 7 * 16 + 15 = 127, and reading stops at the z, which is no digit in base 16.
    EXPECT_EQ(read.ptr, text.data() + 2);
}

TEST(BitCast, KeepsTheBitsOfTheValue) {
    // As a static_assert this also requires BitCast to work in constant expressions.
    static_assert(Engine::BitCast<std::uint32_t>(1.0f) == 0x3F800000u);
    EXPECT_EQ(Engine::BitCast<std::uint64_t>(-2.0), 0xC000000000000000ull);
    EXPECT_EQ(Engine::BitCast<float>(0x3F800000u), 1.0f);
}

}  // namespace
