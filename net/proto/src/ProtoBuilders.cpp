/*
 * Turns script objects into numbered wire fields and back by asking the code tool about their
 * classes. Both roots first look for a compiled codec unless the reflective path is asked for, and
 * otherwise walk the members here. Writing recurses between WriteMembers and WriteChild, which
 * share one WriteContext and fill a separate writer for each nested object. Reading first builds a
 * tree of builders from the class alone, creating nested objects as it goes; ReadFields then hands
 * the data behind each field header to the builder with that number. Field numbers are the member
 * index plus 1, so both directions depend on the same member order.
 */
#include <algorithm>

#include <corvantis/core/DLog.h>
#include <corvantis/net/ProtoBuilders.h>
#include <engine/errors.h>

#include "ProtoCodec.h"

namespace Corvantis::ProtoCSLS {

using Script::ObjectPtr;
using Script::TypeCategory;
using Script::TypeInfo;
using Script::Value;

namespace {

// Raises both for a missing type and for one without a class, so callers can use the reference
// without a test.
const TypeInfo& ClrOf(IType* type) {
    const TypeInfo* clr = type ? type->TypeForCLR() : nullptr;
    if (!clr) {
        throw Engine::NullReferenceError("a member type has no class behind it");
    }
    return *clr;
}

using Compiled::CheckDepth;

// Reached only when the caller asked for CodecPath::Compiled; otherwise the work goes on
// reflectively.
[[noreturn]] void NoCompiledCodec(const std::string& name) {
    throw Engine::InvalidOperationError("the class " + name + " has no compiled codec for this code tool");
}

// The writer and MakeMember both use this test, so the arrays that can be written are the ones
// that get a builder for reading. A type without an element type gives false.
bool IsDefaultArrayElement(const TypeInfo& array) {
    const TypeInfo* element = array.ElementType();
    return element && element->Category() == TypeCategory::Scalar &&
           (element->ValueKind() == Script::Kind::Int32 || element->ValueKind() == Script::Kind::Single);
}

// ---- writing ----

// What one write learns about each class it meets, so the tool is asked once per class.
struct ClassFacts {
    const TypeInfo* clr;
    bool isScript;
    // Null for a class that is not a script class, whose fieldCount is then 0.
    IType* type;
    std::size_t fieldCount;
};

struct WriteContext {
    CodeToolBase* tool;
    std::vector<const Script::Object*> writing;  // the objects whose members are being written
    std::vector<ClassFacts> facts;

