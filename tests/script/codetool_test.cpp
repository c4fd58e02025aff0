// The code tools over the registry: lookups by name, fields by position and name,
// creation, calls by name, callbacks and update objects.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <corvantis/script/CodeTool.h>
#include <engine/errors.h>

#include <gtest/gtest.h>

#include "test_classes.h"
#include "test_support.h"

using namespace Corvantis;
using Corvantis::Script::ObjectPtr;
using Corvantis::Script::Value;
using ScriptTests::Player;

namespace {

// Looks for the text anywhere in any captured entry, so other messages around it do not matter.
bool Logged(const TestSupport::LogCapture& log, const std::string& text) {
    for (const auto& entry : log.Texts()) {
        if (entry.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Each test gets a CodeTool_SYS that already knows the test module. The log is declared before the
// tool and so outlives it.
class CodeToolTest : public ::testing::Test {
protected:
    void SetUp() override { tool.AddAssembly(ScriptTests::TestModule()); }

    // Created without arguments, the player has hp 100 and the name "pilot", numbers that later
    // tests build on. The cast is unchecked and holds only because "Demo.Player" is backed by the
    // C++ type Player.
    std::shared_ptr<Player> NewPlayer() {
        return std::static_pointer_cast<Player>(tool.GetCSLEObjectParmas("Demo.Player", {}));
    }

    TestSupport::LogCapture log;
    CodeTool_SYS tool;
};

}  // namespace

TEST_F(CodeToolTest, KeysByFullNameKeepBothClassesOfOneSimpleName) {
    EXPECT_EQ(tool.GetAssType("Demo.Player")->FullName(), "Demo.Player");
    EXPECT_EQ(tool.GetAssType("Other.Player")->FullName(), "Other.Player");
    // CodeTool_SYS has no entry under the bare class name; the namespace is part of the key.
    EXPECT_EQ(tool.GetAssType("Player"), nullptr);

    CodeTool_CS cs;
    // The result counts the names newly added. CodeTool_CS keys by simple name, so Demo.Player and
    // Other.Player compete for "Player"; the first keeps it, and together with Vec2 that makes 2.
    EXPECT_EQ(cs.AddAssemblyType(ScriptTests::TestModule()), 2u);  // the second "Player" is skipped
    EXPECT_EQ(cs.AddAssemblyType(ScriptTests::TestModule()), 0u);  // each module once
    EXPECT_EQ(cs.GetAssType("Player")->FullName(), "Demo.Player");
    EXPECT_NE(cs.GetLType("Player"), nullptr);
}

TEST_F(CodeToolTest, MissingTypeIsLoggedAndNone) {
    EXPECT_EQ(tool.GetLType("Demo.Nobody"), nullptr);
    EXPECT_TRUE(Logged(log, "GetLType 没找到类型:Demo.Nobody|"));
    // A look-up of an unknown name gives null, but creating an object of it throws. An empty name
    // is treated differently: creation quietly returns null.
    EXPECT_THROW(tool.GetCSLEObjectParmas("Demo.Nobody", {}), Engine::ArgumentNullError);
    EXPECT_EQ(tool.GetCSLEObjectParmas("", {}), nullptr);
}

TEST_F(CodeToolTest, OneDescriptorPerClassAndFieldTypesInOrder) {
    IType* type = tool.GetLType("Demo.Player");
    // The same pointer comes back by name and from an object, so descriptors can be compared by
    // address.
    EXPECT_EQ(type, tool.GetLType("Demo.Player"));
    EXPECT_EQ(type, tool.GetObjectType(NewPlayer()));
    // Name() is empty for such a class; its name is read through TypeForCLR()->FullName().
    EXPECT_TRUE(type->Name().empty());
    const std::vector<IType*>* fields = tool.GetFieldTypes(type);
    ASSERT_NE(fields, nullptr);
    // Fields keep a fixed order, and the tests below address them by it: 0 is hp, 1 is name, 2 is
    // the list of integers and 3 is pos.
    ASSERT_EQ(fields->size(), 4u);
    EXPECT_EQ((*fields)[0]->TypeForCLR()->FullName(), "System.Int32");
    EXPECT_EQ((*fields)[1]->TypeForCLR()->FullName(), "System.String");
    EXPECT_EQ((*fields)[2]->TypeForCLR()->FullName(), "System.Collections.Generic.List`1[System.Int32]");
    EXPECT_EQ((*fields)[3]->TypeForCLR(), tool.GetAssType("Demo.Vec2"));
    EXPECT_EQ(tool.GetListChildType((*fields)[2])->TypeForCLR()->FullName(), "System.Int32");
    // Asking a type that is not a list for its element type gives null and does not throw.
    EXPECT_EQ(tool.GetListChildType((*fields)[0]), nullptr);
    EXPECT_THROW(tool.GetFieldTypes(nullptr), Engine::ArgumentNullError);
    EXPECT_THROW(tool.GetObjectType(ObjectPtr()), Engine::ArgumentNullError);
}

TEST_F(CodeToolTest, ScriptTypesAreTheRegisteredClassesOnly) {
    EXPECT_TRUE(tool.IsLSType(tool.GetAssType("Demo.Player")));
    EXPECT_FALSE(tool.IsLSType(&Script::TypeOf<std::int32_t>()));
    // Being a class of some script module is not enough: this module was never added to the tool.
    EXPECT_FALSE(tool.IsLSType(ScriptTests::LooseModule().Types().front()));
}

TEST_F(CodeToolTest, CreatesThroughTheConstructorThatFitsTheArguments) {
    // Each case gives the arguments and the hp and name expected from them; whatever an argument
    // does not set keeps its default.
    struct Case {
        std::vector<Value> args;
        std::int32_t hp;
        std::string name;
    };
    const Case cases[] = {
        {{}, 100, "pilot"},
        {{Value(7)}, 7, "pilot"},
        {{Value(5), Value("ace")}, 5, "ace"},
    };
    IType* type = tool.GetLType("Demo.Player");
    for (const Case& c : cases) {
        auto player = std::static_pointer_cast<Player>(tool.GetCSLEObjectParmasByType(type, c.args));
        EXPECT_EQ(player->hp, c.hp);
        EXPECT_EQ(player->name, c.name);
    }
    // Kinds must match exactly. A lone string fits no constructor, a 64-bit integer is not
    // narrowed to 32 bits, and a second argument must be a string.
    const std::vector<Value> wrong[] = {{Value("x")}, {Value(std::int64_t{1})}, {Value(1), Value(2)}};
    for (const auto& args : wrong) {
        EXPECT_THROW(tool.GetCSLEObjectParmasByType(type, args), Engine::ArgumentError) << Script::DescribeKinds(args);
    }
    EXPECT_THROW(tool.GetCSLEObjectParmasByType(nullptr, {}), Engine::ArgumentNullError);
}

TEST_F(CodeToolTest, FieldsByIndexAreRangeChecked) {
    auto player = NewPlayer();
    IType* type = tool.GetObjectType(player);
    // This form takes the type and a raw pointer, while the GetTarget form below takes only the
    // object. For a null object the latter gives none and does not throw.
    EXPECT_EQ(tool.GetMemberByIndex(type, 0, player.get()), Value(100));
    EXPECT_EQ(tool.GetTargetMemberByIndex(1, player), Value("pilot"));
    EXPECT_TRUE(tool.GetTargetMemberByIndex(0, nullptr).IsNone());

    // With four fields, 4 is the first index past the end. The negative ones check the lower
    // bound, down to the smallest 32-bit value.
    for (std::int32_t index : {4, 5, -1, std::numeric_limits<std::int32_t>::min()}) {
        // Written as try and catch because the exact message is compared; ADD_FAILURE reports the
        // case in which nothing was thrown.
        try {
            tool.GetMemberByIndex(type, index, player.get());
            ADD_FAILURE() << index;
        } catch (const Engine::ArgumentOutOfRangeError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Base GetMember _index 越界 index = " + std::to_string(index) + " Fieldinfo数组长度 = ");
        }
        try {
            tool.SetMember(type, index, Value(1), player.get());
            ADD_FAILURE() << index;
        } catch (const Engine::ArgumentOutOfRangeError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Base SetMember _index 越界 index = " + std::to_string(index) + " Fieldinfo数组长度 = 4");
        }
    }
    EXPECT_THROW(tool.GetMemberByIndex(nullptr, 0, player.get()), Engine::ArgumentNullError);
    tool.SetMember(nullptr, 0, Value(1), player.get());  // a missing type does nothing
}

TEST_F(CodeToolTest, FieldWritesCheckKindsAndTargets) {
    auto player = NewPlayer();
    // A field can be written by position or by name, and the type is taken from the object itself.
    tool.SetTargetMember(player, 0, Value(42));
    tool.SetTargetMember(player, std::string("name"), Value("zed"));
    EXPECT_EQ(player->hp, 42);
    EXPECT_EQ(player->name, "zed");
    EXPECT_EQ(tool.GetTargetMemberByKey("name", player), Value("zed"));

    IType* type = tool.GetObjectType(player);
    EXPECT_THROW(tool.SetMember(type, 0, Value("text"), player.get()), Engine::ArgumentError);
    EXPECT_THROW(tool.SetMember(type, 0, Value(std::int64_t{1}), player.get()), Engine::ArgumentError);
    // A Vec2 into the list member, and a member of Player read from a Vec2.
    auto vec = tool.GetCSLEObjectParmas("Demo.Vec2", {});
    EXPECT_THROW(tool.SetMember(type, 2, Value(vec), player.get()), Engine::ArgumentError);
    // The type says Player but the pointer leads to a Vec2. The call is refused, so the object is
    // never read as something it is not.
    EXPECT_THROW(tool.GetMemberByIndex(type, 0, vec.get()), Engine::ArgumentError);
    tool.SetMember(type, 3, Value(vec), player.get());
    // Pointer equality: the field shares the object that was passed in and holds no copy. An empty
    // Value then sets it back to null.
    EXPECT_EQ(player->pos, vec);
    tool.SetMember(type, 3, Value(), player.get());
    EXPECT_EQ(player->pos, nullptr);

    try {
        tool.GetMemberByKey(type, "mana", player.get());
        ADD_FAILURE();
    } catch (const Engine::Error& e) {
        EXPECT_STREQ(e.what(), "Base GetMember FieldInfo pi = null");
    }
    try {
        tool.SetMember(type, std::string("mana"), Value(1), player.get());
        ADD_FAILURE();
    } catch (const Engine::Error& e) {
        EXPECT_STREQ(e.what(), "SYS SetMember pi = null ,_key = mana");
    }
}

TEST_F(CodeToolTest, CallsByName) {
    auto player = NewPlayer();
    // Heal returns the new hp, 100 + 5 = 105, and the change stays in the object. The last check
    // of this test counts on that number.
    EXPECT_EQ(tool.CallMethodByName("Heal", player, std::vector<Value>{Value(5)}), Value(105));
    EXPECT_EQ(tool.CallMethodByName("GetName", player, {}), Value("pilot"));
    EXPECT_EQ(tool.CallMethodByName("Sum", player, std::vector<Value>{Value(2), Value(3)}), Value(5));
    // A method without a result gives none, the same as a refused call, so the tick counter is
    // what proves that it ran.
    EXPECT_TRUE(tool.CallMethodByName("Tick", player, {}).IsNone());
    EXPECT_EQ(player->ticks, 1);
    EXPECT_TRUE(log.Entries().empty());

    // No name, no target, or a class the tool does not know: none, and nothing logged.
    ScriptTests::LooseModule();
    auto loose = Script::TypeOf<std::shared_ptr<ScriptTests::Loose>>().CreateInstance({});
    EXPECT_TRUE(tool.CallMethodByName("", player, {}).IsNone());
    EXPECT_TRUE(tool.CallMethodByName("Heal", nullptr, {}).IsNone());
    EXPECT_TRUE(tool.CallMethodByName("v", loose, {}).IsNone());
    EXPECT_TRUE(log.Entries().empty());

    // A missing method, the wrong arity or the wrong kinds: a logged error and none; the
    // method never runs.
    const std::vector<std::pair<std::string, std::vector<Value>>> bad = {
        {"Fly", {}},
        {"Heal", {}},
        {"Heal", {Value(1), Value(2)}},
        {"Heal", {Value("five")}},
        {"Sum", {Value(1.5f), Value(2)}},
    };
    for (const auto& [name, args] : bad) {
        // Cleared for each case, so the size of 1 counts the entries of this call alone.
        log.Clear();
        EXPECT_TRUE(tool.CallMethodByName(name, player, args).IsNone()) << name;
        EXPECT_EQ(log.Entries().size(), 1u) << name;
    }
    // Unchanged since the one good Heal, so none of the refused calls reached the method.
    EXPECT_EQ(player->hp, 105);
}

TEST_F(CodeToolTest, StaticMethodsNeedNoTarget) {
    // The last argument is the number of parameters, which picks the method together with its
    // name.
    auto method = tool.GetLMethod(tool.GetLType("Demo.Player"), "Twice", 1);
    ASSERT_NE(method, nullptr);
    Value args[] = {Value(21)};
    EXPECT_EQ(tool.CallMethodNoTry(method.get(), nullptr, args), Value(42));
    // A null method throws here, whereas CallMethodByName logs an unknown method and gives none.
    EXPECT_THROW(tool.CallMethodNoTry(nullptr, nullptr, {}), Engine::NullReferenceError);
}

TEST_F(CodeToolTest, CallbacksBindWhenTheSignatureFits) {
    auto player = NewPlayer();
    IType* type = tool.GetObjectType(player);
    // The std::function type states the signature wanted, and the method has to fit it. The result
    // is bound to this player: 100 + 10 = 110.
    auto heal = tool.GetCSLEDelegate<std::function<std::int32_t(std::int32_t)>>("Heal", type, player);
    ASSERT_TRUE(heal);
    EXPECT_EQ(heal(10), 110);
    auto name = tool.GetCSLEDelegate<std::function<std::string()>>("GetName", type, player);
    EXPECT_EQ(name(), "pilot");
    EXPECT_TRUE(log.Entries().empty());

    // An unknown method, a null type or a null target gives an empty function without a log entry,
    // so callers have to test the result before calling it.
    EXPECT_FALSE(tool.GetCSLEDelegate<std::function<void()>>("Fly", type, player));
    EXPECT_FALSE(tool.GetCSLEDelegate<std::function<void()>>("Tick", nullptr, player));
    EXPECT_FALSE(tool.GetCSLEDelegate<std::function<void()>>("Tick", type, nullptr));
    EXPECT_TRUE(log.Entries().empty());

    // The wrong shape: CodeTool_SYS logs and gives nothing.
    EXPECT_FALSE(tool.GetCSLEDelegate<std::function<void()>>("Heal", type, player));
    EXPECT_FALSE(tool.GetCSLEDelegate<std::function<std::int32_t(float)>>("Heal", type, player));
    auto vec = tool.GetCSLEObjectParmas("Demo.Vec2", {});
    EXPECT_FALSE(tool.GetCSLEDelegate<std::function<void()>>("Tick", type, vec));
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Texts()[0].rfind("_classtype = ,_Function = Heal,error = ", 0), 0u) << log.Texts()[0];

    // CodeTool_CS raises instead.
    CodeTool_CS cs;
    cs.AddAssemblyType(ScriptTests::TestModule());
    EXPECT_TRUE((cs.GetCSLEDelegate<std::function<void()>>("Tick", cs.GetObjectType(player), player)));
    // The same misfit that CodeTool_SYS only logs reaches the caller as an exception here, so code
    // that switches between the two tools needs both checks.
    EXPECT_THROW(cs.GetCSLEDelegate<std::function<void()>>("Heal", cs.GetObjectType(player), player),
                 Engine::ArgumentError);
}

TEST_F(CodeToolTest, UpdateObjectsAreKeyedClassArrowMethod) {
    auto player = NewPlayer();
    // The arguments are method, class, then target. The key joins class and method with an arrow,
    // and RunDelgete calls the method once on the given object.
    auto update = tool.GetUpdateObjectAction("Tick", "Demo.Player", player);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->Key(), "Demo.Player->Tick");
    update->RunDelgete();
    EXPECT_EQ(player->ticks, 1);
    EXPECT_EQ(tool.GetUpdateObjectAction("Fly", "Demo.Player", player), nullptr);
    EXPECT_EQ(tool.GetUpdateObjectAction("Tick", "Demo.Nobody", player), nullptr);

    CodeTool_CS cs;
    cs.AddAssemblyType(ScriptTests::TestModule());
    // CodeTool_CS knows both the class and the method, yet it gives no update object.
    EXPECT_EQ(cs.GetUpdateObjectAction("Tick", "Player", player), nullptr);
}

TEST_F(CodeToolTest, DisposeForgetsClassesButKeepsDescriptors) {
    // The descriptor is fetched before Dispose and used after it: look-ups by name stop working,
    // but pointers already handed out stay valid.
    IType* type = tool.GetLType("Demo.Player");
    tool.Dispose();
    EXPECT_EQ(tool.GetAssType("Demo.Player"), nullptr);
    EXPECT_EQ(type->TypeForCLR()->FullName(), "Demo.Player");

    CodeTool_CS cs;
    cs.AddAssemblyType(ScriptTests::TestModule());
    log.Clear();
    cs.Dispose();
    EXPECT_TRUE(Logged(log, "Assembly 无法直接卸载.如有卸载需求请使用IL模式."));
    // CodeTool_CS logs that it cannot unload and keeps its classes, so look-ups still succeed
    // after Dispose.
    EXPECT_NE(cs.GetAssType("Player"), nullptr);
}

TEST(CodeToolTables, LookupsOnOtherThreadsSeeEveryClassOnceAddedAndAlwaysTheSame) {
    // Modules of plain classes, added one by one while three threads look their classes up.
    constexpr int kModules = 6;
    constexpr int kClasses = 20;
    // Static, so the modules are built once and last until the program ends. A repeated run in the
    // same process uses the same 120 classes, and the type pointers stay valid throughout.
    static std::vector<std::unique_ptr<Script::Module>> modules;
    if (modules.empty()) {
        for (int m = 0; m < kModules; ++m) {
            modules.push_back(std::make_unique<Script::Module>("Tables.M" + std::to_string(m)));
            for (int c = 0; c < kClasses; ++c) {
                modules.back()->DefineClass("M" + std::to_string(m), "C" + std::to_string(c));
            }
        }
    }
    CodeTool_SYS tool;
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    // Each thread keeps its own list of what it has seen. Null is fine until a class first
    // appears; from then on the same name must give the same pointer, and its descriptor must lead
    // back to that type.
    auto look = [&] {
        std::vector<const Script::TypeInfo*> seen(kModules * kClasses, nullptr);
        while (!done.load()) {
            for (int i = 0; i < kModules * kClasses; ++i) {
                // The running number is split into module and class: 47 gives 47 / 20 = 2 and 47 %
                // 20 = 7, so "M2.C7".
                std::string name = "M" + std::to_string(i / kClasses) + ".C" + std::to_string(i % kClasses);
                const Script::TypeInfo* type = tool.GetAssType(name);
                if (seen[static_cast<std::size_t>(i)] && type != seen[static_cast<std::size_t>(i)]) {
                    ++faults;  // a class once seen went away or changed
                }
                if (type) {
                    seen[static_cast<std::size_t>(i)] = type;
                    if (!tool.IsLSType(type) || tool.GetICLRTypeAss(type)->TypeForCLR() != type) {
                        ++faults;
                    }
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back(look);
    }
    std::uint64_t version = tool.ClassSetVersion();
    for (auto& module : modules) {
        tool.AddAssembly(*module);
        // Only a change is required after each added module, not a particular step or direction.
        EXPECT_NE(tool.ClassSetVersion(), version);
        version = tool.ClassSetVersion();
        // A short pause, so the look-ups get to run between two additions and not just after the
        // last.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Set after the last module, then all threads are joined. They use `tool`, `done` and `faults`
    // by reference, so they must end before those go, and the fault count is final only then.
    done = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0);
    // The last class of the last module, so the whole set was added.
    EXPECT_NE(tool.GetAssType("M5.C19"), nullptr);
}
