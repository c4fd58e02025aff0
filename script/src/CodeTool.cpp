#include <span>

#include <corvantis/core/DLog.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/ModuleLoader.h>
#include <engine/errors.h>

namespace Corvantis {

using Script::ObjectPtr;
using Script::TypeInfo;
using Script::Value;

namespace {

std::span<const Script::FieldInfo> FieldsOf(IType* type) {
    const TypeInfo* clr = type ? type->TypeForCLR() : nullptr;
    if (!clr) {
        return {};
    }
    return clr->Fields();
}

}  // namespace

Value Method_CS::Invoke(const ObjectPtr& obj, std::span<const Value> parameters) {
    return SMethod->Call(obj.get(), parameters);
}

// ---- CodeToolBase ----

IType* CodeToolBase::GetLType(const std::string&) { return nullptr; }

IType* CodeToolBase::GetObjectType(const Script::Object* obj) {
    if (!obj) {
        throw Engine::ArgumentNullError("GetObjectType _obj = null");
    }
    return nullptr;
}

bool CodeToolBase::IsLSType(const TypeInfo*) { return false; }
IType* CodeToolBase::GetListChildType(IType*) { return nullptr; }

// Entry i describes field i of Fields(), the same position GetMemberByIndex uses. A descriptor
// that is not a SystemType gives null. The list is built on first use and stored in the
// descriptor, so the pointer is good for as long as that descriptor lives.
const std::vector<IType*>* CodeToolBase::GetFieldTypes(IType* type) {
    if (!type) {
        throw Engine::ArgumentNullError("Base GetFieldType _type =");
    }
    auto* system = dynamic_cast<SystemType*>(type);
    if (!system) {
        return nullptr;
    }
    if (!system->mFieldTypesBuilt) {
        std::vector<IType*> types;
        // Only the direct fields are resolved here; their own field lists wait until asked for, so
        // a class with a field of its own type does not recurse.
        for (const Script::FieldInfo& field : FieldsOf(type)) {
            types.push_back(GetICLRTypeAss(field.FieldType));
        }
        system->FieldTypes = std::move(types);
        system->mFieldTypesBuilt = true;
    }
    return &system->FieldTypes;
}

std::shared_ptr<MethodBase> CodeToolBase::GetLMethod(IType*, const std::string&, std::int32_t) { return nullptr; }

Value CodeToolBase::CallMethodNoTry(MethodBase* method, const ObjectPtr& self, Params params) {
    if (!method) {
        throw Engine::NullReferenceError("Object reference not set to an instance of an object. (no such method)");
    }
    return method->Invoke(self, params);
}

// An exception derived from std::exception is logged and becomes an empty Value, so the caller
// cannot tell a failed call from one that returned an empty Value. CallMethodNoTry lets the
// failure through.
Value CodeToolBase::CallMethod(MethodBase* method, const ObjectPtr& self, Params params) {
    try {
        return CallMethodNoTry(method, self, params);
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
        return Value();
    }
}

Value CodeToolBase::CallMethodByName(const std::string& name, const ObjectPtr&, Params) {
    if (name.empty()) {
        throw Engine::ArgumentNullError("CallMethodByName _name = null");
    }
    return Value();
}

Value CodeToolBase::GetTargetMemberByKey(const std::string&, const ObjectPtr&) { return Value(); }
Value CodeToolBase::GetTargetMemberByIndex(std::int32_t, const ObjectPtr&) { return Value(); }
Value CodeToolBase::GetMemberByKey(IType*, const std::string&, const Script::Object*) { return Value(); }
Value CodeToolBase::GetMemberByIndex(IType*, std::int32_t, const Script::Object*) { return Value(); }

void CodeToolBase::SetTargetMember(const ObjectPtr& target, std::int32_t index, const Value& value) {
    SetMember(GetObjectType(target), index, value, target.get());
}

void CodeToolBase::SetTargetMember(const ObjectPtr& target, const std::string& key, const Value& value) {
    SetMember(GetObjectType(target), key, value, target.get());
}

void CodeToolBase::SetMember(IType*, std::int32_t, const Value&, Script::Object*) {}
void CodeToolBase::SetMember(IType*, const std::string&, const Value&, Script::Object*) {}
ObjectPtr CodeToolBase::GetCSLEObjectParmasByType(IType*, Params) { return nullptr; }

// An unknown name reaches GetCSLEObjectParmasByType as a null type. The base answers that with
// null, but CodeTool_SYS throws ArgumentNullError after its GetLType has logged the name.
ObjectPtr CodeToolBase::GetCSLEObjectParmas(const std::string& classname, Params params) {
    if (classname.empty()) {
        return nullptr;
    }
    return GetCSLEObjectParmasByType(GetLType(classname), params);
}

std::shared_ptr<UpdateSpace::UpdateBase> CodeToolBase::GetUpdateObjectAction(const std::string&, const std::string&,
                                                                             const ObjectPtr&) {
    return nullptr;
}

const TypeInfo* CodeToolBase::GetAssType(const std::string&) { return nullptr; }

IType* CodeToolBase::GetICLRTypeAss(const TypeInfo* type) {
    return type ? KeepDescriptor(std::make_unique<SystemType>(type)) : nullptr;
}

const Script::MethodInfo* CodeToolBase::FindDelegateMethod(const std::string& function, IType* classtype,
                                                           const ObjectPtr& target) {
    if (!classtype || !target) {
        return nullptr;
    }
    std::shared_ptr<MethodBase> method = GetLMethod(classtype, function, 0);
    return method ? method->Info() : nullptr;
}

void CodeToolBase::OnBindFailure(const std::string& function, IType* classtype, const std::string& error) {
    DLog::LogErrorFormat("_classtype = {0},_Function = {1},error = {2}", classtype ? classtype->Name() : std::string(),
                         function, error);
}

// Takes ownership. The returned pointer stays good while the list grows, because the vector moves
// the unique_ptrs and not the descriptors they own.
IType* CodeToolBase::KeepDescriptor(std::unique_ptr<IType> descriptor) {
    std::lock_guard lock(mKeptMutex);
    mKept.push_back(std::move(descriptor));
    return mKept.back().get();
}

// ---- CodeTool_SYS ----

namespace {

// One counter serves the tables of all tools, so two tables differ in version even when they hold
// the same classes. Relaxed order is enough because only uniqueness matters.
std::uint64_t NextClassSetVersion() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

const CodeTool_SYS::ClassTable* CodeTool_SYS::EmptyTable() {
    static const ClassTable empty = [] {
        ClassTable table;
        table.Version = NextClassSetVersion();
        return table;
    }();
    return &empty;
}

// Builds a complete table aside and swaps it in with a single pointer store, so a reader sees
// either the former class set or the new one, not a half-filled map. Earlier tables stay in
// mTables because a reader may still hold a pointer into one.
void CodeTool_SYS::PublishTable() {
    auto table = std::make_unique<ClassTable>();
    table->Version = NextClassSetVersion();
    for (const std::string& key : mAssembType.Keys()) {
        if (std::optional<const TypeInfo*> type = mAssembType.TryGet(key)) {
            table->ByKey.emplace(key, *type);
            // A type without a descriptor is stored with null: GetICLRTypeAss treats that as a
            // miss, while IsLSType still counts the type.
            std::optional<IType*> descriptor = mMapType.TryGet(*type);
            table->ByType.emplace(*type, descriptor ? *descriptor : nullptr);
        }
    }
    std::lock_guard lock(mTableMutex);
    mTables.push_back(std::move(table));
    mTable.store(mTables.back().get(), std::memory_order_release);
}

// The first class registered under a key wins. A module of three classes, one of them with a known
// key, adds two and returns 2. Publishing once after the loop makes the new classes visible
// together; with nothing new, the table and its version stay unchanged.
std::size_t CodeTool_SYS::AddAssembly(Script::Module& module) {
    std::size_t added = 0;
    for (const TypeInfo* type : module.Types()) {
        std::string key = KeyOf(*type);
        if (!mAssembType.ContainsKey(key)) {
            mAssembType.Set(key, type);
            // Has to run before PublishTable, which copies the descriptor from mMapType into the
            // new table.
            GetICLRTypeAss(type);  // the descriptor the table hands out
            ++added;
        }
    }
    mAssembly = &module;
    if (added > 0) {
        PublishTable();
    }
    return added;
}

std::size_t CodeTool_SYS::AddAssemblyType(const Script::Bytes* dll, const Script::Bytes* pdb) {
    (void)pdb;  // symbol files carry nothing the registry needs
    if (!dll) {
        throw Engine::ArgumentNullError("AddAssemblyType bytes 不可为null");
    }
    return AddAssembly(Script::LoadModuleFromBytes(*dll));
}

const TypeInfo* CodeTool_SYS::GetAssType(const std::string& name) {
    const ClassTable& table = Table();
    auto it = table.ByKey.find(std::string_view(name));
    return it == table.ByKey.end() ? nullptr : it->second;
}

// Tries the published table, then mMapType, and makes a descriptor only when both miss. Reusing
// the cached one also keeps the field list GetFieldTypes stored in it; the base version makes a
// new descriptor on each call.
IType* CodeTool_SYS::GetICLRTypeAss(const TypeInfo* type) {
    if (!type) {
        return nullptr;
    }
    const ClassTable& table = Table();
    if (auto it = table.ByType.find(type); it != table.ByType.end() && it->second) {
        return it->second;
    }
    if (std::optional<IType*> known = mMapType.TryGet(type)) {
        return *known;
    }
    IType* descriptor = KeepDescriptor(std::make_unique<SystemType>(type));
    mMapType.Set(type, descriptor);
    return descriptor;
}

IType* CodeTool_SYS::GetLType(const std::string& name) {
    const TypeInfo* type = GetAssType(name);
    if (!type) {
        DLog::LogError("GetLType 没找到类型:" + name + "|");
        return nullptr;
    }
    return GetICLRTypeAss(type);
}

IType* CodeTool_SYS::GetObjectType(const Script::Object* obj) {
    if (!obj) {
        throw Engine::ArgumentNullError("SYS GetObjectType _obj = null");
    }
    return GetICLRTypeAss(&obj->GetType());
}

// True only for classes in the published table, so an existing class whose module was not added
// gives false.
bool CodeTool_SYS::IsLSType(const TypeInfo* type) {
    if (!type || type->Category() != Script::TypeCategory::Class) {
        return false;
    }
    return Table().ByType.count(type) != 0;
}

IType* CodeTool_SYS::GetListChildType(IType* type) {
    const TypeInfo* clr = type ? type->TypeForCLR() : nullptr;
    if (!clr || !clr->IsGeneric()) {
        return nullptr;
    }
    std::vector<const TypeInfo*> arguments = clr->GenericArguments();
    if (arguments.empty()) {
        DLog::LogError("GetListChildType: the generic type " + clr->FullName() + " has no type arguments");
        return nullptr;
    }
    return GetICLRTypeAss(arguments.front());
}

// The parameter count is ignored: FindMethod chooses by name alone, so the caller must pass
// arguments that fit the method it finds.
std::shared_ptr<MethodBase> CodeTool_SYS::GetLMethod(IType* type, const std::string& funname, std::int32_t) {
    const TypeInfo* clr = type ? type->TypeForCLR() : nullptr;
    const Script::MethodInfo* method = clr ? clr->FindMethod(funname) : nullptr;
    return method ? std::make_shared<Method_CS>(method) : nullptr;
}

// An empty name, a null object or an object of an unregistered class quietly gives an empty Value.
// A missing method on a registered class is logged instead, because CallMethod catches the error
// CallMethodNoTry throws for a null method.
Value CodeTool_SYS::CallMethodByName(const std::string& name, const ObjectPtr& self, Params params) {
    if (name.empty() || !self || !IsLSType(&self->GetType())) {
        return Value();
    }
    std::shared_ptr<MethodBase> method =
        GetLMethod(GetObjectType(self), name, static_cast<std::int32_t>(params.size()));
    return CallMethod(method.get(), self, params);
}

Value CodeTool_SYS::GetTargetMemberByKey(const std::string& key, const ObjectPtr& target) {
    return target ? GetMemberByKey(GetObjectType(target), key, target.get()) : Value();
}

Value CodeTool_SYS::GetTargetMemberByIndex(std::int32_t index, const ObjectPtr& target) {
    return target ? GetMemberByIndex(GetObjectType(target), index, target.get()) : Value();
}

Value CodeTool_SYS::GetMemberByKey(IType* type, const std::string& key, const Script::Object* obj) {
    if (!type) {
        throw Engine::ArgumentNullError("Base GetMember _type = null");
    }
    const TypeInfo* clr = type->TypeForCLR();
    const Script::FieldInfo* field = clr ? clr->FindField(key) : nullptr;
    if (!field) {
        throw Engine::NullReferenceError("Base GetMember FieldInfo pi = null");
    }
    return field->GetValue(obj);
}

Value CodeTool_SYS::GetMemberByIndex(IType* type, std::int32_t index, const Script::Object* obj) {
    if (!type) {
        throw Engine::ArgumentNullError("Base GetMember _type = null");
    }
    std::span<const Script::FieldInfo> fields = FieldsOf(type);
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) {
        throw Engine::ArgumentOutOfRangeError(
            Format("Base GetMember _index 越界 index = {0} Fieldinfo数组长度 = ", index));
    }
    return fields[static_cast<std::size_t>(index)].GetValue(obj);
}

void CodeTool_SYS::SetMember(IType* type, std::int32_t index, const Value& value, Script::Object* target) {
    if (!type) {
        return;
    }
    std::span<const Script::FieldInfo> fields = FieldsOf(type);
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) {
        throw Engine::ArgumentOutOfRangeError(
            Format("Base SetMember _index 越界 index = {0} Fieldinfo数组长度 = {1}", index, fields.size()));
    }
    fields[static_cast<std::size_t>(index)].SetValue(target, value);
}