    // Finds the class by address and asks the tool on a miss. The reference points into the vector
    // and may dangle after a later call adds a class, so copy the result if other objects are
    // written while it is in use.
    const ClassFacts& Facts(const Script::Object& obj) {
        const TypeInfo* clr = &obj.GetType();
        for (const ClassFacts& f : facts) {
            if (f.clr == clr) {
                return f;
            }
        }
        ClassFacts f{clr, tool->IsLSType(clr), nullptr, 0};
        if (f.isScript) {
            f.type = tool->GetObjectType(&obj);
            const std::vector<IType*>* fields = tool->GetFieldTypes(f.type);
            f.fieldCount = fields ? fields->size() : 0;
        }
        facts.push_back(f);
        return facts.back();
    }
};

// The writers of nested objects, one per nesting level, kept between writes.
ProtoBufferWriterCSLS& NestedWriter(int depth) {
    // Holding the writers by pointer keeps a returned reference valid while deeper levels make the
    // vector grow. A level's content lasts only until the next request for that level, so the
    // parent must take it over before it writes a sibling.
    thread_local std::vector<std::unique_ptr<ProtoBufferWriterCSLS>> pool;
    auto level = static_cast<std::size_t>(depth);
    while (pool.size() <= level) {
        pool.push_back(std::make_unique<ProtoBufferWriterCSLS>());
    }
    ProtoBufferWriterCSLS& writer = *pool[level];
    writer.Reset();
    return writer;
}

void WriteChild(WriteContext& ctx, const Value& value, ProtoBufferWriterCSLS& writer, bool asElement, int depth);

void WriteMembers(WriteContext& ctx, const ObjectPtr& obj, ProtoBufferWriterCSLS& writer, int depth) {
    const TypeInfo& clr = obj->GetType();
    CheckDepth(depth, clr);
    // Only the objects on the way down from the root are listed. One object may therefore sit in
    // two sibling members and is written twice; only a path that comes back to itself is refused.
    if (std::find(ctx.writing.begin(), ctx.writing.end(), obj.get()) != ctx.writing.end()) {
        throw Engine::InvalidOperationError("an object of class " + clr.FullName() +
                                            " refers to itself through its members; a cyclic graph cannot be written");
    }
    ctx.writing.push_back(obj.get());
    // A copy, because WriteChild can add classes and so move the vector's contents.
    const ClassFacts facts = ctx.Facts(*obj);
    IType* type = facts.type ? facts.type : ctx.tool->GetObjectType(obj);
    // For a class that is not a script class the count is 0 and nothing is written.
    for (std::size_t i = 0; i < facts.fieldCount; ++i) {
        WriteChild(ctx, ctx.tool->GetMemberByIndex(type, static_cast<std::int32_t>(i), obj.get()), writer, false,
                   depth);
    }
    ctx.writing.pop_back();
}

// Writes one member or list element. The field number has to end one further on whether or not
// anything was written, since numbers come from position: with members 1 and 3 set and 2 none, the
// third must still go out as 3.
void WriteChild(WriteContext& ctx, const Value& value, ProtoBufferWriterCSLS& writer, bool asElement, int depth) {
    if (value.IsNone()) {
        writer.FieldNumberForward();
        return;
    }
    if (!value.IsObject()) {
        writer.Write(value);
        return;
    }
    const ObjectPtr& obj = value.AsObject();
    const TypeInfo& clr = obj->GetType();
    if (ctx.Facts(*obj).isScript) {
        // The nested object is written in full to its own writer first, because its length has to
        // stand before its bytes and is not known until then.
        ProtoBufferWriterCSLS& nested = NestedWriter(depth + 1);
        WriteMembers(ctx, obj, nested, depth + 1);
        // An object that writes nothing is left out, except as a list element, where an
        // empty field keeps the list's length.
        if (nested.Length() > 0 || asElement) {
            writer.WriteFieldHeader(WireType::String);
            writer.FieldNumberForward();
            writer.WriteBytes(nested.Written());
        } else {
            writer.FieldNumberForward();
        }
        return;
    }
    if (clr.Category() == TypeCategory::List || (clr.IsArray() && IsDefaultArrayElement(clr))) {
        // A list counts as a level too, so lists nested in lists reach the limit even with no
        // script object between them.
        CheckDepth(depth, clr);
        if (clr.Category() == TypeCategory::List) {
            const auto& list = static_cast<const Script::ListBase&>(*obj);
            for (std::size_t i = 0; i < list.Count(); ++i) {
                WriteChild(ctx, list.GetItem(i), writer, true, depth + 1);
                // Each element goes out under the list's own number: WriteChild moves forward and
                // this steps back. For a list at number 3 with two elements the number runs 3, 4,
                // 3, 4, 3, and the step after the loop leaves it at 4 for the next member. An
                // empty list takes only that last step.
                writer.FieldNumberBack();
            }
        } else {
            const auto& array = static_cast<const Script::ArrayBase&>(*obj);
            for (std::size_t i = 0; i < array.Length(); ++i) {
                WriteChild(ctx, array.GetItem(i), writer, true, depth + 1);
                writer.FieldNumberBack();
            }
        }
        writer.FieldNumberForward();
        return;
    }
    // Arrays of other element types end here, even empty ones; the message tells the script to use
    // a list.
    if (clr.IsArray()) {
        throw Engine::NullReferenceError("write Array类型未能支持，请使用list<>(" + obj->ToString() + "|" +
                                         clr.FullName() + ")");
    }
    // What is left is an object that is neither a script object, a list nor an array; the writer
    // decides how to handle it.
    writer.Write(value);
}

// ---- reading ----

}  // namespace

// What a read learns about the classes it meets, and the classes being built above the
// current member (to refuse a class that contains itself).
struct ReadContext {
    CodeToolBase* tool;
    // BuilderObjectCELSClass pushes its class before making its members and pops it afterwards, so
    // siblings do not see each other here.
    std::vector<const TypeInfo*> chain;
    std::vector<std::pair<const TypeInfo*, bool>> scriptTypes;

