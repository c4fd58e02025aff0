// The letterbox mapping, the camera, the offscreen screenshot and sprite batching.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/ui.h>
#include <engine/window.h>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "pixels.h"
#include "test_support.h"

using namespace Engine;

namespace {

// Checks how window points map to the 720 x 1280 design screen, how the camera maps screen to
// world, and what a drawn frame holds: its pixels, its batches, and images or fonts that fail to
// load. Picture tests write a PNG, load it again and read single pixels. PNG rows count from the
// top while design and world y count upwards, so design y 1230 is row 50. Stepping the headless
// engine draws nothing by itself; a test either sets an offscreen front end, which saves one
// chosen frame, or calls Render::SaveScreenshot, which draws on the spot.
struct LetterboxCase {
    const char* label;
    int windowW, windowH;
    // Output pixels per window point. The high density rows expect the same mapping as ratio 1
    // would give, because touches and clicks arrive in points.
    float pixelRatio;
    Vec2 windowPoint;
    // May lie outside 0..720 by 0..1280: a window point on a bar maps beyond the screen's edge and
    // is not clamped.
    Vec2 designPoint;
};

// Window points (top-left origin) against design points (lower-left origin) on a
// 720 x 1280 design screen.
const LetterboxCase kCases[] = {
    {"exact fit, centre", 405, 720, 1, {202.5f, 360}, {360, 640}},
    {"exact fit, top-left", 405, 720, 1, {0, 0}, {0, 1280}},
    {"exact fit, bottom-right", 405, 720, 1, {405, 720}, {720, 0}},
    {"design size", 720, 1280, 1, {72, 1152}, {72, 128}},
    {"wide window: bars left and right", 1000, 720, 1, {500, 360}, {360, 640}},
    {"wide window: left edge of the screen", 1000, 720, 1, {297.5f, 0}, {0, 1280}},
    {"wide window: a point on the left bar", 1000, 720, 1, {100, 360}, {-351.1111f, 640}},
    {"tall window: bars above and below", 405, 1000, 1, {202.5f, 140}, {360, 1280}},
    {"tall window: lower edge", 405, 1000, 1, {0, 860}, {0, 0}},
    {"high density: events stay in points", 405, 720, 2, {101.25f, 180}, {180, 960}},
    {"high density, wide", 1000, 720, 2, {702.5f, 720}, {720, 0}},
    {"landscape", 1280, 720, 1, {640, 360}, {360, 640}},
};

}  // namespace

TEST(Letterbox, WindowPointsMapToDesignPoints) {
    for (const LetterboxCase& c : kCases) {
        SCOPED_TRACE(c.label);
        Letterbox box = ComputeLetterbox(c.windowW, c.windowH, 720, 1280, c.pixelRatio);
        // For 1000 x 720 the scale is the smaller of 1000/720 and 720/1280, 0.5625, so the screen
        // is 405 wide with bars of 297.5. Window x 100 then gives (100 - 297.5) / 0.5625 =
        // -351.11. The design height is passed in to turn y over, as the two origins are at
        // opposite ends.
        Vec2 design = WindowToDesign(box, c.windowPoint, 1280);
        EXPECT_NEAR(design.x, c.designPoint.x, 0.01f);
        EXPECT_NEAR(design.y, c.designPoint.y, 0.01f);
        // The way back starts from the table's design point, not from the result above, so an
        // error in one direction cannot cancel one in the other.
        Vec2 back = DesignToWindow(box, c.designPoint, 1280);
        EXPECT_NEAR(back.x, c.windowPoint.x, 0.01f);
        EXPECT_NEAR(back.y, c.windowPoint.y, 0.01f);
    }
}

