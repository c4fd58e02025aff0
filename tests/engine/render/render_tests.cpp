#include <cstring>
// The letterbox mapping, the camera, the offscreen screenshot and sprite batching.
#include <cstring>

#include <gtest/gtest.h>
#include <cstring>

#include <SDL.h>
#include <SDL_image.h>
#include <cstring>

#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/ui.h>
#include <engine/window.h>
#include <cstring>

#include <cstring>
#include "test_support.h"

#include <cstring>
using namespace Engine;
#include <cstring>

#include <cstring>
namespace {
#include <cstring>

#include <cstring>
struct LetterboxCase {
#include <cstring>
    const char* label;
#include <cstring>
    int windowW, windowH;
#include <cstring>
    float pixelRatio;
#include <cstring>
    Vec2 windowPoint;
#include <cstring>
    Vec2 designPoint;
#include <cstring>
};
#include <cstring>

#include <cstring>
// Window points (top-left origin) against design points (lower-left origin) on a
#include <cstring>
// 720 x 1280 design screen.
#include <cstring>
const LetterboxCase kCases[] = {
#include <cstring>
    {"exact fit, centre", 405, 720, 1, {202.5f, 360}, {360, 640}},
#include <cstring>
    {"exact fit, top-left", 405, 720, 1, {0, 0}, {0, 1280}},
#include <cstring>
    {"exact fit, bottom-right", 405, 720, 1, {405, 720}, {720, 0}},
#include <cstring>
    {"design size", 720, 1280, 1, {72, 1152}, {72, 128}},
#include <cstring>
    {"wide window: bars left and right", 1000, 720, 1, {500, 360}, {360, 640}},
#include <cstring>
    {"wide window: left edge of the screen", 1000, 720, 1, {297.5f, 0}, {0, 1280}},
#include <cstring>
    {"wide window: a point on the left bar", 1000, 720, 1, {100, 360}, {-351.1111f, 640}},
#include <cstring>
    {"tall window: bars above and below", 405, 1000, 1, {202.5f, 140}, {360, 1280}},
#include <cstring>
    {"tall window: lower edge", 405, 1000, 1, {0, 860}, {0, 0}},
#include <cstring>
    {"high density: events stay in points", 405, 720, 2, {101.25f, 180}, {180, 960}},
#include <cstring>
    {"high density, wide", 1000, 720, 2, {702.5f, 720}, {720, 0}},
#include <cstring>
    {"landscape", 1280, 720, 1, {640, 360}, {360, 640}},
#include <cstring>
};
#include <cstring>

#include <cstring>
}  // namespace
#include <cstring>

#include <cstring>
TEST(Letterbox, WindowPointsMapToDesignPoints) {
#include <cstring>
    for (const LetterboxCase& c : kCases) {
#include <cstring>
        SCOPED_TRACE(c.label);
#include <cstring>
        Letterbox box = ComputeLetterbox(c.windowW, c.windowH, 720, 1280, c.pixelRatio);
#include <cstring>
        Vec2 design = WindowToDesign(box, c.windowPoint, 1280);
#include <cstring>
        EXPECT_NEAR(design.x, c.designPoint.x, 0.01f);
#include <cstring>
        EXPECT_NEAR(design.y, c.designPoint.y, 0.01f);
#include <cstring>
        Vec2 back = DesignToWindow(box, c.designPoint, 1280);
#include <cstring>
        EXPECT_NEAR(back.x, c.windowPoint.x, 0.01f);
#include <cstring>
        EXPECT_NEAR(back.y, c.windowPoint.y, 0.01f);
#include <cstring>
    }
#include <cstring>
}
#include <cstring>

