#include <corvantis/assets/LoaderFiles.h>
#include <corvantis/core/DLog.h>
#include <corvantis/io/AesStream.h>
#include <corvantis/script/Module.h>
#include <corvantis/script/ScriptManager.h>
#include <corvantis/script/interface/EngineHandle.h>
#include <engine/errors.h>

namespace Corvantis {

ScriptManager::ScriptManager(UseScriptType stype) : mUseSystemAssm(stype) {
    // Script classes may name the engine handles in their fields and parameters.
    ScriptInterface::EnsureBridgeClasses();
    // For other script types mCodeTool stays null, so CodeTool() logs an error and the calls that
    // use it give empty results.
    if (stype == UseScriptType::UseScriptType_System || stype == UseScriptType::UseScriptType_Main) {
        mCodeTool = std::make_unique<CodeTool_SYS>();
    }
}

CodeToolBase* ScriptManager::CodeTool() {
    if (!mCodeTool) {
        DLog::LogError("脚本系统还未载入任何脚本.请执行 LoadProject 系列方法.");
        return nullptr;
    }
    return mCodeTool.get();
}

// In Main mode the file name is ignored. The classes must be registered before FindLoadedModule is
// asked for the main module.
void ScriptManager::LoadScriptFile(const std::string& filename) {
    if (mUseSystemAssm == UseScriptType::UseScriptType_Main) {
        Script::RegisterMainModuleClasses();
        Script::Module* main = Script::FindLoadedModule(Script::kMainModuleName);
        if (main && mCodeTool && mCodeTool->AddAssembly(*main) > 0) {
            mProjectLoaded = true;
        } else {
            DLog::LogError("加载脚本出现错误:the program registers no script classes");
        }
        return;
    }
    if (filename.empty()) {
        return;
    }
    std::optional<Script::Bytes> dll = LoaderFiles::LoadScriptFile(filename + ".dll");
    std::optional<Script::Bytes> pdb = LoaderFiles::LoadScriptFile(filename + ".pdb");
    // Both files are required; the log line shows which of the two was absent.
    if (!dll || !pdb) {
        DLog::LogErrorFormat("LoadScriptFormFile{dllbytes = {0},pdbbytes = {1}}", dll ? "System.Byte[]" : "Null",
                             pdb ? "System.Byte[]" : "Null");
        return;
    }
    Script::Bytes dllBytes;
    Script::Bytes pdbBytes;
    try {
        // The reader takes over the loaded buffer, so dll must not be used after this.
        IO::AESReader dllReader(std::move(*dll));
        dllBytes = dllReader.ReadAllBytes();
        dllReader.Dispose();
        IO::AESReader pdbReader(std::move(*pdb));
        pdbBytes = pdbReader.ReadAllBytes();
        pdbReader.Dispose();
    } catch (const std::exception& e) {
        DLog::LogError("加载脚本出现错误:" + Engine::DescribeException(e));
        return;
    }
    LoadProjectByBytes(&dllBytes, &pdbBytes);
}

// Does nothing outside System mode. A failed load leaves mProjectLoaded as it was, so an earlier
// success still counts.
void ScriptManager::LoadProjectByBytes(const Script::Bytes* dll, const Script::Bytes* pdb) {
    if (mUseSystemAssm != UseScriptType::UseScriptType_System || !mCodeTool) {
        return;
    }
    try {
        if (mCodeTool->AddAssemblyType(dll, pdb) == 0) {
            DLog::LogError("加载脚本出现错误:the module adds no script classes");
            return;
        }
    } catch (const std::exception& e) {
        DLog::LogError("加载脚本出现错误:" + Engine::DescribeException(e));
        return;
    }
    mProjectLoaded = true;
}

std::shared_ptr<Script::Object> ScriptManager::NewScriptObject(const std::string& classname) {
    CodeToolBase* tool = CodeTool();
    return tool ? tool->GetCSLEObjectParmas(classname, {}) : nullptr;
}

// Passes arg as a span of one without copying it, so arg has to live until the call returns.
std::shared_ptr<Script::Object> ScriptManager::NewScriptObject(IType* type, const Script::Value& arg) {
    CodeToolBase* tool = CodeTool();
    return tool ? tool->GetCSLEObjectParmasByType(type, std::span<const Script::Value>(&arg, 1)) : nullptr;
}

void ScriptManager::CallMethodByName(const std::string& name, const std::shared_ptr<Script::Object>& self,
                                     const std::vector<Script::Value>& params, Script::Value& result) {
    CodeToolBase* tool = CodeTool();
    // Without a code tool, result is still overwritten with an empty Value, so no stale answer is
    // left in it.
    result = tool ? tool->CallMethodByName(name, self, params) : Script::Value();
}

void ScriptManager::DisposeNoGcCode() {
    if (mCodeTool) {
        mCodeTool->Dispose();
    }
}

namespace Script {

void InstallScriptBridge() {
    // Each call of the factory builds a new manager, owned by the caller.
    GameCore::SetScriptManagerFactory(
        [](UseScriptType type) -> std::unique_ptr<ScriptManagerBase> { return std::make_unique<ScriptManager>(type); });
}

}  // namespace Script
}  // namespace Corvantis