TEST(Letterbox, ViewportKeepsTheDesignShapeAndIsCentred) {
    // The sizes cover an exact fit, a wide and a tall window, a single point and an extreme strip;
    // 3000 x 100 leaves a viewport only 56.25 wide.
    for (auto [w, h] : {std::pair{405, 720}, {1000, 720}, {405, 1000}, {1, 1}, {3000, 100}}) {
        Letterbox box = ComputeLetterbox(w, h, 720, 1280);
        EXPECT_NEAR(box.viewport.width / box.viewport.height, 720.0f / 1280.0f, 1e-4f);
        EXPECT_LE(box.viewport.width, static_cast<float>(w) + 1e-3f);
        EXPECT_LE(box.viewport.height, static_cast<float>(h) + 1e-3f);
        // Equal bars on both sides mean twice the offset plus the width makes up the whole window:
        // 2 x 297.5 + 405 = 1000.
        EXPECT_NEAR(box.viewport.x * 2 + box.viewport.width, static_cast<float>(w), 1e-3f);
        EXPECT_NEAR(box.viewport.y * 2 + box.viewport.height, static_cast<float>(h), 1e-3f);
    }
    // A minimised window has no size; the mapping stays finite.
    Letterbox empty = ComputeLetterbox(0, 0, 720, 1280);
    // Dividing by a scale of zero would give infinity or NaN here, and those would spread into
    // every position computed from the point.
    Vec2 p = WindowToDesign(empty, {10, 10}, 1280);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Fixture for the tests that need a world and a renderer. Members are built in the order declared,
// so the settings are at their defaults before the engine starts, and the engine goes before they
// do.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPresentationComponents(engine.Registry()); }
    TestSupport::FreshStatics statics;  // the screen settings at their defaults
    TestSupport::HeadlessEngine engine;
    TestSupport::TempDir temp;
};

TEST_F(RenderTest, CameraMapsScreenToWorld) {
    GameObject& eye = CreateGameObject("Camera");
    eye.SetTag("MainCamera");
    eye.GetTransform().SetPosition({100, 2000, 0});
    Camera& camera = eye.AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), &camera);
    // The camera's position is the middle of the screen, so (360, 640) gives it back unchanged,
    // and the lower-left corner lies half a screen away, at (-260, 1360).
    Vec3 centre = camera.ScreenToWorldPoint({360, 640, 0});
    EXPECT_FLOAT_EQ(centre.x, 100);
    EXPECT_FLOAT_EQ(centre.y, 2000);
    Vec3 corner = camera.ScreenToWorldPoint({0, 0, 0});
    EXPECT_FLOAT_EQ(corner.x, 100 - 360);
    EXPECT_FLOAT_EQ(corner.y, 2000 - 640);
    Vec3 back = camera.WorldToScreenPoint(corner);
    EXPECT_FLOAT_EQ(back.x, 0);
    EXPECT_FLOAT_EQ(back.y, 0);
    Rect shown = camera.WorldRect();
    EXPECT_FLOAT_EQ(shown.width, 720);
    EXPECT_FLOAT_EQ(shown.height, 1280);
    // A camera on an inactive object does not count as the main one, so code that calls
    // Camera::Main must be ready for null.
    eye.SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(RenderTest, HeadlessScreenshotHasTheDesignSizeAndShowsWorldAndUI) {
    GameObject& eye = CreateGameObject("Camera");
    eye.AddComponent<Camera>().backgroundColor = {0, 0, 0, 1};
    eye.GetTransform().SetPosition({0, 0, 0});
    GameObject& block = CreateGameObject("Block");
    // No sprite is assigned: the renderer then fills its size with the plain colour. Block and
    // camera share the world origin, so the block is centred on pixel (360, 640).
    auto& sprite = block.AddComponent<SpriteRenderer>();
    sprite.size = {100, 100};
    sprite.color = {1, 0, 0, 1};
    GameObject& ui = CreateGameObject("UI");
    ui.AddComponent<Canvas>();
    GameObject& corner = CreateGameObject("Corner", &ui.GetTransform());
    // 50 points below the top edge and 50 from the left, so pixel (50, 50) is the middle of the
    // image.
    corner.GetTransform().SetPosition({50, 1230, 0});
    auto& image = corner.AddComponent<Image>();
    image.size = {100, 100};
    image.color = {0, 0, 1, 1};

    std::string path = temp.File("shot.png");
    // Frames count from 0, so frame 2 is the last of the three steps; with fewer steps there would
    // be no file to load.
    engine.Runtime().SetFrontEnd(CreateOffscreenFrontEnd(path, 2));
    engine.Step(3);
    SDL_Surface* shot = IMG_Load(path.c_str());
    ASSERT_NE(shot, nullptr) << IMG_GetError();
    EXPECT_EQ(shot->w, 720);
    EXPECT_EQ(shot->h, 1280);
    SDL_Color centre = PixelAt(shot, 360, 640);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.b, 0);
    SDL_Color topLeft = PixelAt(shot, 50, 50);
    EXPECT_EQ(topLeft.b, 255);
    EXPECT_EQ(topLeft.r, 0);
    // Row 1000 is well below the block, which spans rows 590 to 690, so only the black background
    // shows here.
    SDL_Color empty = PixelAt(shot, 360, 1000);
    EXPECT_EQ(empty.r + empty.g + empty.b, 0);
    SDL_FreeSurface(shot);
}

