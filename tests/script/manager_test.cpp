// The script manager in its three modes, reached through GameCore as a program would,
// and code modules loaded from bytes (plain and in the container format).
#include <cstdlib>
#include <filesystem>

#include <corvantis/core/GameCore.h>
#include <corvantis/io/AesStream.h>
#include <corvantis/script/ModuleLoader.h>
#include <corvantis/script/ScriptManager.h>
#include <engine/errors.h>
#include <engine/files.h>
#include <engine/paths.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace Corvantis;
using Corvantis::Script::Bytes;
using Corvantis::Script::Value;

namespace {

// Script-visible class for the Main mode tests. Its count field shows which constructor ran: 0
// after the default one, the passed number after the other.
class Greeter : public Script::ScriptClass<Greeter> {
public:
    Greeter() = default;
    explicit Greeter(std::int32_t start) : count(start) {}
    std::string Greet(std::string who) { return "hello " + who; }
    std::int32_t count = 0;
};

}  // namespace

// The namespace and class name given here join into "Main.Greeter", the full name the tests look
// up. The strings, not the C++ identifiers, are what callers by name depend on.
CORVANTIS_MAIN_MODULE_CLASSES(module) {
    Script::DefineClass<Greeter>(module, "Main", "Greeter")
        .Field("count", &Greeter::count)
        .Method("Greet", &Greeter::Greet)
        .Constructor<std::int32_t>();
}