#include <cstring>
TEST(Letterbox, ViewportKeepsTheDesignShapeAndIsCentred) {
#include <cstring>
    for (auto [w, h] : {std::pair{405, 720}, {1000, 720}, {405, 1000}, {1, 1}, {3000, 100}}) {
#include <cstring>
        Letterbox box = ComputeLetterbox(w, h, 720, 1280);
#include <cstring>
        EXPECT_NEAR(box.viewport.width / box.viewport.height, 720.0f / 1280.0f, 1e-4f);
#include <cstring>
        EXPECT_LE(box.viewport.width, static_cast<float>(w) + 1e-3f);
#include <cstring>
        EXPECT_LE(box.viewport.height, static_cast<float>(h) + 1e-3f);
#include <cstring>
        EXPECT_NEAR(box.viewport.x * 2 + box.viewport.width, static_cast<float>(w), 1e-3f);
#include <cstring>
        EXPECT_NEAR(box.viewport.y * 2 + box.viewport.height, static_cast<float>(h), 1e-3f);
#include <cstring>
    }
#include <cstring>
    // A minimised window has no size; the mapping stays finite.
#include <cstring>
    Letterbox empty = ComputeLetterbox(0, 0, 720, 1280);
#include <cstring>
    Vec2 p = WindowToDesign(empty, {10, 10}, 1280);
#include <cstring>
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
#include <cstring>
}
#include <cstring>

#include <cstring>
class RenderTest : public ::testing::Test {
#include <cstring>
protected:
#include <cstring>
    void SetUp() override {
#include <cstring>
        Display::ResetToDefaults();
#include <cstring>
        RegisterPresentationComponents();
#include <cstring>
    }
#include <cstring>
    TestSupport::HeadlessEngine engine;
#include <cstring>
    TestSupport::TempDir temp;
#include <cstring>
};
#include <cstring>

#include <cstring>
TEST_F(RenderTest, CameraMapsScreenToWorld) {
#include <cstring>
    GameObject& eye = CreateGameObject("Camera");
#include <cstring>
    eye.SetTag("MainCamera");
#include <cstring>
    eye.GetTransform().SetPosition({100, 2000, 0});
#include <cstring>
    Camera& camera = eye.AddComponent<Camera>();
#include <cstring>
    EXPECT_EQ(Camera::Main(), &camera);
#include <cstring>
    Vec3 centre = camera.ScreenToWorldPoint({360, 640, 0});
#include <cstring>
    EXPECT_FLOAT_EQ(centre.x, 100);
#include <cstring>
    EXPECT_FLOAT_EQ(centre.y, 2000);
#include <cstring>
    Vec3 corner = camera.ScreenToWorldPoint({0, 0, 0});
#include <cstring>
    EXPECT_FLOAT_EQ(corner.x, 100 - 360);
#include <cstring>
    EXPECT_FLOAT_EQ(corner.y, 2000 - 640);
#include <cstring>
    Vec3 back = camera.WorldToScreenPoint(corner);
#include <cstring>
    EXPECT_FLOAT_EQ(back.x, 0);
#include <cstring>
    EXPECT_FLOAT_EQ(back.y, 0);
#include <cstring>
    Rect shown = camera.WorldRect();
#include <cstring>
    EXPECT_FLOAT_EQ(shown.width, 720);
#include <cstring>
    EXPECT_FLOAT_EQ(shown.height, 1280);
#include <cstring>
    eye.SetActive(false);
#include <cstring>
    EXPECT_EQ(Camera::Main(), nullptr);
#include <cstring>
}
#include <cstring>

#include <cstring>
namespace {
#include <cstring>
SDL_Color PixelAt(SDL_Surface* s, int x, int y) {
#include <cstring>
    SDL_Color c{};
#include <cstring>
    Uint32 value = 0;
#include <cstring>
    std::memcpy(&value, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
#include <cstring>
                s->format->BytesPerPixel);
#include <cstring>
    SDL_GetRGBA(value, s->format, &c.r, &c.g, &c.b, &c.a);
#include <cstring>
    return c;
#include <cstring>
}
#include <cstring>
}  // namespace
#include <cstring>

