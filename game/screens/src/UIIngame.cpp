/*
 * Shows a running level's progress, score, gold and plane values, and reacts to bonuses, coins and
 * power-ups. OnCreated finds the elements, builds the tips and hints, and hooks the screen to
 * SceneMain's callbacks; RefData sets everything without animation when the screen opens. After
 * that UpdateUIDate polls PlayerInfo and the level, comparing with curScore and curGold, while
 * UpdateUI runs the hints and the pause keys. Positions from the world pass through OnScreen
 * before a tip or a flying coin is placed.
 */
#include "game/screens/UIIngame.h"

#include <algorithm>
#include <cmath>

#include <engine/input.h>
#include <engine/render.h>
#include <engine/resources.h>
#include <engine/scene.h>

#include "game/data/PlayerInfo.h"
#include "game/flow/GamePause.h"
#include "game/flow/SceneMain.h"
#include "game/ui/UIManager.h"

#include "ScreenFind.h"

using namespace ScreenFind;

namespace {
// Rebinding first makes the animation start over even if it is still running. RefData passes false
// to reset the players without showing any movement.
void Replay(const Engine::Ref<Engine::AnimationPlayer>& player, bool play) {
    if (Engine::AnimationPlayer* p = player.Get()) {
        p->Rebind();
        if (play) {
            p->Play("show");
        }
    }
}
}  // namespace

namespace {
constexpr float kDesignWidth = 720;
constexpr float kTipEdgeMargin = 12;
}  // namespace

// The copy stays active all the time and is hidden by an alpha of 0 instead. Both colours are the
// text's own and differ only in alpha, so the fade keeps the tint. Without a text component the
// tip stays empty and Play returns early.
UIIngame::PowerTips::Tip::Tip(Engine::GameObject& copy) : obj(&copy) {
    Engine::Text* text = copy.GetComponent<Engine::Text>();
    if (!text) {
        text = copy.GetComponentInChildren<Engine::Text>(true);
    }
    poweruptip = Engine::Ref<Engine::Text>(text);
    Engine::Color c = text ? text->GetColor() : Engine::Color::White();
    endColor = c;
    endColor.a = 1;
    startColor = c;
    startColor.a = 0;
    if (text) {
        text->SetColor(startColor);
    }
    copy.SetActive(true);
}

void UIIngame::PowerTips::Tip::Play(Engine::Vec3 start, Engine::Vec3 offset, const std::string& text) {
    // A tip that is still running starts over from the new point; nothing is queued.
    moveAni.Kill(false);
    colorAni.Kill(false);
    Engine::GameObject* object = obj.Get();
    Engine::Text* label = poweruptip.Get();
    if (!object || !label) {
        return;
    }
    // The text must be set before the width is measured, or the clamp below would use the previous
    // tip's size.
    label->SetText(text);
    // The whole text stays on the design screen, however near an edge the plane flies.
    const float half = label->PreferredSize().x / 2 + kTipEdgeMargin;
    // A text 176 wide gives half = 88 + 12 = 100, so x is kept within 100..620. One 700 wide gives
    // 362, whose double exceeds 720, so it is centred at 360; std::clamp must not be called there,
    // as its lower bound would lie above the upper.
    start.x = half * 2 < kDesignWidth ? std::clamp(start.x, half, kDesignWidth - half) : kDesignWidth / 2;
    object->GetTransform().SetPosition(start);
    label->SetColor(startColor);
    moveAni = Engine::Tweens::Move(object->GetTransform(), start + offset, 0.7f);
    moveAni.SetEase(Engine::Ease::Linear);
    // Fading in, holding and fading out take 0.1 + 0.5 + 0.1 = 0.7 seconds, the same as the move,
    // so the tip vanishes just as it stops.
    Engine::TweenSequence fade;
    fade.Append(Engine::Tweens::ColorTo(*label, endColor, 0.1f).SetEase(Engine::Ease::Linear))
        .AppendInterval(0.5f)
        .Append(Engine::Tweens::ColorTo(*label, startColor, 0.1f).SetEase(Engine::Ease::Linear));
    colorAni = fade.Play();
}