TEST_F(RenderTest, WithoutScreenshotTheHeadlessRunDrawsNothing) {
    GameObject& block = CreateGameObject("Block");
    block.AddComponent<SpriteRenderer>();
    // The test assumes no starting value: the counts of the last drawn frame just have to stay as
    // they were over three steps.
    Render::FrameStats before = Render::LastFrameStats();
    engine.Step(3);
    Render::FrameStats after = Render::LastFrameStats();
    EXPECT_EQ(before.graphics, after.graphics);
    EXPECT_EQ(before.batches, after.batches);
}

// Consecutive graphics with one texture share a draw call; a texture change starts a new one.
TEST_F(RenderTest, ATextureChangeIsWhatBreaksABatch) {
    // Four bytes a pixel, all equal: the first picture is opaque white and the second a
    // half-transparent grey. The colours do not matter here, only that the two are separate
    // textures.
    std::vector<std::uint8_t> red(16 * 16 * 4, 255), green(16 * 16 * 4, 128);
    SpriteRef a = Sprite::FromPixels("a", 16, 16, red.data());
    SpriteRef b = Sprite::FromPixels("b", 16, 16, green.data());
    struct Case {
        const char* label;
        std::vector<int> textures;  // 0: a, 1: b
        int batches;
    };
    const Case cases[] = {
        {"one texture", std::vector<int>(200, 0), 1},
        {"two runs",
         [] {
             std::vector<int> v(100, 0);
             v.resize(200, 1);
             return v;
         }(),
         2},
        {"alternating",
         [] {
             std::vector<int> v;
             // Each entry differs from the one before, so none of the 50 can join the previous
             // batch.
             for (int i = 0; i < 50; ++i) {
                 v.push_back(i % 2);
             }
             return v;
         }(),
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the sprites of the earlier cases would still be drawn and add to the
        // counts.
        engine.Scene().Reset();
        for (std::size_t i = 0; i < c.textures.size(); ++i) {
            GameObject& object = CreateGameObject("s" + std::to_string(i));
            // A grid of 20 columns, 30 points apart: sprite 25 is in column 5, row 1, at (170,
            // 50).
            object.GetTransform().SetPosition(
                {static_cast<float>(i % 20) * 30 + 20, static_cast<float>(i / 20) * 30 + 20, 0});
            // The expected batches rest on sprites of equal sorting order being drawn in the order
            // they were created.
            object.AddComponent<SpriteRenderer>().sprite = c.textures[i] ? b : a;
        }
        ASSERT_TRUE(Render::SaveScreenshot(temp.File("batch.png")));
        Render::FrameStats stats = Render::LastFrameStats();
        EXPECT_EQ(stats.graphics, static_cast<int>(c.textures.size()));
        EXPECT_EQ(stats.batches, c.batches);
        // A sprite is a rectangle of two triangles, so 200 sprites make 400 whatever the batching.
        EXPECT_EQ(stats.triangles, static_cast<int>(c.textures.size()) * 2);
    }
}

TEST_F(RenderTest, SortingOrderDecidesWhatIsOnTop) {
    GameObject& eye = CreateGameObject("Camera");
    eye.AddComponent<Camera>();
    eye.GetTransform().SetPosition({0, 0, 0});
    // The object with the higher order is created first, so drawing in creation order alone would
    // leave the red one on top and fail the test. Both stay at the default place and size and
    // cover each other.
    GameObject& top = CreateGameObject("Top");
    auto& first = top.AddComponent<SpriteRenderer>();
    first.color = {0, 1, 0, 1};
    first.sortingOrder = 5;
    GameObject& under = CreateGameObject("Under");
    auto& second = under.AddComponent<SpriteRenderer>();
    second.color = {1, 0, 0, 1};
    second.sortingOrder = 1;
    std::string path = temp.File("order.png");
    ASSERT_TRUE(Render::SaveScreenshot(path));
    SDL_Surface* shot = IMG_Load(path.c_str());
    ASSERT_NE(shot, nullptr);
    SDL_Color c = PixelAt(shot, 360, 640);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.r, 0);
    SDL_FreeSurface(shot);
}

// The bytes of a PNG file of a w x h picture in one colour, written by SDL_image.
std::vector<std::uint8_t> PngOf(const std::string& path, int w, int h, SDL_Color c) {
    // RGBA32 names the byte order in memory, so the channels come out the same on little and big
    // endian machines.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    std::vector<std::uint8_t> bytes;
    // If the file cannot be opened the result is empty, which the caller's size check catches.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {  // NOLINT(cppcoreguidelines-owning-memory)
        // The int matters: EOF must stay distinct from a 0xff byte, which is common in image data.
        for (int ch; (ch = std::fgetc(f)) != EOF;) {
            bytes.push_back(static_cast<std::uint8_t>(ch));
        }
        std::fclose(f);  // NOLINT(cppcoreguidelines-owning-memory)
    }
    return bytes;
}

