#pragma once
// The code tools: every name-based service of the script bridge (find a script type by
// name, describe it, create instances, call methods by name, read and write fields by
// name or position, bind a method as a typed callback or as an update object).
//
// CodeTool_SYS keys script classes by full (namespace-qualified) name, CodeTool_CS by
// simple name. Descriptors (IType) are owned by the tool and stay valid until the tool
// is destroyed, also across Dispose.
//
// Errors are raised as Engine errors where the caller broke a rule (missing type, missing
// field, index out of range, wrong argument kinds); lookups that can simply fail are
// logged and answered with none.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <corvantis/core/CoreBase.h>
#include <corvantis/core/SafeContainers.h>
#include <corvantis/core/UpdateObjects.h>
#include <corvantis/script/IType.h>
#include <corvantis/script/Module.h>
#include <corvantis/script/Object.h>
#include <corvantis/script/Reflect.h>
#include <corvantis/script/TypeInfo.h>
#include <corvantis/script/Value.h>

namespace Corvantis {

class MethodBase {
public:
    virtual ~MethodBase() = default;
    virtual Script::Value Invoke(const Script::ObjectPtr& obj, std::span<const Script::Value> parameters) = 0;
    virtual const Script::MethodInfo* Info() const = 0;
};

class Method_CS final : public MethodBase {
public:
    explicit Method_CS(const Script::MethodInfo* method) : SMethod(method) {}
    Script::Value Invoke(const Script::ObjectPtr& obj, std::span<const Script::Value> parameters) override;
    const Script::MethodInfo* Info() const override { return SMethod; }

    const Script::MethodInfo* SMethod;
};

class CodeToolBase : public CoreBase {
public:
    using Value = Script::Value;
    using ObjectPtr = Script::ObjectPtr;
    using Params = std::span<const Script::Value>;

    ~CodeToolBase() override = default;

    virtual IType* GetLType(const std::string& name);
    virtual IType* GetObjectType(const Script::Object* obj);
    IType* GetObjectType(const ObjectPtr& obj) { return GetObjectType(obj.get()); }
    virtual bool IsLSType(const Script::TypeInfo* type);
    virtual IType* GetListChildType(IType* type);
    // The member types in member-index order; nullptr for a descriptor that is not a
    // SystemType. A missing type raises "Base GetFieldType _type =".
    const std::vector<IType*>* GetFieldTypes(IType* type);
    virtual std::shared_ptr<MethodBase> GetLMethod(IType* type, const std::string& funname, std::int32_t pamcount);
    Value CallMethodNoTry(MethodBase* method, const ObjectPtr& self, Params params);
    // As CallMethodNoTry; an error (a missing method included) is logged and gives none.
    Value CallMethod(MethodBase* method, const ObjectPtr& self, Params params);
    virtual Value CallMethodByName(const std::string& name, const ObjectPtr& self, Params params);
    virtual Value GetTargetMemberByKey(const std::string& key, const ObjectPtr& target);
    virtual Value GetTargetMemberByIndex(std::int32_t index, const ObjectPtr& target);
    virtual Value GetMemberByKey(IType* type, const std::string& key, const Script::Object* obj);
    virtual Value GetMemberByIndex(IType* type, std::int32_t index, const Script::Object* obj);
    void SetTargetMember(const ObjectPtr& target, std::int32_t index, const Value& value);
    void SetTargetMember(const ObjectPtr& target, const std::string& key, const Value& value);
    virtual void SetMember(IType* type, std::int32_t index, const Value& value, Script::Object* target);
    virtual void SetMember(IType* type, const std::string& key, const Value& value, Script::Object* target);
    virtual ObjectPtr GetCSLEObjectParmasByType(IType* type, Params params);
    ObjectPtr GetCSLEObjectParmas(const std::string& classname, Params params);
    virtual std::shared_ptr<UpdateSpace::UpdateBase> GetUpdateObjectAction(const std::string& function,
                                                                           const std::string& classname,
                                                                           const ObjectPtr& target);

    // A callback of type K (a std::function) bound to the named parameterless-lookup
    // method on target; empty when the type, target or method is missing or (CodeTool_SYS)
    // the method does not fit K.
    template <class K>
    K GetCSLEDelegate(const std::string& function, IType* classtype, const ObjectPtr& target) {
        return BindDelegate<K>(function, classtype, target);
    }

