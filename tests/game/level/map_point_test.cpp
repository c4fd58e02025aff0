// Waypoint records: the scrambled game form, the plain editor form, a course of records,
// and damaged streams.

#include <cstring>

#include <engine/errors.h>

#include <gtest/gtest.h>

#include "game/level/MapPoint.h"

namespace {

using Corvantis::IO::AESReader;
using Corvantis::IO::AESWriter;

// Checks that waypoint records survive being written to bytes and read back. One shared table of
// field values feeds two builders, so the game form and the editor form start from equal data and
// their bytes can be compared directly. Writers turn points into a scrambled file image or a bare
// payload, and one reader class takes either. Later tests pin the exact byte layout, then rely on
// it to cut streams short or overwrite single bytes, expecting an end-of-stream error or a defined
// result.
struct PointCase {
    const char* name;
    MapPointFields fields;
    std::optional<std::pair<std::int32_t, std::string>> tag;
};

// The values sit at the edges of the format: both int extremes, very small and very large floats,
// multi-byte text, and a 300-character string whose length cannot fit in one byte. The "empty
// texts" row carries a tag equal to a default PointTag, so a present but default tag must stay
// distinct from no tag at all.
const std::vector<PointCase>& Cases() {
    static const std::vector<PointCase> cases = {
        {"plain", {1, 2.5f, 0, 0.f, 2, "(1.5, 0, -2)", "(0, 0, 0, 1)"}, std::nullopt},
        {"tagged",
         {-7, -0.125f, 3, 99.75f, -1, "(10, 20, 30)", "(0.5, 0.5, 0.5, 0.5)"},
         std::pair{4, std::string("carrier")}},
        {"empty texts", {0, 0.f, 0, 0.f, 0, "", ""}, std::pair{-1, std::string()}},
        {"unicode key, long text",
         {2147483647, 1e30f, -2147483647 - 1, -1e-30f, 5, std::string(300, '7'), "(1e-05, -0, 3, 4)"},
         std::pair{0, std::string("路点\xF0\x9F\x9A\x80")}},
    };
    return cases;
}

MapPoint GamePoint(const PointCase& c) {
    MapPoint point;
    // Assigns the shared base fields only. The tag lies outside them because the two forms use
    // different tag types, so it is copied separately and stays empty when the case has none.
    static_cast<MapPointFields&>(point) = c.fields;
    if (c.tag) {
        point.tag = PointTag{c.tag->first, c.tag->second};
    }
    return point;
}

MapEditorPoint EditorPoint(const PointCase& c) {
    MapEditorPoint point;
    static_cast<MapPointFields&>(point) = c.fields;
    if (c.tag) {
        point.tag = MapPointTag{c.tag->first, c.tag->second};
    }
    return point;
}

std::vector<std::uint8_t> Scrambled(const std::vector<MapPoint>& points) {
    AESWriter writer("");
    WriteMapPoints(writer, points);
    return writer.FileImage();
}

TEST(MapPointTest, RecordsRoundTripInBothForms) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        MapPoint game = GamePoint(c);
        AESWriter writer("");
        game.Write(writer);
        AESReader gameReader(writer.FileImage());
        EXPECT_TRUE(gameReader.IsEncrypt());
        EXPECT_EQ(MapPoint::Read(gameReader), game);
        // Nothing may be left over: in a course the next record starts where this one ends, so one
        // unread byte would shift everything after it.
        EXPECT_EQ(gameReader.Remaining(), 0u);

        MapEditorPoint editor = EditorPoint(c);
        std::vector<std::uint8_t> plain;
        editor.Write(plain);
        // The editor form is the game form's payload, unscrambled and untagged.
        EXPECT_EQ(plain, writer.Payload());
        AESReader editorReader(plain);
        EXPECT_FALSE(editorReader.IsEncrypt());
        EXPECT_EQ(MapEditorPoint::Read(editorReader), editor);
        EXPECT_EQ(editorReader.Remaining(), 0u);
    }
}

TEST(MapPointTest, BytesFollowTheFieldOrder) {
    MapEditorPoint point;
    point.id = 1;
    point.len = 1.0f;
    point.centerId = 2;
    point.clen = -2.0f;
    point.nextid = 3;
    point.postion = "(1)";
    point.qua = "";
    std::vector<std::uint8_t> untagged;
    point.Write(untagged);
    // Five little-endian four-byte numbers come first (1.0f is 00 00 80 3F, -2.0f is 00 00 00 C0),
    // then each string behind its length, then the has-tag byte: 20 + 4 + 1 + 1 = 26 bytes.
    const std::vector<std::uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x02,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x00,
                                                0x00, 0x00, 0x03, '(',  '1',  ')',  0x00, 0x00};
    EXPECT_EQ(untagged, expected);

    point.tag = MapPointTag{};  // defaults: item index -1, key "item"
    std::vector<std::uint8_t> tagged;
    point.Write(tagged);
    // Starts one byte before the untagged size, at index 25, because the has-tag byte is where the
    // two outputs begin to differ.
    std::vector<std::uint8_t> tail(tagged.begin() + static_cast<long>(expected.size()) - 1, tagged.end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 'i', 't', 'e', 'm'}));
}