void CodeTool_SYS::SetMember(IType* type, const std::string& key, const Value& value, Script::Object* target) {
    if (!type) {
        return;
    }
    const TypeInfo* clr = type->TypeForCLR();
    const Script::FieldInfo* field = clr ? clr->FindField(key) : nullptr;
    if (!field) {
        throw Engine::NullReferenceError("SYS SetMember pi = null ,_key = " + key);
    }
    field->SetValue(target, value);
}

ObjectPtr CodeTool_SYS::GetCSLEObjectParmasByType(IType* type, Params params) {
    const TypeInfo* clr = type ? type->TypeForCLR() : nullptr;
    if (!clr) {
        throw Engine::ArgumentNullError("SYS GetCSLEObjectParmasByType _type = null");
    }
    return clr->CreateInstance(params);
}

// The update object is named after its target, for example Shop->Tick for class Shop and function
// Tick. An unknown class or an empty callback gives null.
std::shared_ptr<UpdateSpace::UpdateBase> CodeTool_SYS::GetUpdateObjectAction(const std::string& function,
                                                                             const std::string& classname,
                                                                             const ObjectPtr& target) {
    IType* type = GetLType(classname);
    if (!type) {
        return nullptr;
    }
    auto callback = GetCSLEDelegate<std::function<void()>>(function, type, target);
    if (!callback) {
        return nullptr;
    }
    return std::make_shared<UpdateSpace::UpdateObject>(Format("{0}->{1}", classname, function), std::move(callback));
}