    // The script class registered under name, or nullptr.
    virtual const Script::TypeInfo* GetAssType(const std::string& name);
    // For code that bypasses the per-member calls (the serializer's compiled codecs): a
    // number, unique in the process, that changes whenever the set of classes this tool
    // serves changes; 0 when the tool answers member access in a way of its own, so only
    // the per-member calls above may be used.
    virtual std::uint64_t ClassSetVersion() const { return 0; }
    // The one descriptor of a class, made on first request.
    virtual IType* GetICLRTypeAss(const Script::TypeInfo* type);

protected:
    // The method a callback binds to, or nullptr (already reported) when there is none.
    virtual const Script::MethodInfo* FindDelegateMethod(const std::string& function, IType* classtype,
                                                         const ObjectPtr& target);
    // A method that does not fit the callback type: CodeTool_SYS logs, CodeTool_CS raises.
    virtual void OnBindFailure(const std::string& function, IType* classtype, const std::string& error);

    // The descriptors this tool made; kept until the tool is destroyed.
    IType* KeepDescriptor(std::unique_ptr<IType> descriptor);

private:
    template <class R, class... Args>
    static std::string SignatureMismatch(const Script::MethodInfo& method);
    template <class K>
    K BindDelegate(const std::string& function, IType* classtype, const ObjectPtr& target);

    std::mutex mKeptMutex;
    std::vector<std::unique_ptr<IType>> mKept;
};

// The tool keyed by full names; modules are added whole and never unloaded.
class CodeTool_SYS : public CodeToolBase {
public:
    CodeTool_SYS() = default;
    ~CodeTool_SYS() override { Dispose(); }

    // Registers every class of the module under its full name; the first class of a key
    // wins. Returns the number of classes added.
    std::size_t AddAssembly(Script::Module& module);
    // Loads a module from its bytes (see ModuleLoader.h) and adds its classes. Missing
    // bytes raise "AddAssemblyType bytes 不可为null".
    std::size_t AddAssemblyType(const Script::Bytes* dll, const Script::Bytes* pdb);

    using CodeToolBase::GetObjectType;
    IType* GetLType(const std::string& name) override;
    IType* GetObjectType(const Script::Object* obj) override;
    bool IsLSType(const Script::TypeInfo* type) override;
    IType* GetListChildType(IType* type) override;
    std::shared_ptr<MethodBase> GetLMethod(IType* type, const std::string& funname, std::int32_t pamcount) override;
    Value CallMethodByName(const std::string& name, const ObjectPtr& self, Params params) override;
    Value GetTargetMemberByKey(const std::string& key, const ObjectPtr& target) override;
    Value GetTargetMemberByIndex(std::int32_t index, const ObjectPtr& target) override;
    Value GetMemberByKey(IType* type, const std::string& key, const Script::Object* obj) override;
    Value GetMemberByIndex(IType* type, std::int32_t index, const Script::Object* obj) override;
    void SetMember(IType* type, std::int32_t index, const Value& value, Script::Object* target) override;
    void SetMember(IType* type, const std::string& key, const Value& value, Script::Object* target) override;
    ObjectPtr GetCSLEObjectParmasByType(IType* type, Params params) override;
    std::shared_ptr<UpdateSpace::UpdateBase> GetUpdateObjectAction(const std::string& function,
                                                                   const std::string& classname,
                                                                   const ObjectPtr& target) override;
    const Script::TypeInfo* GetAssType(const std::string& name) override;
    IType* GetICLRTypeAss(const Script::TypeInfo* type) override;
    std::uint64_t ClassSetVersion() const override { return Table().Version; }

    Script::Module* mAssembly = nullptr;

protected:
    // The classes this tool serves as one immutable table: look-ups read it without a
    // lock or a key copy; AddAssembly and Dispose publish a new one. Older tables are kept
    // until the tool goes, so a reader on another thread never meets a freed one.
    struct ClassTable {
        struct TextHash {
            using is_transparent = void;
            std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
        };
        std::uint64_t Version = 0;
        std::unordered_map<std::string, const Script::TypeInfo*, TextHash, std::equal_to<>> ByKey;
        std::unordered_map<const Script::TypeInfo*, IType*> ByType;  // the registered classes
    };
    const ClassTable& Table() const { return *mTable.load(std::memory_order_acquire); }
    void PublishTable();

    void DisposeNoGcCode() override;
    virtual std::string KeyOf(const Script::TypeInfo& type) const { return type.FullName(); }
    void OnBindFailure(const std::string& function, IType* classtype, const std::string& error) override;