TEST(MapPointTest, TagDefaultsDifferBetweenTheForms) {
    EXPECT_EQ(PointTag{}.index, -1);
    EXPECT_EQ(PointTag{}.key, "");
    EXPECT_EQ(MapPointTag{}.itemindex, -1);
    EXPECT_EQ(MapPointTag{}.key, "item");
}

TEST(MapPointTest, PositionAndRotationTextsReadBackExactly) {
    struct Case {
        Engine::Vec3 position;
        Quaternion rotation;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{1.5f, -640.f, 0.1f}, {0.25f, -0.5f, 0.f, 0.8291562f}},
        {{1e-7f, 3.4e38f, -123456.79f}, {1e-5f, 0.f, -0.f, -1.f}},
    };
    for (const auto& c : cases) {
        MapPoint point;
        point.SetPosition(c.position);
        point.SetRotation(c.rotation);
        SCOPED_TRACE(point.postion + " " + point.qua);
        EXPECT_EQ(point.postion.front(), '(');
        EXPECT_EQ(point.postion.back(), ')');
        // Exact equality, not a tolerance: the text must hold enough digits to restore the same
        // float, even for 0.1f or 3.4e38f.
        EXPECT_EQ(point.Position(), c.position);
        EXPECT_EQ(point.Rotation(), c.rotation);
    }
    // Text that does not parse gives a default value instead of an error, whether a number is
    // missing or is not a number.
    MapPoint unreadable;
    unreadable.postion = "(1, 2)";
    unreadable.qua = "(a, b, c, d)";
    EXPECT_EQ(unreadable.Position(), (Engine::Vec3{0, 0, 0}));
    EXPECT_EQ(unreadable.Rotation(), Quaternion{});
}

TEST(MapPointTest, ACourseReadsBackInOrder) {
    std::vector<MapPoint> course;
    for (const auto& c : Cases()) {
        course.push_back(GamePoint(c));
    }
    AESReader reader(Scrambled(course));
    EXPECT_EQ(ReadMapPoints(reader), course);

    // An empty course still writes its count, so it reads back as empty, while a stream of no
    // bytes at all raises an error in the damage test.
    AESReader empty(Scrambled({}));
    EXPECT_TRUE(ReadMapPoints(empty).empty());
}

TEST(MapPointTest, DamagedStreamsRaiseEndOfStream) {
    std::vector<MapPoint> course;
    for (const auto& c : Cases()) {
        course.push_back(GamePoint(c));
    }
    AESWriter writer("");
    WriteMapPoints(writer, course);
    const std::vector<std::uint8_t> payload = writer.Payload();

    // Every cut short of the whole course, read as a plain image.
    for (std::size_t cut = 0; cut < payload.size(); ++cut) {
        SCOPED_TRACE(cut);
        AESReader reader(std::vector<std::uint8_t>(payload.begin(), payload.begin() + static_cast<long>(cut)));
        EXPECT_THROW(ReadMapPoints(reader), Engine::EndOfStreamError);
    }

    struct CountCase {
        const char* name;
        std::int32_t count;
    };
    // The course holds four records, so a count of 5 runs out of data just after the last one.
    // Negative counts must raise too, not pass for an empty course.
    const CountCase counts[] = {
        {"negative", -1}, {"most negative", -2147483647 - 1}, {"huge", 2147483647}, {"one too many", 5}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = payload;
        // The record count is the first four bytes of the payload; the records behind it stay
        // intact, so the count alone causes the failure.
        std::memcpy(bytes.data(), &c.count, 4);
        AESReader reader(bytes);
        EXPECT_THROW(ReadMapPoints(reader), Engine::EndOfStreamError);
    }

    // A string length running past the end of the record.
    MapEditorPoint point;
    point.postion = "(1, 2, 3)";
    std::vector<std::uint8_t> bytes;
    point.Write(bytes);
    // Index 20 is the length of the first string, right after the five numbers. 0x7F claims 127
    // bytes where only 11 follow: nine of text, an empty string's length and the has-tag byte.
    bytes[20] = 0x7F;
    AESReader reader(bytes);
    EXPECT_THROW(MapEditorPoint::Read(reader), Engine::EndOfStreamError);
}

TEST(MapPointTest, AnyNonZeroHasTagByteMeansATagFollows) {
    MapEditorPoint point;
    point.tag = MapPointTag{9, "k"};
    std::vector<std::uint8_t> bytes;
    point.Write(bytes);
    // 0x80 has its lowest bit clear, so a reader that looked at that bit alone, or compared with
    // 1, would miss the tag.
    bytes[22] = 0x80;  // the has-tag byte after five numbers and two empty strings
    AESReader reader(bytes);
    auto read = MapEditorPoint::Read(reader);
    ASSERT_TRUE(read.tag.has_value());
    EXPECT_EQ(read.tag->itemindex, 9);
    EXPECT_EQ(read.tag->key, "k");
}

}  // namespace