// The copies come from the template and not from tempObject, which only supplies the world and the
// parent they are placed under. With an empty or unloadable template no tips are made.
UIIngame::PowerTips::PowerTips(Engine::GameObject& tempObject, const Engine::TemplateRef& source, std::int32_t tipCount)
    : count(tipCount), temp(&tempObject) {
    auto tipSource = source.IsEmpty() ? nullptr : Engine::Resources::LoadTemplate(tempObject.GetWorld(), source.path);
    Engine::Transform* parent = tempObject.GetTransform().GetParent();
    for (std::int32_t i = 0; i < count && tipSource; ++i) {
        Engine::GameObject& copy = tipSource->Instantiate(parent);
        tips.emplace_back(copy);
    }
    // Set to the number really made, since Play wraps its index by it.
    count = static_cast<std::int32_t>(tips.size());
}

// Takes the tips in turn: with two of them the calls use 0, 1, 0. A third bonus within 0.7 seconds
// therefore restarts the oldest tip. The empty check also keeps the modulo from dividing by zero.
void UIIngame::PowerTips::Play(Engine::Vec3 start, Engine::Vec3 offset, const std::string& text) {
    if (tips.empty()) {
        return;
    }
    tips[static_cast<std::size_t>(index)].Play(start, offset, text);
    index = (index + 1) % count;
}

void UIIngame::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    nowLevel = Get<Engine::Text>(root, "levelschedule/thislevelnum");
    nextLevel = Get<Engine::Text>(root, "levelschedule/nextlevelnum");
    nextLevelSilder = Get<Engine::Image>(root, "levelschedule/levelschedule");
    score = Get<Engine::Text>(root, "score");
    scoreAni = Get<Engine::AnimationPlayer>(root, "score");
    ability = Get<Engine::AnimationPlayer>(root, "ability");
    powernum = Get<Engine::Text>(root, "ability/power/powernum");
    speednum = Get<Engine::Text>(root, "ability/speed/speednum");

    Engine::GameObject& tipRoot = GetGameObject().GetScene().CreateGameObject("powerTipRoot", &root.GetTransform());
    tipRoot.GetTransform().SetLocalPosition({0, 0, 0});
    powerTipRoot = Engine::Ref<Engine::GameObject>(&tipRoot);
    if (Engine::Transform* t = root.GetTransform().Find("poweruptip")) {
        Engine::GameObject& temp = t->GetGameObject();
        // The placed tip is hidden and moved under the new root before the pool is built, because
        // the pool puts its copies beside it.
        temp.SetActive(false);
        temp.GetTransform().SetParent(&tipRoot.GetTransform(), false);
        powerTips = std::make_unique<PowerTips>(temp, tipTemplate, 2);
    }
    BuildHints();
    gold = Get<Engine::AnimationPlayer>(root, "gold");
    goldText = Get<Engine::Text>(root, "gold/goldnum");
    goldIcon = FindObject(root, "gold/icon");

    // The controller and the carriers reach the tips by name, only while the screen shows.
    if (SceneMain* main = SceneMain::Main()) {
        // The callbacks hold no pointer to this instance but look the screen up on each call, so
        // they can outlive it; when none is found the event is dropped.
        main->onShowPowerAdd = [](int value) {
            if (UIIngame* screen = UIManager::Get<UIIngame>("UIIngame")) {
                screen->ShowPowerAdd(value);
            }
        };
        main->onCoinCollected = [](Engine::Vec3 world) {
            if (UIIngame* screen = UIManager::Get<UIIngame>("UIIngame")) {
                screen->FlyCoin(world);
            }
        };
        main->onPowerUpTaken = [](int kind) {
            if (UIIngame* screen = UIManager::Get<UIIngame>("UIIngame")) {
                screen->ShowLegend(kind);
            }
        };
        main->onShowSpeedAdd = [](int value) {
            if (UIIngame* screen = UIManager::Get<UIIngame>("UIIngame")) {
                screen->ShowSpeedAdd(value);
            }
        };
    }
}

