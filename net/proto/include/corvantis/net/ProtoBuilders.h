#pragma once
// The reflection builders: a script object's members written in the wire encoding, and
// a new object of a named class rebuilt from such bytes. There is no schema: a member's
// field number is its index in the code tool's field list of the class, plus one.
//
//   std::optional<Bytes> body = ProtoBufferWriterBuilderCSLS(tool, obj).GetBuffer();
//   ObjectPtr back = ProtoBufferReaderBuilderCSLS::GetCSLEObject(tool, bytes, len, "Demo.Player");
//
// Member kinds: a script object is one length-delimited field; a list (or an int32 or
// float array) is its elements, each a field of the list's number; anything else is one
// value. Other arrays are refused. An object that refers to itself through its members,
// and a class that contains itself, are refused with an error naming the class.
// Errors reach the caller; a failed read returns no object.
//
// Two paths give the same bytes, objects and errors: a class's compiled codec (typed
// steps over its members, made once per class), used wherever the class and every class
// it reaches can be compiled; and the member-by-member reflective walk through the code
// tool, kept for the rest (members of any type, lists of lists or of any values, arrays
// other than int32 and float ones, classes without a parameterless constructor or that
// contain themselves when read, a tool with member access of its own, and the zigzag,
// fixed-size and skip-defaults settings).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <corvantis/net/ProtoBufferWriterCSLS.h>
#include <corvantis/net/ProtobufferReaderCSLS.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/IType.h>
#include <corvantis/script/Object.h>
#include <corvantis/script/Value.h>

namespace Corvantis::ProtoCSLS {

// Nesting of objects and lists deeper than this is refused (it would exhaust the stack).
inline constexpr int kMaxNestingDepth = 64;

// Which way a builder goes: the compiled codec where the class has one (Best), only the
// compiled codec (Compiled: a class without one for this tool raises an invalid-operation
// error; for checks and measurements), or the reflective walk alone (Reflective).
enum class CodecPath { Best, Compiled, Reflective };

// ---- writer side ----

class BuilderObjectWriterBaseCSLS {
public:
    BuilderObjectWriterBaseCSLS(CodeToolBase* codetool, Script::Value obj)
        : mCodeTool(codetool), mObject(std::move(obj)) {}
    virtual ~BuilderObjectWriterBaseCSLS() = default;
    virtual void WriteMember(ProtoBufferWriterCSLS& writer) { (void)writer; }

    // Writes one member value.
    static void BuildChild(CodeToolBase* codetool, const Script::Value& fieldobj, ProtoBufferWriterCSLS& writer);

protected:
    [[maybe_unused]] CodeToolBase* mCodeTool;
    Script::Value mObject;
};

class ProtoBufferWriterBuilderCSLS {
public:
    // Serializes at once; obj must be a script object.
    ProtoBufferWriterBuilderCSLS(CodeToolBase* codetool, const Script::ObjectPtr& obj,
                                 CodecPath path = CodecPath::Best);
    // Exactly the written bytes, or nothing when nothing was written.
    std::optional<Script::Bytes> GetBuffer() const;
    // The written bytes without a copy (valid while the builder lives).
    std::span<const std::uint8_t> Written() const { return mWriter.Written(); }

private:
    [[maybe_unused]] CodeToolBase* mCodeTool;
    ProtoBufferWriterCSLS mWriter;
    const Script::Object* mObject;  // the object written (not kept alive)
    IType* mType = nullptr;         // its descriptor, when the reflective walk wrote it
};

// ---- reader side ----

class BuilderObjectBase;

// The member builders of one object by field number (numbers run 1 ... field count, so
// they index a vector).
class MemberMap {
public:
    BuilderObjectBase* Find(std::int32_t number) const {
        return number >= 0 && static_cast<std::size_t>(number) < mSlots.size()
                   ? mSlots[static_cast<std::size_t>(number)].get()
                   : nullptr;
    }
    std::size_t count(std::int32_t number) const { return Find(number) ? 1 : 0; }
    void reserve(std::size_t numbers) { mSlots.reserve(numbers); }
    // False (and nothing stored) when the number is taken.
    bool emplace(std::int32_t number, std::unique_ptr<BuilderObjectBase> member);
    template <class F>
    void ForEach(F&& f) const {
        for (const auto& slot : mSlots) {
            if (slot) {
                f(*slot);
            }
        }
    }

private:
    std::vector<std::unique_ptr<BuilderObjectBase>> mSlots;
};

struct ReadContext;

class BuilderObjectBase {
public:
    virtual ~BuilderObjectBase() = default;
    BuilderObjectBase(const BuilderObjectBase&) = delete;
    BuilderObjectBase& operator=(const BuilderObjectBase&) = delete;