    bool IsScript(const TypeInfo* clr) {
        for (const auto& [type, isScript] : scriptTypes) {
            if (type == clr) {
                return isScript;
            }
        }
        bool isScript = tool->IsLSType(clr);
        scriptTypes.emplace_back(clr, isScript);
        return isScript;
    }
};

namespace {
std::unique_ptr<BuilderObjectBase> MakeMember(ReadContext& ctx, IType* fieldtype, std::int32_t fieldindex,
                                              std::int32_t number, Script::Object* parent, IType* parenttype,
                                              int depth);
}  // namespace

// Slots are indexed directly by field number: storing number 3 in an empty map makes slots 0 to 3,
// with 0 to 2 empty. When the number is taken the first builder stays, the result is false, and
// the refused builder is destroyed with the parameter.
bool MemberMap::emplace(std::int32_t number, std::unique_ptr<BuilderObjectBase> member) {
    if (number < 0) {
        throw Engine::ArgumentOutOfRangeError("a member builder needs a field number of 0 or more");
    }
    auto index = static_cast<std::size_t>(number);
    if (index >= mSlots.size()) {
        mSlots.resize(index + 1);
    }
    if (mSlots[index]) {
        return false;
    }
    mSlots[index] = std::move(member);
    return true;
}

// ---- writer builders ----

void BuilderObjectWriterBaseCSLS::BuildChild(CodeToolBase* codetool, const Value& fieldobj,
                                             ProtoBufferWriterCSLS& writer) {
    // The context starts empty at depth 0, so a cycle is noticed only among objects reached from
    // fieldobj.
    WriteContext ctx{codetool, {}, {}};
    WriteChild(ctx, fieldobj, writer, false, 0);
}

// Does all the writing during construction; GetBuffer only copies the result.
ProtoBufferWriterBuilderCSLS::ProtoBufferWriterBuilderCSLS(CodeToolBase* codetool, const ObjectPtr& obj, CodecPath path)
    : mCodeTool(codetool), mObject(obj.get()) {
    if (!codetool) {
        throw Engine::ArgumentNullError("ProtoBufferWriterBuilderCSLS: no code tool");
    }
    if (!obj || path == CodecPath::Reflective) {
        mType = codetool->GetObjectType(obj);  // raises for a missing object
    }
    if (path != CodecPath::Reflective) {
        // GetObjectType has raised for a missing object by now, so obj can be dereferenced.
        const Compiled::ClassCodec* codec = Compiled::WriterFor(*codetool, obj->GetType());
        if (codec) {
            try {
                Compiled::Write(*codec, *obj, mWriter);
                return;
            } catch (const Compiled::NeedsReflection&) {
                // Write may have appended some members before it gave up, and without the reset
                // they would stand in the output twice. Clearing codec gives a caller that
                // insisted on the compiled path the error below, while any other goes on
                // reflectively.
                mWriter.Reset();
                codec = nullptr;
            }
        }
        if (!codec && path == CodecPath::Compiled) {
            NoCompiledCodec(obj->GetType().FullName());
        }
        mType = codetool->GetObjectType(obj);
    }
    WriteContext ctx{codetool, {}, {}};
    WriteMembers(ctx, obj, mWriter, 0);
}

// An object that wrote nothing gives no buffer instead of an empty one, so callers must test the
// result. The bytes are copied and outlive the builder.
std::optional<Script::Bytes> ProtoBufferWriterBuilderCSLS::GetBuffer() const {
    if (mWriter.Length() == 0) {
        return std::nullopt;
    }
    std::span<const std::uint8_t> written = mWriter.Written();
    return Script::Bytes(written.begin(), written.end());
}

// ---- reader builders ----

BuilderObjectBase::BuilderObjectBase(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex,
                                     std::int32_t fieldNumber, Script::Object* parent, IType* parentType)
    : mCodeTool(codetool),
      mParentObject(parent),
      mFunType(funType),
      mParentType(parentType),
      mFieldIndex(fieldIndex),
      mFieldNumber(fieldNumber) {}

// Passes the call down the tree; the values are stored where it reaches a BuilderObjectDefault.
void BuilderObjectBase::SetValueToCSLEObject() {
    Members.ForEach([](BuilderObjectBase& member) { member.SetValueToCSLEObject(); });
}

// Takes ownership of the child and links it back to this builder. The number is read first because
// child is empty once it has been moved.
void BuilderObjectBase::AddMember(std::unique_ptr<BuilderObjectBase> child) {
    std::int32_t number = child->mFieldNumber;
    if (Members.count(number) != 0) {
        throw Engine::InvalidOperationError("重复设置member 字段:" + std::to_string(number));
    }
    child->BuildParent = this;
    Members.emplace(number, std::move(child));
}

std::unique_ptr<BuilderObjectBase> BuilderObjectBase::GetMember(CodeToolBase* codetool, IType* fieldtype,
                                                                std::int32_t fieldindex, std::int32_t index,
                                                                Script::Object* parent, IType* parenttype) {
    // The parent's class opens the chain so that a member of that same class is refused, and depth
    // 1 counts the parent as level 0.
    ReadContext ctx{codetool, {}, {}};
    if (parenttype && parenttype->TypeForCLR()) {
        ctx.chain.push_back(parenttype->TypeForCLR());
    }
    return MakeMember(ctx, fieldtype, fieldindex, index, parent, parenttype, 1);
}

namespace {

// Picks the builder from the member's class. Lists must be tested before the non-array case, which
// would otherwise take them for plain values. The element class of a list is not followed here,
// only when an element is read.
std::unique_ptr<BuilderObjectBase> MakeMember(ReadContext& ctx, IType* fieldtype, std::int32_t fieldindex,
                                              std::int32_t number, Script::Object* parent, IType* parenttype,
                                              int depth) {
    CodeToolBase* tool = ctx.tool;
    const TypeInfo& clr = ClrOf(fieldtype);
    if (ctx.IsScript(&clr)) {
        return std::make_unique<BuilderObjectCELSClass>(tool, fieldtype, fieldindex, number, parent, parenttype, ctx,
                                                        depth);
    }
    if (clr.Category() == TypeCategory::List) {
        return std::make_unique<BuilderObjectCELSArray>(tool, fieldtype, fieldindex, number, parent, parenttype, depth);
    }
    if (!clr.IsArray()) {
        return std::make_unique<BuilderObjectDefault>(tool, fieldtype, fieldindex, number, parent, parenttype);
    }
    if (IsDefaultArrayElement(clr)) {
        return std::make_unique<BuilderObjectDefaultArray>(tool, fieldtype, fieldindex, number, parent, parenttype);
    }
    throw Engine::NullReferenceError("Array类型未能支持，请使用list<>(" + fieldtype->ToString() + "|" + clr.FullName() +
                                     ")");
}

// The member value of a list or array member, made and stored when it is none.
Value OwnedCollection(CodeToolBase* tool, IType* type, std::int32_t fieldIndex, Script::Object* parent,
                      IType* parentType) {
    // A collection already in the member is kept and filled; only a missing one is created.
    Value current = tool->GetMemberByIndex(parentType, fieldIndex, parent);
    if (current.IsNone()) {
        current = Value(tool->GetCSLEObjectParmasByType(type, {}));
        if (!current.IsNone()) {
            // Stored at once, because the collection builders add elements but do not set the
            // member again later.
            tool->SetMember(parentType, fieldIndex, current, parent);
        }
    }
    if (current.IsNone()) {
        throw Engine::InvalidOperationError("数组类变量为空,初始化对象失败,可尝试在定义时直接初始化: " +
                                            std::to_string(fieldIndex));
    }
    return current;
}

}  // namespace

// Makes the object and the builders of all its members before any data is seen. A nested object is
// therefore set on its parent even when the data has no field for it.
BuilderObjectCELSClass::BuilderObjectCELSClass(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex,
                                               std::int32_t fieldNumber, Script::Object* parent, IType* parentType,
                                               ReadContext& ctx, int depth)
    : BuilderObjectBase(codetool, funType, fieldIndex, fieldNumber, parent, parentType) {
    std::vector<const TypeInfo*>& chain = ctx.chain;
    mDepth = depth;
    const TypeInfo& clr = ClrOf(funType);
    CheckDepth(depth, clr);
    // Building follows the types and not the data, so a class that contains itself would have no
    // natural end. If A has a member of class B and B one of class A, the chain holds A and B when
    // A comes up again, and the error shows A -> B -> A. A list of the class itself is accepted,
    // since BuilderObjectCELSArray makes element builders only while reading.
    if (std::find(chain.begin(), chain.end(), &clr) != chain.end()) {
        std::string path;
        for (const TypeInfo* outer : chain) {
            path += outer->FullName() + " -> ";
        }
        throw Engine::InvalidOperationError("the class " + clr.FullName() + " contains itself (" + path +
                                            clr.FullName() + "); it cannot be read");
    }
    ObjectPtr object = codetool->GetCSLEObjectParmasByType(funType, {});
    if (!object) {
        throw Engine::InvalidOperationError("未能取得对象 :" + clr.Name());
    }
    mSelfObject = Script::Value(object);
    // List elements come without a parent; BuilderObjectCELSArray adds them to the list itself.
    if (parentType && parent) {
        codetool->SetMember(parentType, fieldIndex, mSelfObject, parent);
    }
    chain.push_back(&clr);
    const std::vector<IType*>* fields = codetool->GetFieldTypes(funType);
    std::size_t count = fields ? fields->size() : 0;
    // One more than the members, because numbers start at 1 and slot 0 stays empty.
    Members.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        auto index = static_cast<std::int32_t>(i);
        AddMember(MakeMember(ctx, (*fields)[i], index, index + 1, object.get(), funType, depth + 1));
    }
    chain.pop_back();
}