void UIIngame::OnActivated() {
    UIBase::OnActivated();
    // The bar may still be up from the screen before, as UIContinue shows it, and this screen has
    // its own gold count.
    UIManager::Hide("UIInfo");
    RefData();
}

// Takes the present values into curScore and curGold as well as the texts, so the next
// UpdateUIDate sees no change and plays no animation for points or gold the player already had.
// The progress starts at 0 and is filled in by UpdateUIDate.
void UIIngame::RefData() {
    SetText(nowLevel, std::to_string(PlayerInfo::curLevel));
    SetText(nextLevel, std::to_string(PlayerInfo::curLevel + 1));
    SetFill(nextLevelSilder, 0);
    curScore = PlayerInfo::curSor;
    SetText(score, KM(static_cast<float>(curScore), "f1"));
    curGold = PlayerInfo::gold;
    SetText(goldText, GoldText(curGold));
    if (PlayerObject* player = SceneMain::player()) {
        SetText(powernum, std::to_string(player->FinalPower()));
        SetText(speednum, std::to_string(player->FinalSpeed()));
    }
    Replay(ability, false);
    Replay(scoreAni, false);
    Replay(gold, false);
}

void UIIngame::UpdateUIDate() {
    // Without a level the score and the gold are left as they are too, not only the progress.
    LevelRoot* level = SceneMain::curLevel();
    if (!level) {
        return;
    }
    if (LevelGroup* group = level->lifeLevel.Get()) {
        SetFill(nextLevelSilder, group->levelProgress());
    }
    UpdateScore();
    UpdateGold();
}

void UIIngame::UpdateScore() {
    if (PlayerInfo::curSor == curScore) {
        return;
    }
    curScore = PlayerInfo::curSor;
    SetText(score, KM(static_cast<float>(curScore), "f1"));
    if (Engine::AnimationPlayer* p = scoreAni.Get()) {
        p->Play("show");
    }
}

// Any difference counts, a drop as well as a rise, and the animation starts over each time.
void UIIngame::UpdateGold() {
    if (PlayerInfo::gold == curGold) {
        return;
    }
    curGold = PlayerInfo::gold;
    SetText(goldText, GoldText(curGold));
    Replay(gold, true);
}

// Uses the position of the plane's mesh, and the player's start position while there is no player
// or no control on it.
Engine::Vec3 UIIngame::PlaneOnScreen() const {
    Engine::Vec3 world = SceneMain::PlayerStartPostion();
    if (PlayerObject* player = SceneMain::player()) {
        if (PlayerControl* ctl = player->playerctl.Get()) {
            world = ctl->MeshTransform().GetPosition();
        }
    }
    return OnScreen(world);
}

// The depth is dropped, since tips and coins lie flat on the screen. Without a camera the world
// point (-100, 50) lands at (260, 690).
Engine::Vec3 UIIngame::OnScreen(Engine::Vec3 world) {
    if (Engine::Camera* camera = Engine::Camera::Main()) {
        Engine::Vec3 p = camera->WorldToScreenPoint(world);
        return {p.x, p.y, 0};
    }
    // Without a camera the world is laid out like the design screen around its centre.
    return {world.x + 360, world.y + 640, 0};
}