    virtual void SetValueToCSLEObject();
    virtual void ReadMember(ProtobufferReaderCSLS& reader) { (void)reader; }
    // A field number already present raises "重复设置member 字段:" + number.
    virtual void AddMember(std::unique_ptr<BuilderObjectBase> child);

    // The builder of one member; `index` is its field number.
    static std::unique_ptr<BuilderObjectBase> GetMember(CodeToolBase* codetool, IType* fieldtype,
                                                        std::int32_t fieldindex, std::int32_t index,
                                                        Script::Object* parent, IType* parenttype);

    const Script::Value& Value() const { return mSelfObject; }
    std::int32_t FieldNumber() const { return mFieldNumber; }
    BuilderObjectBase* BuildParent = nullptr;
    MemberMap Members;

protected:
    BuilderObjectBase(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex, std::int32_t fieldNumber,
                      Script::Object* parent, IType* parentType);

    [[maybe_unused]] CodeToolBase* mCodeTool;
    Script::Object* mParentObject;
    IType* mFunType;
    IType* mParentType;
    std::int32_t mFieldIndex;
    Script::Value mSelfObject;
    std::int32_t mFieldNumber;
    int mDepth = 0;

    friend class ProtoBufferReaderBuilderCSLS;
};

class BuilderObjectCELSClass final : public BuilderObjectBase {
public:
    BuilderObjectCELSClass(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex, std::int32_t fieldNumber,
                           Script::Object* parent, IType* parentType, ReadContext& context, int depth);
    void ReadMember(ProtobufferReaderCSLS& reader) override;
};

class BuilderObjectCELSArray final : public BuilderObjectBase {
public:
    BuilderObjectCELSArray(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex, std::int32_t fieldNumber,
                           Script::Object* parent, IType* parentType, int depth);
    void ReadMember(ProtobufferReaderCSLS& reader) override;

private:
    IType* mChildType;
    bool mChildIsScript = false;
    std::int32_t mIndex = 0;
    std::shared_ptr<MethodBase> mAdd;
};

// An int32 or float array member: elements are stored in place, the array never grows.
class BuilderObjectDefaultArray final : public BuilderObjectBase {
public:
    BuilderObjectDefaultArray(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex, std::int32_t fieldNumber,
                              Script::Object* parent, IType* parentType);
    void ReadMember(ProtobufferReaderCSLS& reader) override;

private:
    std::int32_t mIndex = 0;
    const Script::TypeInfo* mChildType;
    Script::ArrayBase* mSelfArray = nullptr;
};

class BuilderObjectDefault final : public BuilderObjectBase {
public:
    BuilderObjectDefault(CodeToolBase* codetool, IType* funType, std::int32_t fieldIndex, std::int32_t fieldNumber,
                         Script::Object* parent, IType* parentType);
    void ReadMember(ProtobufferReaderCSLS& reader) override;
    void SetValueToCSLEObject() override;
    void AddMember(std::unique_ptr<BuilderObjectBase>) override {}

private:
    const Script::TypeInfo* mType;
};

class ProtoBufferReaderBuilderCSLS {
public:
    // Reads the whole object at once; errors propagate.
    ProtoBufferReaderBuilderCSLS(CodeToolBase* codetool, std::span<const std::uint8_t> buffer, std::int64_t len,
                                 const std::string& classname, CodecPath path = CodecPath::Best);
    // Nothing for an empty class name; otherwise the rebuilt object.
    static Script::ObjectPtr GetCSLEObject(CodeToolBase* codetool, std::span<const std::uint8_t> buffer,
                                           std::int64_t len, const std::string& classname,
                                           CodecPath path = CodecPath::Best);

    const Script::ObjectPtr& Value() const { return mScriptObject; }

    // The read loop over one object's member builders (shared with nested objects).
    static void ReadFields(ProtobufferReaderCSLS& reader, MemberMap& members);

private:
    MemberMap Members;
    std::string mClassName;
    IType* mScriptType = nullptr;
    Script::ObjectPtr mScriptObject;
    [[maybe_unused]] CodeToolBase* mCodeTool;
};

}  // namespace Corvantis::ProtoCSLS
