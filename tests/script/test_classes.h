#pragma once
// Script classes shared by the script tests, defined once per process in their own module.

#include <corvantis/script/Reflect.h>

namespace ScriptTests {

using Corvantis::Script::List;
using Corvantis::Script::ScriptClass;

class Vec2 : public ScriptClass<Vec2> {
public:
    float x = 0;
    float y = 0;
};

class Player : public ScriptClass<Player> {
public:
    Player() = default;
    explicit Player(std::int32_t startHp) : hp(startHp) {}
    Player(std::int32_t startHp, std::string startName) : hp(startHp), name(std::move(startName)) {}

    std::int32_t Heal(std::int32_t amount) {
        hp += amount;
        return hp;
    }
    std::string GetName() const { return name; }
    void Tick() { ++ticks; }
    std::int32_t Sum(std::int32_t a, std::int32_t b) const { return a + b; }
    static std::int32_t Twice(std::int32_t v) { return v * 2; }

    std::int32_t hp = 100;
    std::string name = "pilot";
    std::shared_ptr<List<std::int32_t>> tags;
    std::shared_ptr<Vec2> pos;
    std::int32_t ticks = 0;
};

// Shares the simple name "Player" with Demo.Player.
class OtherPlayer : public ScriptClass<OtherPlayer> {
public:
    std::int32_t level = 1;
};

// A script class of a module no code tool is given.
class Loose : public ScriptClass<Loose> {
public:
    std::int32_t v = 0;
};

// The module with Demo.Vec2, Demo.Player and Other.Player, in that order.
Corvantis::Script::Module& TestModule();
// The module with Demo.Loose.
Corvantis::Script::Module& LooseModule();

}  // namespace ScriptTests