// Reads a length and then gives that many bytes to a reader of their own, so nested fields cannot
// run on into the parent's. If the field occurs again, the same builders apply it to the same
// object.
void BuilderObjectCELSClass::ReadMember(ProtobufferReaderCSLS& reader) {
    std::uint32_t length = reader.ReadUInt32Variant(false);
    std::optional<std::span<const std::uint8_t>> bytes = reader.ReadBytes(length);
    if (!bytes) {
        throw Engine::EndOfStreamError("truncated data: a nested " + ClrOf(mFunType).FullName() + " needs " +
                                       std::to_string(length) + " bytes, " + std::to_string(reader.Remaining()) +
                                       " left");
    }
    ProtobufferReaderCSLS nested(*bytes, static_cast<std::int64_t>(bytes->size()));
    ProtoBufferReaderBuilderCSLS::ReadFields(nested, Members);
}

BuilderObjectCELSArray::BuilderObjectCELSArray(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex,
                                               std::int32_t fieldNumber, Script::Object* parent, IType* parentType,
                                               int depth)
    : BuilderObjectBase(codetool, funType, fieldIndex, fieldNumber, parent, parentType) {
    mDepth = depth;
    mChildType = codetool->GetListChildType(funType);
    // Only logged here, so this alone does not stop a read whose data never holds the list;
    // ReadMember raises once an element does come.
    if (!mChildType) {
        DLog::LogError("获取数组基础类型失败(" + funType->ToString() + "|" + ClrOf(funType).FullName() + "|" + ")");
    }
    mSelfObject = OwnedCollection(codetool, funType, fieldIndex, parent, parentType);
    mAdd = codetool->GetLMethod(funType, "Add", 1);
    mChildIsScript = mChildType && codetool->IsLSType(mChildType->TypeForCLR());
}