// The maps are cleared first because PublishTable copies from them; the result is an empty table
// with a new version. Descriptors and older tables stay in mKept and mTables, so pointers to them
// still point to live objects.
void CodeTool_SYS::DisposeNoGcCode() {
    mAssembType.Clear();
    mMapType.Clear();
    mAssembly = nullptr;
    PublishTable();
}

void CodeTool_SYS::OnBindFailure(const std::string& function, IType* classtype, const std::string& error) {
    CodeToolBase::OnBindFailure(function, classtype, error);
}

// ---- CodeTool_CS ----

std::size_t CodeTool_CS::AddAssemblyType(Script::Module& module) {
    // A module is taken in once, by full name. A second call returns 0 and does not pick up
    // classes defined since, so define them all before adding it.
    if (mMapAssembly.ContainsKey(module.FullName())) {
        return 0;
    }
    mMapAssembly.Set(module.FullName(), &module);
    return AddAssembly(module);
}

std::size_t CodeTool_CS::AddAssemblyByType(const TypeInfo& type) {
    Script::Module* module = type.DefiningModule();
    return module ? AddAssemblyType(*module) : 0;
}

void CodeTool_CS::DisposeNoGcCode() { DLog::LogError("Assembly 无法直接卸载.如有卸载需求请使用IL模式."); }

// The named class must have the method, but the one returned is looked up on the target's own
// type, which may differ from the named class.
const Script::MethodInfo* CodeTool_CS::FindDelegateMethod(const std::string& function, IType* classtype,
                                                          const ObjectPtr& target) {
    if (!classtype || !target || !GetLMethod(classtype, function, 0)) {
        return nullptr;
    }
    return target->GetType().FindMethod(function);
}

// Throws where the base only logs, so a signature mismatch reaches the caller as an error.
void CodeTool_CS::OnBindFailure(const std::string& function, IType*, const std::string& error) {
    throw Engine::ArgumentError("Cannot bind to the target method " + function +
                                " because its signature is not compatible with that of the callback: " + error);
}

}  // namespace Corvantis