    SafeMap<std::string, const Script::TypeInfo*> mAssembType;
    // Descriptors by class (one per class, so two classes that share a key never share
    // a descriptor).
    SafeMap<const Script::TypeInfo*, IType*> mMapType;

private:
    std::mutex mTableMutex;
    std::vector<std::unique_ptr<const ClassTable>> mTables;
    std::atomic<const ClassTable*> mTable{EmptyTable()};
    static const ClassTable* EmptyTable();
};

// The tool keyed by simple names; each module is added once, by its full name. Its
// classes cannot be released.
class CodeTool_CS final : public CodeTool_SYS {
public:
    CodeTool_CS() = default;
    ~CodeTool_CS() override { Dispose(); }

    std::size_t AddAssemblyType(Script::Module& module);
    // Adds the module that defines the class.
    std::size_t AddAssemblyByType(const Script::TypeInfo& type);

    std::shared_ptr<UpdateSpace::UpdateBase> GetUpdateObjectAction(const std::string&, const std::string&,
                                                                   const ObjectPtr&) override {
        return nullptr;
    }

protected:
    void DisposeNoGcCode() override;
    std::string KeyOf(const Script::TypeInfo& type) const override { return type.Name(); }
    const Script::MethodInfo* FindDelegateMethod(const std::string& function, IType* classtype,
                                                 const ObjectPtr& target) override;
    void OnBindFailure(const std::string& function, IType* classtype, const std::string& error) override;

private:
    SafeMap<std::string, Script::Module*> mMapAssembly;
};

// ---- template implementation ----

template <class R, class... Args>
std::string CodeToolBase::SignatureMismatch(const Script::MethodInfo& method) {
    const Script::TypeInfo* wanted[] = {&Script::TypeOf<std::decay_t<Args>>()..., nullptr};
    if (method.Parameters.size() != sizeof...(Args)) {
        return "the method takes " + std::to_string(method.Parameters.size()) + " arguments, the callback " +
               std::to_string(sizeof...(Args));
    }
    for (std::size_t i = 0; i < sizeof...(Args); ++i) {
        if (method.Parameters[i] != wanted[i] && wanted[i]->Category() != Script::TypeCategory::Any) {
            return "argument " + std::to_string(i) + " is " + method.Parameters[i]->FullName() + ", the callback's " +
                   wanted[i]->FullName();
        }
    }
    if constexpr (std::is_void_v<R>) {
        if (method.ReturnType) {
            return "the method returns " + method.ReturnType->FullName() + ", the callback nothing";
        }
    } else if constexpr (!std::is_same_v<std::decay_t<R>, Script::Value>) {
        if (method.ReturnType != &Script::TypeOf<std::decay_t<R>>()) {
            return "the method returns " +
                   std::string(method.ReturnType ? method.ReturnType->FullName() : std::string("nothing")) +
                   ", the callback " + Script::TypeOf<std::decay_t<R>>().FullName();
        }
    }
    return {};
}

namespace detail {
template <class K>
struct CallbackTraits;
template <class R, class... Args>
struct CallbackTraits<std::function<R(Args...)>> {
    using Result = R;
};
}  // namespace detail

template <class K>
K CodeToolBase::BindDelegate(const std::string& function, IType* classtype, const ObjectPtr& target) {
    const Script::MethodInfo* method = FindDelegateMethod(function, classtype, target);
    if (!method) {
        return K();
    }
    return [&]<class R, class... Args>(std::function<R(Args...)>*) -> K {
        std::string error = SignatureMismatch<R, Args...>(*method);
        if (error.empty() && !method->IsStatic && !method->DeclaringType->IsInstance(target.get())) {
            error = "the target is a " + target->GetType().FullName() + ", the method belongs to " +
                    method->DeclaringType->FullName();
        }
        if (!error.empty()) {
            OnBindFailure(function, classtype, error);
            return K();
        }
        return [method, target](Args... args) -> R {
            Script::Value values[] = {Script::ToValue(std::forward<Args>(args))..., Script::Value()};
            Script::Value result = method->Call(target.get(), std::span<const Script::Value>(values, sizeof...(Args)));
            if constexpr (!std::is_void_v<R>) {
                return Script::FromValue<std::decay_t<R>>(result);
            }
        };
    }(static_cast<K*>(nullptr));
}

}  // namespace Corvantis