// Runs once per element, since each element arrives under its own field header.
void BuilderObjectCELSArray::ReadMember(ProtobufferReaderCSLS& reader) {
    const TypeInfo& listType = ClrOf(mFunType);
    if (!mChildType || !mAdd) {
        throw Engine::NullReferenceError("获取数组基础类型失败(" + mFunType->ToString() + "|" + listType.FullName() +
                                         "|" + ")");
    }
    CheckDepth(mDepth + 1, listType);
    // Elements have no owner to store into; the list takes each value as it is read, so
    // element builders are not kept, and a plain value needs none (it is what
    // BuilderObjectDefault would read).
    Script::Value args[1];
    if (mChildIsScript) {
        // A fresh context restarts the chain, so an element may be of a class already being read
        // further up; the depth passed on is what bounds such nesting. For a list that is a member
        // of the root, mDepth is 1 and the element gets 2, the same level WriteMembers has for it.
        ReadContext ctx{mCodeTool, {}, {}};
        BuilderObjectCELSClass element(mCodeTool, mChildType, mIndex, mIndex, nullptr, nullptr, ctx, mDepth + 1);
        element.BuildParent = this;
        element.ReadMember(reader);
        args[0] = element.Value();
    } else {
        args[0] = reader.ReadByData(mChildType->TypeForCLR(), reader.WType);
    }
    mAdd->Invoke(mSelfObject.AsObject(), args);
    ++mIndex;
}

