#pragma once
// ScriptManager: chooses where script classes come from and loads them into its code
// tool. The core creates it in InitGameCore through the factory InstallScriptBridge sets.
//
// Modes: UseScriptType_Main registers the program's own classes (the main module);
// UseScriptType_System loads a code module from the script folders (only modules this
// build made, see ModuleLoader.h); UseScriptType_LS has no code tool. ProjectLoaded is set
// only when classes were added.

#include <memory>
#include <string>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/Value.h>

namespace Corvantis {

class ScriptManager final : public ScriptManagerBase {
public:
    explicit ScriptManager(UseScriptType stype);
    ~ScriptManager() override { Dispose(); }

    // The code tool; without one, logs "脚本系统还未载入任何脚本.请执行 LoadProject 系列方法."
    // and gives nullptr.
    CodeToolBase* CodeTool() override;
    bool ProjectLoaded() const override { return mProjectLoaded; }
    // Mode 3: the main module. Other modes: filename + ".dll" and filename + ".pdb" from
    // the script folders, each read through the container reader.
    void LoadScriptFile(const std::string& filename) override;
    void LoadProjectByBytes(const Script::Bytes* dll, const Script::Bytes* pdb);

    std::shared_ptr<Script::Object> NewScriptObject(const std::string& classname) override;
    std::shared_ptr<Script::Object> NewScriptObject(IType* type, const Script::Value& arg) override;
    void CallMethodByName(const std::string& name, const std::shared_ptr<Script::Object>& self,
                          const std::vector<Script::Value>& params, Script::Value& result) override;

    UseScriptType mUseSystemAssm;

protected:
    void DisposeNoGcCode() override;

private:
    std::unique_ptr<CodeTool_SYS> mCodeTool;
    bool mProjectLoaded = false;
};

namespace Script {
// Lets GameCore::InitGameCore create ScriptManager. Call once at start-up.
void InstallScriptBridge();
}  // namespace Script

}  // namespace Corvantis