#include <cstring>
TEST_F(RenderTest, HeadlessScreenshotHasTheDesignSizeAndShowsWorldAndUI) {
#include <cstring>
    GameObject& eye = CreateGameObject("Camera");
#include <cstring>
    eye.AddComponent<Camera>().backgroundColor = {0, 0, 0, 1};
#include <cstring>
    eye.GetTransform().SetPosition({0, 0, 0});
#include <cstring>
    GameObject& block = CreateGameObject("Block");
#include <cstring>
    auto& sprite = block.AddComponent<SpriteRenderer>();
#include <cstring>
    sprite.size = {100, 100};
#include <cstring>
    sprite.color = {1, 0, 0, 1};
#include <cstring>
    GameObject& ui = CreateGameObject("UI");
#include <cstring>
    ui.AddComponent<Canvas>();
#include <cstring>
    GameObject& corner = CreateGameObject("Corner", &ui.GetTransform());
#include <cstring>
    corner.GetTransform().SetPosition({50, 1230, 0});
#include <cstring>
    auto& image = corner.AddComponent<Image>();
#include <cstring>
    image.size = {100, 100};
#include <cstring>
    image.color = {0, 0, 1, 1};
#include <cstring>

#include <cstring>
    std::string path = temp.File("shot.png");
#include <cstring>
    engine.Runtime().SetFrontEnd(CreateOffscreenFrontEnd(path, 2));
#include <cstring>
    engine.Step(3);
#include <cstring>
    SDL_Surface* shot = IMG_Load(path.c_str());
#include <cstring>
    ASSERT_NE(shot, nullptr) << IMG_GetError();
#include <cstring>
    EXPECT_EQ(shot->w, 720);
#include <cstring>
    EXPECT_EQ(shot->h, 1280);
#include <cstring>
    SDL_Color centre = PixelAt(shot, 360, 640);
#include <cstring>
    EXPECT_EQ(centre.r, 255);
#include <cstring>
    EXPECT_EQ(centre.b, 0);
#include <cstring>
    SDL_Color topLeft = PixelAt(shot, 50, 50);
#include <cstring>
    EXPECT_EQ(topLeft.b, 255);
#include <cstring>
    EXPECT_EQ(topLeft.r, 0);
#include <cstring>
    SDL_Color empty = PixelAt(shot, 360, 1000);
#include <cstring>
    EXPECT_EQ(empty.r + empty.g + empty.b, 0);
#include <cstring>
    SDL_FreeSurface(shot);
#include <cstring>
}
#include <cstring>

#include <cstring>
TEST_F(RenderTest, WithoutScreenshotTheHeadlessRunDrawsNothing) {
#include <cstring>
    GameObject& block = CreateGameObject("Block");
#include <cstring>
    block.AddComponent<SpriteRenderer>();
#include <cstring>
    Render::FrameStats before = Render::LastFrameStats();
#include <cstring>
    engine.Step(3);
#include <cstring>
    Render::FrameStats after = Render::LastFrameStats();
#include <cstring>
    EXPECT_EQ(before.graphics, after.graphics);
#include <cstring>
    EXPECT_EQ(before.batches, after.batches);
#include <cstring>
}
#include <cstring>