// Counts log entries, not occurrences: an entry that holds the text twice still adds one.
int CountContaining(const TestSupport::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& entry : log.Entries()) {
        n += entry.text.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// A PNG image takes its size from its header and is decoded when it is first drawn: a
// run that draws nothing decodes nothing, and pixels that cannot be decoded are told
// once, when they are first drawn, and then draw as no image.
TEST_F(RenderTest, AnEncodedImageIsDecodedWhenFirstDrawn) {
    struct Case {
        const char* name;
        bool damaged;  // the header stays, the picture data after it does not
        // How many screenshots are taken, each one drawing the sprite once; 0 leaves the image
        // never drawn.
        int draws;
        int decodeErrors;
    } cases[] = {{"drawn", false, 2, 0},
                 {"never drawn", false, 0, 0},
                 {"damaged, never drawn", true, 0, 0},
                 {"damaged, drawn twice", true, 2, 1}};
    GameObject& eye = CreateGameObject("Camera");
    eye.AddComponent<Camera>().backgroundColor = {0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps one case's messages out of the next one's count.
        TestSupport::LogCapture log;
        std::vector<std::uint8_t> bytes = PngOf(temp.File("red.png"), 40, 30, {255, 0, 0, 255});
        // Guards the fill below, which leaves 40 bytes at the front and 12 at the back and needs a
        // valid range between them.
        ASSERT_GT(bytes.size(), 60u);
        if (c.damaged) {
            // A PNG's signature and header chunk take the first 33 bytes and its closing chunk the
            // last 12. Both survive, so the size still reads as 40 x 30 while the pixels cannot be
            // decoded.
            std::fill(bytes.begin() + 40, bytes.end() - 12, std::uint8_t{0x5a});
        }
        SpriteRef sprite = Sprite::FromEncoded("Art/test/red", bytes.data(), bytes.size());
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->Size(), (Vec2{40, 30}));
        GameObject& block = CreateGameObject("Block");
        auto& renderer = block.AddComponent<SpriteRenderer>();
        renderer.sprite = sprite;
        renderer.size = {200, 200};
        engine.Step(2);  // headless: draws nothing
        bool red = false;
        for (int i = 0; i < c.draws; ++i) {
            std::string shotPath = temp.File("shot.png");
            ASSERT_TRUE(Render::SaveScreenshot(shotPath));
            SDL_Surface* shot = IMG_Load(shotPath.c_str());
            ASSERT_NE(shot, nullptr) << IMG_GetError();
            SDL_Color centre = PixelAt(shot, 360, 640);
            // The block is 200 points wide and shares the camera's default position, so it covers
            // the centre pixel; an undecodable image must leave the black background there.
            red = centre.r == 255 && centre.g == 0 && centre.b == 0;
            SDL_FreeSurface(shot);
        }
        EXPECT_EQ(CountContaining(log, "Cannot decode the image 'Art/test/red'"), c.decodeErrors);
        EXPECT_EQ(red, c.draws > 0 && !c.damaged);
        // The block is removed and a frame passes before the next case, so a good red block cannot
        // show in a damaged case's picture.
        Destroy(&block);
        engine.Step();
    }
    // Bytes that are not an image at all are told at once.
    TestSupport::LogCapture log;
    const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_EQ(Sprite::FromEncoded("Art/test/junk", junk, sizeof junk), nullptr);
    EXPECT_EQ(CountContaining(log, "Cannot decode the image 'Art/test/junk'"), 1);
}

TEST_F(RenderTest, MissingImagesAndFontsAreReportedNotFatal) {
    TestSupport::LogCapture log;
    // A failed load gives null and an error in the log, so the caller has to check the result.
    EXPECT_EQ(Sprite::Load("Art/no/such/image"), nullptr);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().category, LogCategory::Error);
    GameObject& label = CreateGameObject("Label");
    label.AddComponent<Canvas>();
    auto& text = label.AddComponent<Text>();
    text.font = "Fonts/none-such";
    text.text = "still drawn with the body font";
    // A width above zero shows that the text is measured with a fallback font when its own is
    // missing.
    EXPECT_GT(text.PreferredSize().x, 0);
    EXPECT_TRUE(Render::SaveScreenshot(temp.File("font.png")));
}