// Only the picture of the coin is handled here; the amount is changed by UpdateGold when
// PlayerInfo differs. The target is read once at the start, so the coin does not follow the icon
// if it moves.
void UIIngame::FlyCoin(Engine::Vec3 world) {
    Engine::GameObject* icon = goldIcon.Get();
    if (!icon) {
        return;
    }
    Engine::GameObject& coin = GetGameObject().GetScene().CreateGameObject("flycoin", &GetTransform());
    Engine::Vec3 from = OnScreen(world);
    coin.GetTransform().SetPosition(from);
    auto& image = coin.AddComponent<Engine::Image>();
    image.SetSprite(Engine::Sprite::Load("Art/ui/gold"));
    image.size = {50, 50};
    // Keeps the coin from catching touches on its way across the screen.
    image.raycastTarget = false;
    // The closure keeps references and not raw pointers, so it can check on landing whether the
    // coin still exists before destroying it, and Replay does the same for the pill.
    Engine::Ref<Engine::GameObject> flying(&coin);
    Engine::Ref<Engine::AnimationPlayer> pill = gold;
    // Up and over to the pill, which bounces as the coin lands.
    Engine::Tweens::Move(coin.GetTransform(), icon->GetTransform().GetPosition(), 0.45f)
        .SetEase(Engine::Ease::InQuad)
        .OnComplete([flying, pill] {
            if (Engine::GameObject* done = flying.Get()) {
                done->GetScene().Destroy(done);
            }
            Replay(pill, true);
        });
}

// `value` goes only into the tip. The number on the panel is read again from the player, so the
// bonus must already be applied there when this is called, or the old power is shown.
void UIIngame::ShowPowerAdd(std::int32_t value) {
    if (powerTips) {
        powerTips->Play(PlaneOnScreen(), {0, 200, 0}, "Power +" + std::to_string(value));
    }
    if (PlayerObject* player = SceneMain::player()) {
        SetText(powernum, std::to_string(player->FinalPower()));
    }
    Showability();
}

// Works as ShowPowerAdd does, with FinalSpeed, and draws on the same pool, so power and speed tips
// take turns in it.
void UIIngame::ShowSpeedAdd(std::int32_t value) {
    if (powerTips) {
        powerTips->Play(PlaneOnScreen(), {0, 200, 0}, "Speed +" + std::to_string(value));
    }
    if (PlayerObject* player = SceneMain::player()) {
        SetText(speednum, std::to_string(player->FinalSpeed()));
    }
    Showability();
}

void UIIngame::Showability() { Replay(ability, true); }

// Builds the drag hint and the legend line in code and leaves both inactive; UpdateHints and
// ShowLegend switch them on. None of their elements takes touches, so they do not get in the way
// of steering.
void UIIngame::BuildHints() {
    Engine::Transform& root = GetTransform();
    Engine::GameObject& hint = GetGameObject().GetScene().CreateGameObject("draghint", &root);
    hint.GetTransform().SetLocalPosition({0, -220, 0});
    auto& text =
        GetGameObject().GetScene().CreateGameObject("label", &hint.GetTransform()).AddComponent<Engine::Text>();
    text.SetText("DRAG TO FLY");
    text.font = "Fonts/display";
    text.fontSize = 56;
    text.outlineColor = {0.09f, 0.13f, 0.23f, 1};
    text.outlineWidth = 3;
    text.raycastTarget = false;
    // The finger: a round pad that slides from side to side under the words.
    Engine::GameObject& finger = GetGameObject().GetScene().CreateGameObject("finger", &hint.GetTransform());
    // Starts at the left end of the swing. UpdateHints finds this object by the name "finger", so
    // the two must agree.
    finger.GetTransform().SetLocalPosition({-150, -80, 0});
    auto& pad = finger.AddComponent<Engine::Image>();
    pad.shape = Engine::ShapeKind::Ellipse;
    pad.size = {56, 56};
    pad.color = {1, 1, 1, 0.85f};
    pad.raycastTarget = false;
    hint.SetActive(false);
    dragHint = Engine::Ref<Engine::GameObject>(&hint);

    Engine::GameObject& line = GetGameObject().GetScene().CreateGameObject("legend", &root);
    line.GetTransform().SetLocalPosition({0, 360, 0});
    auto& legendText = line.AddComponent<Engine::Text>();
    legendText.font = "Fonts/body_bold";
    legendText.fontSize = 30;
    legendText.color = {1.0f, 0.87f, 0.45f, 1};
    legendText.outlineColor = {0.09f, 0.13f, 0.23f, 1};
    legendText.outlineWidth = 2;
    legendText.raycastTarget = false;
    line.SetActive(false);
    legend = Engine::Ref<Engine::Text>(&legendText);
}