BuilderObjectDefaultArray::BuilderObjectDefaultArray(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex,
                                                     std::int32_t fieldNumber, Script::Object* parent,
                                                     IType* parentType)
    : BuilderObjectBase(codetool, funType, fieldIndex, fieldNumber, parent, parentType),
      mChildType(ClrOf(funType).ElementType()) {
    mSelfObject = OwnedCollection(codetool, funType, fieldIndex, parent, parentType);
    const TypeInfo& clr = ClrOf(funType);
    // The cast below checks nothing itself, so the class has to be tested first.
    if (!clr.IsInstance(mSelfObject.AsObject().get())) {
        throw Engine::InvalidOperationError("the member " + std::to_string(fieldIndex) + " is not a " + clr.FullName());
    }
    // A plain pointer; mSelfObject is what holds on to the array.
    mSelfArray = static_cast<Script::ArrayBase*>(mSelfObject.AsObject().get());
}

void BuilderObjectDefaultArray::ReadMember(ProtobufferReaderCSLS& reader) {
    Script::Value value = reader.ReadByData(mChildType, reader.WType);
    // Unlike a list, the array does not grow with the data: at a length of 2, a call that finds
    // mIndex at 2 raises. Fewer elements leave the remaining slots as they were.
    if (mIndex < 0 || static_cast<std::size_t>(mIndex) >= mSelfArray->Length()) {
        throw Engine::ArgumentOutOfRangeError("Index was outside the bounds of the array: element " +
                                              std::to_string(mIndex) + " of an array of " +
                                              std::to_string(mSelfArray->Length()));
    }
    mSelfArray->SetItem(static_cast<std::size_t>(mIndex), value);
    ++mIndex;
}

BuilderObjectDefault::BuilderObjectDefault(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex,
                                           std::int32_t fieldNumber, Script::Object* parent, IType* parentType)
    : BuilderObjectBase(codetool, funType, fieldIndex, fieldNumber, parent, parentType), mType(&ClrOf(funType)) {}

