/*
 * Builds two separate script modules out of the test classes and hands out references to them.
 * Each accessor registers its classes on its first call, and later calls return the same module,
 * so tests in one process share it.
 */
#include "test_classes.h"

namespace ScriptTests {

using Corvantis::Script::DefineClass;
using Corvantis::Script::Module;

Module& TestModule() {
    static Module& module = [&]() -> Module& {
        // Static as well, so the returned reference stays valid after the lambda ends.
        static Module m("Tests.Classes");
        DefineClass<Vec2>(m, "Demo", "Vec2").Field("x", &Vec2::x).Field("y", &Vec2::y);
        // The ticks counter is not registered here, so a test of Tick reads its effect from the
        // C++ object.
        DefineClass<Player>(m, "Demo", "Player")
            .Field("hp", &Player::hp)
            .Field("name", &Player::name)
            .Field("tags", &Player::tags)
            .Field("pos", &Player::pos)
            .Method("Heal", &Player::Heal)
            .Method("GetName", &Player::GetName)
            .Method("Tick", &Player::Tick)
            .Method("Sum", &Player::Sum)
            .StaticMethod("Twice", &Player::Twice)
            .Constructor<std::int32_t>()
            .Constructor<std::int32_t, std::string>();
        DefineClass<OtherPlayer>(m, "Other", "Player").Field("level", &OtherPlayer::level);
        return m;
    }();
    return module;
}

Module& LooseModule() {
    static Module& module = [&]() -> Module& {
        static Module m("Tests.Loose");
        DefineClass<Loose>(m, "Demo", "Loose").Field("v", &Loose::v);
        return m;
    }();
    return module;
}

}  // namespace ScriptTests