std::string UIIngame::Legend(int kind) {
    switch (kind) {
        case 1: return "RED ARROW: more POWER for this run";
        case 2: return "GREEN CHEVRONS: more SPEED for this run";
        case 3: return "BLUE BARS: one more line of bullets";
        case 4: return "ORANGE: the level speeds up for a while";
        case 5: return "SHIELD: blocks cannot hurt you for a while";
    }
    return "";
}

// Each kind has its own bit in legendsShown: kind 3 sets 1 << 3 = 8, and a second call finds it
// set and returns. The limits 1..16 keep the shift within the width of the mask.
void UIIngame::ShowLegend(int kind) {
    if (kind < 1 || kind > 16 || (legendsShown & (1u << kind)) != 0) {
        return;
    }
    // Marked before the text is looked up, so kinds 6 to 16, which have no line, are also dealt
    // with once.
    legendsShown |= 1u << kind;
    std::string line = Legend(kind);
    if (line.empty()) {
        return;
    }
    SetText(legend, line);
    if (Engine::Text* text = legend.Get()) {
        text->GetGameObject().SetActive(true);
    }
    // Another kind taken within these 3 seconds replaces the line and starts the time anew.
    legendTimer = 3.0f;
}

// Shows the drag hint until the first steering and takes the legend away when its time is up.
// Touches count only while the game is in play, so a tap made outside it does not end the hint.
void UIIngame::UpdateHints(float dt) {
    // The first steer, by finger or keys, ends the drag hint for the session.
    if (!steered && GamePause::InPlay() &&
        (Engine::Input::TouchCount(GetGameObject().GetWorld()) > 0 ||
         Engine::Input::MoveDirection(GetGameObject().GetWorld()).x != 0)) {
        steered = true;
    }
    // A player who has won before never gets the hint, even without having steered yet.
    const bool teach = !steered && PlayerInfo::winCount == 0 && GamePause::InPlay();
    Activate(dragHint, teach);
    if (teach) {
        hintPhase += dt;
        if (Engine::Transform* finger = dragHint->GetTransform().Find("finger")) {
            // The sine carries the finger 150 points to each side, once over and back in 2π / 3,
            // about 2.1 seconds. hintPhase advances only while the hint shows, so the swing goes
            // on from where it stopped.
            finger->SetLocalPosition({150.0f * std::sin(hintPhase * 3.0f), -80, 0});
        }
    }
    if (legendTimer > 0) {
        legendTimer -= dt;
        // The timer is then at or below 0, so this block is skipped until the next ShowLegend.
        if (legendTimer <= 0) {
            if (Engine::Text* text = legend.Get()) {
                text->GetGameObject().SetActive(false);
            }
        }
    }
}

void UIIngame::UpdateUI(float dt) {
    using Engine::Action;
    // Comes before the return below, so the hints and the legend's time are still updated while
    // the pause panel is up.
    UpdateHints(dt);
    // Over the pause panel its keys are the panel's (a question on it takes Back).
    if (UIManager::IsShow("UIPause")) {
        return;
    }
    Engine::World& world = GetGameObject().GetWorld();
    // Back counts as a pause key here, and one press of both in the same frame still makes a
    // single call.
    if (Engine::Input::GetActionDown(world, Action::Pause) || Engine::Input::GetActionDown(world, Action::Back)) {
        GamePause::OnPauseKey();
    }
}

void UIIngame::BtnCall(const std::string& key) {
    if (key == "BtnPause") {
        GamePause::OpenPanel();
    }
}