#include <cstring>
// Consecutive graphics with one texture share a draw call; a texture change starts a new one.
#include <cstring>
TEST_F(RenderTest, ATextureChangeIsWhatBreaksABatch) {
#include <cstring>
    std::vector<std::uint8_t> red(16 * 16 * 4, 255), green(16 * 16 * 4, 128);
#include <cstring>
    SpriteRef a = Sprite::FromPixels("a", 16, 16, red.data());
#include <cstring>
    SpriteRef b = Sprite::FromPixels("b", 16, 16, green.data());
#include <cstring>
    struct Case {
#include <cstring>
        const char* label;
#include <cstring>
        std::vector<int> textures;  // 0: a, 1: b
#include <cstring>
        int batches;
#include <cstring>
    };
#include <cstring>
    const Case cases[] = {
#include <cstring>
        {"one texture", std::vector<int>(200, 0), 1},
#include <cstring>
        {"two runs",
         [] {
             std::vector<int> v(100, 0);
             v.resize(200, 1);
             return v;
         }(),
         2},
#include <cstring>
        {"alternating",
         [] {
             std::vector<int> v;
             for (int i = 0; i < 50; ++i) {
                 v.push_back(i % 2);
             }
             return v;
         }(),
         50},
#include <cstring>
    };
#include <cstring>
    for (const Case& c : cases) {
#include <cstring>
        SCOPED_TRACE(c.label);
#include <cstring>
        Scene::Get().Reset();
#include <cstring>
        for (std::size_t i = 0; i < c.textures.size(); ++i) {
#include <cstring>
            GameObject& object = CreateGameObject("s" + std::to_string(i));
#include <cstring>
            object.GetTransform().SetPosition(
                {static_cast<float>(i % 20) * 30 + 20, static_cast<float>(i / 20) * 30 + 20, 0});
#include <cstring>
            object.AddComponent<SpriteRenderer>().sprite = c.textures[i] ? b : a;
#include <cstring>
        }
#include <cstring>
        ASSERT_TRUE(Render::SaveScreenshot(temp.File("batch.png")));
#include <cstring>
        Render::FrameStats stats = Render::LastFrameStats();
#include <cstring>
        EXPECT_EQ(stats.graphics, static_cast<int>(c.textures.size()));
#include <cstring>
        EXPECT_EQ(stats.batches, c.batches);
#include <cstring>
        EXPECT_EQ(stats.triangles, static_cast<int>(c.textures.size()) * 2);
#include <cstring>
    }
#include <cstring>
}
#include <cstring>

#include <cstring>
TEST_F(RenderTest, SortingOrderDecidesWhatIsOnTop) {
#include <cstring>
    GameObject& eye = CreateGameObject("Camera");
#include <cstring>
    eye.AddComponent<Camera>();
#include <cstring>
    eye.GetTransform().SetPosition({0, 0, 0});
#include <cstring>
    GameObject& top = CreateGameObject("Top");
#include <cstring>
    auto& first = top.AddComponent<SpriteRenderer>();
#include <cstring>
    first.color = {0, 1, 0, 1};
#include <cstring>
    first.sortingOrder = 5;
#include <cstring>
    GameObject& under = CreateGameObject("Under");
#include <cstring>
    auto& second = under.AddComponent<SpriteRenderer>();
#include <cstring>
    second.color = {1, 0, 0, 1};
#include <cstring>
    second.sortingOrder = 1;
#include <cstring>
    std::string path = temp.File("order.png");
#include <cstring>
    ASSERT_TRUE(Render::SaveScreenshot(path));
#include <cstring>
    SDL_Surface* shot = IMG_Load(path.c_str());
#include <cstring>
    ASSERT_NE(shot, nullptr);
#include <cstring>
    SDL_Color c = PixelAt(shot, 360, 640);
#include <cstring>
    EXPECT_EQ(c.g, 255);
#include <cstring>
    EXPECT_EQ(c.r, 0);
#include <cstring>
    SDL_FreeSurface(shot);
#include <cstring>
}
#include <cstring>

#include <cstring>
TEST_F(RenderTest, MissingImagesAndFontsAreReportedNotFatal) {
#include <cstring>
    TestSupport::LogCapture log;
#include <cstring>
    EXPECT_EQ(Sprite::Load("Art/no/such/image"), nullptr);
#include <cstring>
    ASSERT_FALSE(log.Entries().empty());
#include <cstring>
    EXPECT_EQ(log.Entries().back().category, LogCategory::Error);
#include <cstring>
    GameObject& label = CreateGameObject("Label");
#include <cstring>
    label.AddComponent<Canvas>();
#include <cstring>
    auto& text = label.AddComponent<Text>();
#include <cstring>
    text.font = "Fonts/none-such";
#include <cstring>
    text.text = "still drawn with the body font";
#include <cstring>
    EXPECT_GT(text.PreferredSize().x, 0);
#include <cstring>
    EXPECT_TRUE(Render::SaveScreenshot(temp.File("font.png")));
#include <cstring>
}