// Stores the value as soon as it is read, so when a field occurs twice the later value wins.
void BuilderObjectDefault::ReadMember(ProtobufferReaderCSLS& reader) {
    mSelfObject = reader.ReadByData(mType, reader.WType);
    SetValueToCSLEObject();
}

void BuilderObjectDefault::SetValueToCSLEObject() {
    if (mParentObject && mParentType) {
        mCodeTool->SetMember(mParentType, mFieldIndex, mSelfObject, mParentObject);
    }
}

// ---- reader root ----

ProtoBufferReaderBuilderCSLS::ProtoBufferReaderBuilderCSLS(CodeToolBase* codetool, std::span<const std::uint8_t> buffer,
                                                           std::int64_t len, const std::string& classname,
                                                           CodecPath path)
    : mClassName(classname), mCodeTool(codetool) {
    if (!codetool) {
        throw Engine::ArgumentNullError("ProtoBufferReaderBuilderCSLS: no code tool");
    }
    ProtobufferReaderCSLS reader(buffer, len);
    mScriptType = codetool->GetLType(classname);
    if (path != CodecPath::Reflective) {
        const TypeInfo* clr = mScriptType ? mScriptType->TypeForCLR() : nullptr;
        const Compiled::ClassCodec* codec = clr ? Compiled::ReaderFor(*codetool, *clr) : nullptr;
        if (codec) {
            // The codec makes and fills the object itself, so no member builders are created on
            // this path.
            mScriptObject = Compiled::Read(*codec, buffer, len);
            return;
        }
        if (path == CodecPath::Compiled) {
            NoCompiledCodec(classname);
        }
    }
    mScriptObject = codetool->GetCSLEObjectParmasByType(mScriptType, {});
    // The root class opens the chain, so a member that leads back to it is refused.
    ReadContext ctx{codetool, {&ClrOf(mScriptType)}, {}};
    const std::vector<IType*>* fields = codetool->GetFieldTypes(mScriptType);
    std::size_t count = fields ? fields->size() : 0;
    Members.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        auto index = static_cast<std::int32_t>(i);
        auto member = MakeMember(ctx, (*fields)[i], index, index + 1, mScriptObject.get(), mScriptType, 1);
        if (!Members.emplace(index + 1, std::move(member))) {
            throw Engine::InvalidOperationError("重复设置member 字段:" + std::to_string(index + 1));
        }
    }
    // The builders must all exist by now, since ReadFields raises for a number it cannot find.
    ReadFields(reader, Members);
}

// An empty class name gives null without a look at the buffer.
ObjectPtr ProtoBufferReaderBuilderCSLS::GetCSLEObject(CodeToolBase* codetool, std::span<const std::uint8_t> buffer,
                                                      std::int64_t len, const std::string& classname, CodecPath path) {
    if (classname.empty()) {
        return nullptr;
    }
    ProtoBufferReaderBuilderCSLS builder(codetool, buffer, len, classname, path);
    // A plain return would not move a member of a local, hence the explicit move. The builders
    // hold plain pointers to the object and are destroyed on return, while the object lives on
    // with the caller.
    return std::move(builder.mScriptObject);
}

// Runs until the reader reports field number 0, which ends the data. Each header leads to one
// ReadMember call, so a list of three elements makes three calls on the same builder.
void ProtoBufferReaderBuilderCSLS::ReadFields(ProtobufferReaderCSLS& reader, MemberMap& members) {
    while (true) {
        std::int32_t number = reader.ReadFieldHeader();
        if (number == 0) {
            return;
        }
        BuilderObjectBase* member = members.Find(number);
        if (!member) {
            // An unmatched number is an error and is not skipped, so data that holds a newly added
            // member cannot be read with a class that lacks it.
            throw Engine::InvalidOperationError("ProtoReaderMemberObject 未能从builder中找到对应的字段 fieldnumber:" +
                                                std::to_string(number));
        }
        member->ReadMember(reader);
    }
}

}  // namespace Corvantis::ProtoCSLS