namespace {

// Matches by substring, so a test can give just the fixed part of a message that also carries
// variable text. It searches everything captured since the fixture was built or the log was last
// cleared.
bool Logged(const TestSupport::LogCapture& log, const std::string& text) {
    for (const auto& entry : log.Texts()) {
        if (entry.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class ScriptManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Paths::SetPersistentDataPath(dir.Path());
        Script::InstallScriptBridge();
        scripts = GameCore::PersistentScriptDataPath();
        Engine::Files::CreateDirectory(scripts);
        marker = dir.File("marker");
        setenv("FIXTURE_MARKER", marker.c_str(), 1);
    }
    void TearDown() override { unsetenv("FIXTURE_MARKER"); }

    static Bytes ModuleBytes(const char* path) { return Engine::Files::ReadAllBytes(path); }
    // The name is appended to the directory as it stands, with no separator added, and includes
    // its extension. InitGameCore and LoadScriptFile take the same name without one.
    void Put(const std::string& name, const Bytes& bytes) { Engine::Files::WriteAllBytes(scripts + name, bytes); }
    // Returns the complete file image from the writer, so the result can be handed to Put exactly
    // like plain bytes.
    static Bytes InContainer(const Bytes& bytes) {
        IO::AESWriter writer("");
        writer.WriteBytes(bytes);
        return writer.FileImage();
    }

    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    // The core the tests make is the world's, and goes with it.
    TestSupport::FreshWorld world;
    std::string scripts;
    std::string marker;
};

}  // namespace

TEST_F(ScriptManagerTest, BridgeCallsNeedInitGameCore) {
    EXPECT_THROW(GameCore::CodeTool(), Engine::NullReferenceError);
    EXPECT_THROW(GameCore::GetScriptObject("Main.Greeter", {}), Engine::NullReferenceError);
    EXPECT_THROW(GameCore::CallMethodByName("Greet", nullptr, {}), Engine::NullReferenceError);
    // Unlike the calls above, asking for the manager before initialisation gives null instead of
    // throwing.
    EXPECT_EQ(GameCore::ScriptManager(), nullptr);
}

// The bridge is installed in a world: a new world has none until its program installs it.
TEST_F(ScriptManagerTest, ANewWorldHasNoBridgeUntilOneIsInstalled) {
    TestSupport::FreshWorld fresh;
    GameCore::InitGameCore(UseScriptType::UseScriptType_Main, "");
    EXPECT_EQ(GameCore::ScriptManager(), nullptr);
    EXPECT_FALSE(GameCore::Core().IsInited());
    EXPECT_TRUE(Logged(log, "no script bridge is installed"));
    Script::InstallScriptBridge();
    GameCore::InitGameCore(UseScriptType::UseScriptType_Main, "");
    EXPECT_NE(GameCore::ScriptManager(), nullptr);
}

TEST_F(ScriptManagerTest, MainModeRegistersTheProgramsOwnClasses) {
    GameCore::InitGameCore(UseScriptType::UseScriptType_Main, "");
    ASSERT_NE(GameCore::ScriptManager(), nullptr);
    EXPECT_TRUE(GameCore::ScriptManager()->ProjectLoaded());
    EXPECT_TRUE(GameCore::Core().IsInited());

    // The arguments of GetScriptObject are not passed on; GetCSLEObjectParmasByType
    // passes its one argument.
    auto greeter = GameCore::GetScriptObject("Main.Greeter", {Value(9)});
    ASSERT_NE(greeter, nullptr);
    EXPECT_EQ(static_cast<Greeter&>(*greeter).count, 0);
    IType* type = GameCore::CodeTool()->GetLType("Main.Greeter");
    // Goes through the type found by name, so the 9 reaches the int32 constructor and ends up in
    // count.
    auto counted = GameCore::GetCSLEObjectParmasByType(type, Value(9), {});
    EXPECT_EQ(static_cast<Greeter&>(*counted).count, 9);
    EXPECT_EQ(GameCore::CallMethodByName("Greet", greeter, {Value("you")}), Value("hello you"));

    // Once only: the second call is an error and keeps the first manager.
    ScriptManagerBase* first = GameCore::ScriptManager();
    // Mode and name both differ from the first call, and the pointer comparison below shows that
    // neither replaced the running manager.
    GameCore::InitGameCore(UseScriptType::UseScriptType_System, "Other");
    EXPECT_TRUE(Logged(log, "不允许重复初始化GameCore,请检查代码"));
    EXPECT_EQ(GameCore::ScriptManager(), first);
}

TEST_F(ScriptManagerTest, InterpretedModeHasNoCodeTool) {
    GameCore::InitGameCore(UseScriptType::UseScriptType_LS, "Anything");
    // After initialisation in this mode the result is null, where the same call before
    // InitGameCore throws. Callers have to allow for both.
    EXPECT_EQ(GameCore::CodeTool(), nullptr);
    EXPECT_TRUE(Logged(log, "脚本系统还未载入任何脚本.请执行 LoadProject 系列方法."));
    EXPECT_FALSE(GameCore::ScriptManager()->ProjectLoaded());
    EXPECT_EQ(GameCore::GetScriptObject("Main.Greeter", {}), nullptr);
}

TEST_F(ScriptManagerTest, SystemModeWithoutFilesLoadsNothing) {
    // The managers here are built directly, without GameCore, so two can be tried in one test
    // without a reset between them.
    ScriptManager empty(UseScriptType::UseScriptType_System);
    empty.LoadScriptFile("");
    EXPECT_FALSE(empty.ProjectLoaded());
    // An empty name is passed over silently. This has to be checked before the second half, which
    // does log.
    EXPECT_TRUE(log.Entries().empty());

    // Only the dll is written. The missing pdb shows up as "pdbbytes = Null" in the message, and
    // the module is not loaded even though its own bytes were found.
    Put("Fixture.dll", ModuleBytes(FIXTURE_MODULE));
    ScriptManager noSymbols(UseScriptType::UseScriptType_System);
    noSymbols.LoadScriptFile("Fixture");
    EXPECT_FALSE(noSymbols.ProjectLoaded());
    EXPECT_TRUE(Logged(log, "LoadScriptFormFile{dllbytes = System.Byte[],pdbbytes = Null}"));
}

TEST_F(ScriptManagerTest, LoadsAModuleFromBytesPlainOrInTheContainer) {
    if (!Script::CanLoadModulesFromBytes()) {
        GTEST_SKIP() << "loading modules from bytes is switched off in this build";
    }
    const bool openedBefore = Script::FindLoadedModule("Fixture.Module") != nullptr;
    const Bytes module = ModuleBytes(FIXTURE_MODULE);
    for (bool container : {false, true}) {
        SCOPED_TRACE(container ? "container" : "plain");
        TestSupport::FreshWorld fresh;  // a core of its own
        Script::InstallScriptBridge();
        Put("Fixture.dll", container ? InContainer(module) : module);
        Put("Fixture.pdb", container ? InContainer(Bytes{1, 2, 3}) : Bytes{1, 2, 3});
        GameCore::InitGameCore(UseScriptType::UseScriptType_System, "Fixture");
        ASSERT_TRUE(GameCore::ScriptManager()->ProjectLoaded()) << testing::PrintToString(log.Texts());

        CodeToolBase* tool = GameCore::CodeTool();
        Value start[] = {Value(5)};
        auto counter = tool->GetCSLEObjectParmas("Fixture.Counter", start);
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(GameCore::CallMethodByName("Add", counter, {Value(3)}), Value(8));
        EXPECT_EQ(GameCore::CallMethodByName("Describe", counter, {}), Value("counter:8"));
        EXPECT_EQ(tool->GetTargetMemberByIndex(0, counter), Value(8));
    }
    // Opening ran the module's constructor (once per process).
    if (!openedBefore) {
        EXPECT_TRUE(Engine::Files::Exists(marker));
    }
}

TEST_F(ScriptManagerTest, RefusesBytesThisBuildDidNotMakeWithoutOpeningThem) {
    if (!Script::CanLoadModulesFromBytes()) {
        GTEST_SKIP() << "loading modules from bytes is switched off in this build";
    }
    const bool openedBefore = Script::FindLoadedModule("Fixture.Module") != nullptr;
    Bytes changed = ModuleBytes(FIXTURE_MODULE);
    changed[changed.size() / 2] ^= 0x01;
    Bytes junk(4096, 0x5A);
    junk[0] = 0x7F, junk[1] = 'E', junk[2] = 'L', junk[3] = 'F';
    const Bytes refused[] = {changed, junk, Bytes{0x7F}};

    for (const Bytes& bytes : refused) {
        log.Clear();
        TestSupport::FreshWorld fresh;  // a core of its own
        Script::InstallScriptBridge();
        Put("Bad.dll", InContainer(bytes));
        Put("Bad.pdb", Bytes{});
        GameCore::InitGameCore(UseScriptType::UseScriptType_System, "Bad");
        EXPECT_FALSE(GameCore::ScriptManager()->ProjectLoaded());
        EXPECT_TRUE(Logged(log, "加载脚本出现错误:")) << testing::PrintToString(log.Texts());
        EXPECT_TRUE(Logged(log, "is not one this build made")) << testing::PrintToString(log.Texts());
        EXPECT_FALSE(Engine::Files::Exists(marker));
    }

    // The genuine bytes are opened, and their constructor runs.
    ScriptManager good(UseScriptType::UseScriptType_System);
    Bytes genuine = ModuleBytes(FIXTURE_MODULE);
    good.LoadProjectByBytes(&genuine, nullptr);
    EXPECT_TRUE(good.ProjectLoaded());
    if (!openedBefore) {
        EXPECT_TRUE(Engine::Files::Exists(marker));
    }
}

TEST_F(ScriptManagerTest, RefusesModulesOfAnotherInterfaceOrWithoutEntry) {
    if (!Script::CanLoadModulesFromBytes()) {
        GTEST_SKIP() << "loading modules from bytes is switched off in this build";
    }
    struct Case {
        const char* path;
        const char* reason;
    };
    // Each library fails at a different step after its bytes are accepted: one answers the entry
    // call with another interface number, the other does not export the entry at all. Hence the
    // separate reason for each.
    const Case cases[] = {
        {FIXTURE_MODULE_ABI, "was built for script interface"},
        {FIXTURE_MODULE_NOENTRY, "has no entry point corvantis_script_module_entry"},
    };
    for (const Case& c : cases) {
        log.Clear();
        ScriptManager manager(UseScriptType::UseScriptType_System);
        Bytes bytes = ModuleBytes(c.path);
        manager.LoadProjectByBytes(&bytes, nullptr);
        EXPECT_FALSE(manager.ProjectLoaded());
        EXPECT_TRUE(Logged(log, std::string("加载脚本出现错误:"))) << c.path;
        EXPECT_TRUE(Logged(log, c.reason)) << testing::PrintToString(log.Texts());
    }
    ScriptManager manager(UseScriptType::UseScriptType_System);
    // Null module bytes are reported in the log rather than thrown, and the manager stays
    // unloaded.
    manager.LoadProjectByBytes(nullptr, nullptr);
    EXPECT_TRUE(Logged(log, "AddAssemblyType bytes 不可为null"));
    EXPECT_FALSE(manager.ProjectLoaded());
}

TEST_F(ScriptManagerTest, TheSameBytesGiveTheSameModule) {
    if (!Script::CanLoadModulesFromBytes()) {
        GTEST_SKIP() << "loading modules from bytes is switched off in this build";
    }
    Bytes bytes = ModuleBytes(FIXTURE_MODULE);
    Script::Module& first = Script::LoadModuleFromBytes(bytes);
    Script::Module& second = Script::LoadModuleFromBytes(bytes);
    // Compares addresses, not contents: the second load must hand back the existing module instead
    // of registering its classes again.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.FullName(), "Fixture.Module");
    EXPECT_TRUE(Script::IsAllowedModule(bytes));
    // Empty input is valid and still gives a full digest of 64 lowercase hex digits.
    EXPECT_EQ(Script::Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
