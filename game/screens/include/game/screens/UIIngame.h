#pragma once
// "UIIngame", the display while a level runs: level numbers and progress, score, gold,
// the plane's attack power and speed, the floating "Power +" / "Speed +" tips above
// the plane, and the pause button (also Escape, P or a controller's start button).

#include <cstdint>
#include <string>
#include <vector>

#include <engine/animation.h>
#include <engine/tween.h>
#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIIngame : public UIBase {
public:
    // A small pool of floating tips used in turn, so quick bonuses do not cut each other off.
    class PowerTips {
    public:
        class Tip {
        public:
            explicit Tip(Engine::GameObject& copy);
            void Play(Engine::Vec3 start, Engine::Vec3 offset, const std::string& text);

            Engine::Ref<Engine::GameObject> obj;
            Engine::Ref<Engine::Text> poweruptip;
            Engine::Color endColor;
            Engine::Color startColor;
            Engine::Tween moveAni;
            Engine::Tween colorAni;
        };

        PowerTips(Engine::GameObject& tempObject, const Engine::TemplateRef& source, std::int32_t tipCount);
        void Play(Engine::Vec3 start, Engine::Vec3 offset, const std::string& text);

        std::int32_t count = 2;
        Engine::Ref<Engine::GameObject> temp;
        std::vector<Tip> tips;
        std::int32_t index = 0;
    };

    // The tip's own template; the child "poweruptip" is an instance of it.
    Engine::TemplateRef tipTemplate;

    Engine::Ref<Engine::Text> nowLevel;
    Engine::Ref<Engine::Text> nextLevel;
    Engine::Ref<Engine::Image> nextLevelSilder;
    Engine::Ref<Engine::Text> score;
    Engine::Ref<Engine::AnimationPlayer> scoreAni;
    std::int32_t curScore = 0;
    Engine::Ref<Engine::AnimationPlayer> ability;
    Engine::Ref<Engine::Text> powernum;
    Engine::Ref<Engine::Text> speednum;
    Engine::Ref<Engine::GameObject> powerTipRoot;
    std::unique_ptr<PowerTips> powerTips;
    Engine::Ref<Engine::AnimationPlayer> gold;
    Engine::Ref<Engine::Text> goldText;
    Engine::Ref<Engine::GameObject> goldIcon;
    std::int32_t curGold = 0;

    // Teaching a new player (no level cleared yet): "DRAG TO FLY" with a finger sliding
    // under it until the plane is first steered, and a one-line legend the first time each
    // kind of power-up is taken in this session.
    Engine::Ref<Engine::GameObject> dragHint;
    Engine::Ref<Engine::Text> legend;
    float legendTimer = 0;
    bool steered = false;
    float hintPhase = 0;
    unsigned legendsShown = 0;  // a bit per power-up kind
    // The legend's line for a kind of power-up, or "" for an unknown kind.
    static std::string Legend(int kind);
    void ShowLegend(int kind);

    void OnCreated() override;
    void OnActivated() override;
    void UpdateUIDate() override;
    void UpdateUI(float dt) override;
    // The pause button.
    void BtnCall(const std::string& key) override;

    void ShowPowerAdd(std::int32_t value);
    void ShowSpeedAdd(std::int32_t value);
    // A coin taken at a world point flies from there to the gold count.
    void FlyCoin(Engine::Vec3 world);
    void Showability();
    void RefData();
    void UpdateScore();
    void UpdateGold();

private:
    void BuildHints();
    void UpdateHints(float dt);
    // Where the plane is, in the screen's design points.
    Engine::Vec3 PlaneOnScreen() const;
    // A world point in the screen's design points.
    static Engine::Vec3 OnScreen(Engine::Vec3 world);
};
