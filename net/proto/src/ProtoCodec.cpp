/*
 * Encodes script objects as protobuf messages and decodes them again, driven by a table of steps
 * worked out once per class from its reflected fields. WriterFor and ReaderFor hand out a codec
 * only when every class it reaches can be handled and belongs to the tool, and return null
 * otherwise. Write walks the steps in field order and appends through a cursor over the writer's
 * buffer. Read makes the object, fills its object, list and array members, then lets the field
 * numbers in the data pick the steps. Codecs are compiled under one lock, published on their type
 * and shared from then on.
 */
#include "ProtoCodec.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <corvantis/net/ProtoBuilders.h>
#include <corvantis/net/ProtobufferReaderCSLS.h>
#include <corvantis/script/Reflect.h>
#include <engine/errors.h>

namespace Corvantis::ProtoCSLS::Compiled {

using Script::Kind;
using Script::Object;
using Script::ObjectPtr;
using Script::TypeCategory;
using Script::TypeInfo;

static_assert(std::endian::native == std::endian::little, "the encoder copies numbers in their memory order");

namespace {

// Everything but Scalar is held by reference, so it is reached through RefGet and RefSet and may
// be null when written. The order matters: the value is added to kCode to form Step::code, so
// Object becomes 33 and ScalarArray 36.
enum class Op : std::uint8_t { Scalar, Object, ScalarList, ObjectList, ScalarArray };

// One member: how it is encoded and where it lives.
struct Step {
    // StepFor sets the op only once it has accepted the member, so a refused member keeps Scalar
    // with Kind::None. Its step still takes a place in the table, but the class is then neither
    // writable nor readable.
    Op op = Op::Scalar;
    Kind kind = Kind::None;  // the scalar, or the element of a scalar list or array
    std::uint8_t tagSize = 0;
    // A 32-bit header takes at most five bytes. The array has eight so that Sink::Tag can copy it
    // with one fixed-size memcpy and then advance by tagSize alone.
    std::uint8_t tag[8] = {};  // the field header: member number and the value's wire type
    const Script::FieldInfo* field = nullptr;
    void* staticAddress = nullptr;                  // a static member's own address
    const ClassCodec* child = nullptr;              // objects and object lists: the class of the object
    const TypeInfo* memberType = nullptr;           // lists and arrays: their type (for messages)
    const Script::ConstructorInfo* make = nullptr;  // lists and arrays: the empty one
    // Scalars: the kind's value, so one switch picks the encoder; others kCode + op.
    std::uint8_t code = 0;
    // Scalar lists and arrays: the typed loop over their elements.
    void (*writeItems)(class Sink& out, const Step& step, const Script::Object& box) = nullptr;
};

// Has to stay clear of the scalar Kind values, as both share the switch in WriteObject; an overlap
// with one of its cases would be a duplicate label and fail to compile.
constexpr std::uint8_t kCode = 32;

// Null means the type can't be made without arguments. For a class or a list type that rules out
// reading, while writing needs no constructor and stays possible.
const Script::ConstructorInfo* Parameterless(const TypeInfo& type) {
    for (const Script::ConstructorInfo& ctor : type.Constructors()) {
        if (ctor.Parameters.empty()) {
            return &ctor;
        }
    }
    return nullptr;
}

// Has to agree with what Encode emits for the kind: a fixed-size value for the two floating types,
// a length and bytes for strings and byte arrays, a varint for the rest. Otherwise a reader would
// misjudge where the value ends.
std::uint8_t WireBits(Kind kind) {
    switch (kind) {
        case Kind::Single: return 5;
        case Kind::Double: return 1;
        case Kind::String:
        case Kind::Bytes: return 2;
        default: return 0;
    }
}

// Builds the header as a varint, seven bits per byte, lowest first, with the top bit set on all
// but the last. Field 16 with wire type 2 gives 16 * 8 + 2 = 130, stored as 0x82 0x01 with tagSize
// 2; field 1 with wire type 0 is the single byte 0x08.
void SetTag(Step& step, std::int32_t number, std::uint8_t wire) {
    std::uint32_t header = (static_cast<std::uint32_t>(number) << 3) | wire;
    std::uint8_t size = 0;
    while (header >= 0x80) {
        step.tag[size++] = static_cast<std::uint8_t>(header | 0x80);
        header >>= 7;
    }
    step.tag[size++] = static_cast<std::uint8_t>(header);
    step.tagSize = size;
}

}  // namespace

// The compiled form of one class. Index i in mSteps belongs to field number i + 1, on which both
// the written headers and the lookup in ReadFields rely. After publishing, the codec is used as
// const by several threads, and only the mutable members at its end still change.
class ClassCodec {
public:
    explicit ClassCodec(const TypeInfo& type) : mType(&type), mMake(Parameterless(type)) {}

    const TypeInfo* mType;
    const Script::ConstructorInfo* mMake;
    std::vector<Step> mSteps;
    std::vector<std::size_t> mMadeOnRead;   // the steps of members a read makes (objects, lists, arrays)
    // These two flags speak of this class alone. Publish combines them over mReach into mWritable
    // and mReadable, which cover the whole graph of classes.
    bool mMembersCompiled = true;           // every member has a step
    bool mMembersReadable = true;           // and lists and arrays can be made
    std::vector<const ClassCodec*> mReach;  // this class and every class its members reach
    bool mWritable = false;
    bool mReadable = false;

    // The members' places relative to an object, learnt from the first object met.
    const std::ptrdiff_t* Offsets(Object& obj) const {
        // The acquire pairs with the release in LearnOffsets, so a thread that sees true also sees
        // the filled vector. The vector isn't resized after that, which keeps the returned pointer
        // valid.
        if (!mOffsetsReady.load(std::memory_order_acquire)) {
            LearnOffsets(&obj);
        }
        return mOffsets.data();
    }
    // The object has to be of this codec's own class, as the offset is added without a check. A
    // static member ignores the object, and its slot in the offsets stays 0.
    char* Member(Object& obj, const std::ptrdiff_t* offsets, std::size_t i) const {
        const Step& step = mSteps[i];
        return step.staticAddress ? static_cast<char*>(step.staticAddress) : reinterpret_cast<char*>(&obj) + offsets[i];
    }

    // Whether every class this codec reaches is a script class of the tool (cached for the
    // tool's current class set).
    bool ServedBy(CodeToolBase& tool) const {
        // Version 0 is never looked up in the cache, because mServed starts at 0 and would match
        // it as if an answer had been stored.
        std::uint64_t version = tool.ClassSetVersion();
        if (version == 0) {
            return false;
        }
        // Version and answer share one atomic word, so a thread can't pair the answer of one class
        // set with the number of another. Version 5 with a positive answer is stored as 5 * 2 + 1
        // = 11; reading it back, 11 >> 1 is 5 and the low bit is the answer.
        std::uint64_t checked = mServed.load(std::memory_order_acquire);
        if ((checked >> 1) == version) {
            return (checked & 1) != 0;
        }
        // Several threads may run this scan at once. Each stores a complete pair, so the last
        // store wins without harm to the others.
        bool served = std::all_of(mReach.begin(), mReach.end(),
                                  [&](const ClassCodec* codec) { return tool.IsLSType(codec->mType); });
        mServed.store((version << 1) | (served ? 1 : 0), std::memory_order_release);
        return served;
    }

private:
    // Asks the reflection for each member's address in a real object and keeps the distance from
    // the object's start. This rests on all objects of the class having the same layout. It runs
    // once per codec, and noinline keeps it out of the hot path in Offsets.
    [[gnu::noinline]] void LearnOffsets(Object* obj) const {
        std::lock_guard lock(mOffsetsMutex);
        // Another thread may have filled the offsets while this one waited for the lock. Filling
        // them again would write to a vector that others already read without the lock. Relaxed
        // order is enough here, as the mutex orders the two threads.
        if (mOffsetsReady.load(std::memory_order_relaxed)) {
            return;
        }
        mOffsets.resize(mSteps.size());
        for (std::size_t i = 0; i < mSteps.size(); ++i) {
            const Script::FieldAccess& access = mSteps[i].field->Access;
            if (!mSteps[i].staticAddress) {
                mOffsets[i] = static_cast<char*>(access.Address(obj, access)) - reinterpret_cast<char*>(obj);
            }
        }
        mOffsetsReady.store(true, std::memory_order_release);
    }

    mutable std::mutex mOffsetsMutex;
    mutable std::atomic<bool> mOffsetsReady{false};
    mutable std::vector<std::ptrdiff_t> mOffsets;
    mutable std::atomic<std::uint64_t> mServed{0};
};

// Depth equal to kMaxNestingDepth is still allowed; the first level beyond it throws. Callers in
// the hot paths test the depth themselves first and call this only to raise the error.
void CheckDepth(int depth, const TypeInfo& type) {
    if (depth > kMaxNestingDepth) {
        throw Engine::InvalidOperationError("objects nested deeper than " + std::to_string(kMaxNestingDepth) +
                                            " levels (at class " + type.FullName() + ")");
    }
}

// ---- compiling ----

namespace {

class Sink;

// One lock for all classes, since compiling one class may create and publish the codecs of many
// others.
std::mutex& CompileMutex() {
    static std::mutex mutex;
    return mutex;
}

// Owns every published codec. Types and other codecs hold only raw pointers to them, so entries
// must not be removed while any type may still be used.
std::vector<std::unique_ptr<ClassCodec>>& AllCodecs() {
    static std::vector<std::unique_ptr<ClassCodec>> codecs;
    return codecs;
}

using ItemsWriterFn = void (*)(Sink& out, const Step& step, const Object& box);
ItemsWriterFn ItemsWriter(Op op, Kind kind);

// One compile run. New codecs stay private in mMade until Publish, so if Get throws halfway, they
// are dropped with the compiler and no type points to a half-built one.
class Compiler {
public:
    // The codec of the class, made with every class it reaches (under the compile lock).
    ClassCodec* Get(const TypeInfo& type) {
        if (const void* done = type.SerializerCodec()) {
            return const_cast<ClassCodec*>(static_cast<const ClassCodec*>(done));
        }
        // Finds a codec that is still being filled further up the call stack. That ends the
        // recursion for classes that refer to each other; the caller only stores the pointer and
        // doesn't look at the steps yet.
        if (auto it = mMade.find(&type); it != mMade.end()) {
            return it->second.get();
        }
        // The codec is registered before its fields are looked at, so that a field of the same
        // class finds it. Recursive calls add to the map, which leaves this codec where it is, as
        // it lives on the heap and the map holds a pointer.
        auto& slot = mMade[&type];
        slot = std::make_unique<ClassCodec>(type);
        ClassCodec* codec = slot.get();
        const auto& fields = type.Fields();
        codec->mSteps.reserve(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            Step step;
            step.field = &fields[i];
            // A refused member doesn't stop the loop: its step is pushed all the same, so the
            // later ones keep their numbers.
            if (!StepFor(fields[i], static_cast<std::int32_t>(i) + 1, step, *codec)) {
                codec->mMembersCompiled = false;
            }
            step.code = step.op == Op::Scalar ? static_cast<std::uint8_t>(step.kind)
                                              : static_cast<std::uint8_t>(kCode + static_cast<std::uint8_t>(step.op));
            if (step.op == Op::ScalarList || step.op == Op::ScalarArray) {
                step.writeItems = ItemsWriter(step.op, step.kind);
            }

            if (step.op != Op::Scalar) {
                // The step isn't in the vector yet, so the current size is the index it is about
                // to get.
                codec->mMadeOnRead.push_back(codec->mSteps.size());
            }
            codec->mSteps.push_back(step);
        }
        return codec;
    }

    // Works out what each new codec's reach allows and publishes them.
    void Publish() {
        // The passes can't be merged. Reach needs the steps of every new codec, the flags need the
        // reach, and a codec may be set on its type only when both are final, because other
        // threads can use it from that moment.
        for (auto& [type, codec] : mMade) {
            codec->mReach = Reach(*codec);
        }
        for (auto& [type, codec] : mMade) {
            bool writable = true;
            bool readable = true;
            for (const ClassCodec* reached : codec->mReach) {
                writable = writable && reached->mMembersCompiled;
                // Each reached class is tested for containing itself, not just the starting one.
                // If A holds a B and B holds a B, A doesn't reach itself, yet making an A would
                // never end; the test of B catches it.
                readable = readable && reached->mMembersReadable && reached->mMake && !ContainsItself(*reached);
            }
            codec->mWritable = writable;
            codec->mReadable = writable && readable;
        }
        for (auto& [type, codec] : mMade) {
            // The raw pointer is taken before the move in the next line, which leaves the map's
            // entry null.
            type->SetSerializerCodec(codec.get());
            AllCodecs().push_back(std::move(codec));
        }
        mMade.clear();
    }

private:
    // Decides how a member is encoded and returns false when it can't be. The number is the
    // one-based field number that goes into the header. For objects and lists of objects it calls
    // Get for the other class, so one call may compile a whole graph.
    bool StepFor(const Script::FieldInfo& field, std::int32_t number, Step& step, ClassCodec& owner) {
        const TypeInfo* type = field.FieldType;
        if (!type || !field.Access.Address) {
            return false;
        }
        // A static member's address doesn't depend on an object, so it is resolved now, with null
        // as the object, and not learnt later.
        if (field.IsStatic) {
            step.staticAddress = field.Access.Address(nullptr, field.Access);
        }
        switch (type->Category()) {
            case TypeCategory::Scalar:
                step.op = Op::Scalar;
                step.kind = type->ValueKind();
                SetTag(step, number, WireBits(step.kind));
                return true;
            case TypeCategory::Class:
                if (!field.Access.RefGet || !field.Access.RefSet) {
                    return false;
                }
                step.op = Op::Object;
                step.child = Get(*type);
                SetTag(step, number, 2);
                return true;
            case TypeCategory::List:
            case TypeCategory::Array: {
                const TypeInfo* element = type->ElementType();
                if (!element || !field.Access.RefGet || !field.Access.RefSet) {
                    return false;
                }
                step.memberType = type;
                step.make = Parameterless(*type);
                if (!step.make) {
                    // Only reading has to make a missing list or array, so the member is still
                    // accepted for writing.
                    owner.mMembersReadable = false;
                }
                if (type->Category() == TypeCategory::Array) {
                    // Arrays are limited to int32 and float elements. ItemsWriter and ReadFields
                    // treat any array that isn't Int32 as float, so allowing another kind means
                    // changing both of them as well.
                    if (element->Category() != TypeCategory::Scalar ||
                        (element->ValueKind() != Kind::Int32 && element->ValueKind() != Kind::Single)) {
                        return false;
                    }
                    step.op = Op::ScalarArray;
                    step.kind = element->ValueKind();
                    SetTag(step, number, WireBits(step.kind));
                    return true;
                }
                if (element->Category() == TypeCategory::Scalar) {
                    step.op = Op::ScalarList;
                    step.kind = element->ValueKind();
                    // The header carries the wire type of the element, not of a packed block: each
                    // element is written as a field of its own with the same number.
                    SetTag(step, number, WireBits(step.kind));
                    return true;
                }
                if (element->Category() == TypeCategory::Class) {
                    step.op = Op::ObjectList;
                    step.child = Get(*element);
                    SetTag(step, number, 2);
                    return true;
                }
                return false;
            }
            default: return false;
        }
    }

    // The vector is both the result and the queue: classes appended at the end are visited by the
    // same loop, which indexes because push_back may move the storage. If A and B refer to each
    // other, the reach of A is {A, B} and the search stops there.
    static std::vector<const ClassCodec*> Reach(const ClassCodec& from) {
        std::vector<const ClassCodec*> reach{&from};
        for (std::size_t i = 0; i < reach.size(); ++i) {
            for (const Step& step : reach[i]->mSteps) {
                if (step.child && std::find(reach.begin(), reach.end(), step.child) == reach.end()) {
                    reach.push_back(step.child);
                }
            }
        }
        return reach;
    }

    // Whether the class reaches itself through object members alone (its objects would
    // be made without end when read).
    static bool ContainsItself(const ClassCodec& codec) {
        // Follows object members only, since Prepare fills those at once while a list gets
        // elements only from the data. A Node with a Node member therefore counts as containing
        // itself, and a Node with a list of Nodes doesn't.
        std::vector<const ClassCodec*> seen;
        std::vector<const ClassCodec*> todo{&codec};
        while (!todo.empty()) {
            const ClassCodec* at = todo.back();
            todo.pop_back();
            for (const Step& step : at->mSteps) {
                if (step.op != Op::Object) {
                    continue;
                }
                if (step.child == &codec) {
                    return true;
                }
                // Keeps the walk finite when it meets a cycle that doesn't pass through the
                // starting class.
                if (std::find(seen.begin(), seen.end(), step.child) == seen.end()) {
                    seen.push_back(step.child);
                    todo.push_back(step.child);
                }
            }
        }
        return false;
    }

    std::map<const TypeInfo*, std::unique_ptr<ClassCodec>> mMade;
};

const ClassCodec& CodecOf(const TypeInfo& type) {
    if (const void* done = type.SerializerCodec()) {
        return *static_cast<const ClassCodec*>(done);
    }
    // Get looks at the type again under the lock, so a thread that waited here picks up the codec
    // the other one published. Its mMade is then empty and Publish has nothing to do.
    std::lock_guard lock(CompileMutex());
    Compiler compiler;
    const ClassCodec* codec = compiler.Get(type);
    compiler.Publish();
    return *codec;
}

bool DefaultFormat() {
    return PBHelperCSLE::mDataFormat == DataFormat::Default && ProtoBufferWriterCSLS::IsWriteDefaultValue;
}

}  // namespace

// The default-value setting matters here because the encoder writes every scalar, zeros included.
// The settings are tested before CodecOf, so nothing is compiled for a format the codec can't
// produce.
const ClassCodec* WriterFor(CodeToolBase& tool, const TypeInfo& type) {
    if (type.Category() != TypeCategory::Class || !DefaultFormat()) {
        return nullptr;
    }
    const ClassCodec& codec = CodecOf(type);
    return codec.mWritable && codec.ServedBy(tool) ? &codec : nullptr;
}

// Ignores the default-value setting: a scalar missing from the data simply keeps what the
// constructor gave it.
const ClassCodec* ReaderFor(CodeToolBase& tool, const TypeInfo& type) {
    if (type.Category() != TypeCategory::Class || PBHelperCSLE::mDataFormat != DataFormat::Default) {
        return nullptr;
    }
    const ClassCodec& codec = CodecOf(type);
    return codec.mReadable && codec.ServedBy(tool) ? &codec : nullptr;
}

// ---- writing ----

namespace {

// The writer's buffer while a message is written. Every encoder works on a local
// cursor and stores it back once, as stores through a byte pointer would otherwise make
// the compiler reload the position after each byte.
class Sink {
public:
    // Writing starts after the bytes the writer already holds. Until the destructor runs, the
    // writer's own length lags behind the cursor, so nothing else should write to it meanwhile.
    explicit Sink(ProtoBufferWriterCSLS& writer) : mWriter(writer) {
        mBase = writer.Room(0);
        mCur = mBase + writer.Length();
        mEnd = mBase + writer.Capacity();
    }
    // Also runs when an exception passes through, so the writer's length then covers the part
    // written so far.
    ~Sink() { mWriter.SetLength(static_cast<std::int32_t>(mCur - mBase)); }

    // Room for n more bytes; the buffer may move.
    void Need(std::size_t n) {
        // The length is handed to the writer before it may move its buffer, and all three pointers
        // are rebuilt from the new base. Any pointer taken before this call is stale after it,
        // which is why callers keep positions as offsets.
        if (static_cast<std::size_t>(mEnd - mCur) < n) {
            std::size_t pos = static_cast<std::size_t>(mCur - mBase);
            mWriter.SetLength(static_cast<std::int32_t>(pos));
            mBase = mWriter.Room(n);
            mCur = mBase + pos;
            mEnd = mBase + mWriter.Capacity();
        }
    }
    // The caller must have made room: up to five bytes here and up to ten in Varint64. The value
    // 300 becomes 0xAC 0x02.
    static std::uint8_t* Varint32(std::uint8_t* p, std::uint32_t v) {
        while (v >= 0x80) {
            *p++ = static_cast<std::uint8_t>(v | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<std::uint8_t>(v);
        return p;
    }
    static std::uint8_t* Varint64(std::uint8_t* p, std::uint64_t v) {
        while (v >= 0x80) {
            *p++ = static_cast<std::uint8_t>(v | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<std::uint8_t>(v);
        return p;
    }
    // Always writes eight bytes, although only tagSize of them count, so eight must be free. The
    // surplus is overwritten by the value that follows.
    static std::uint8_t* Tag(std::uint8_t* p, const Step& step) {
        std::memcpy(p, step.tag, sizeof step.tag);
        return p + step.tagSize;
    }
    // A header and a varint value.
    void Varint(const Step& step, std::uint64_t v) {
        // Sixteen covers the longest case, a header of five bytes and a varint of ten.
        Need(16);
        mCur = Varint64(Tag(mCur, step), v);
    }
    void Signed32(const Step& step, std::int32_t v) {
        if (v >= 0) {
            Varint(step, static_cast<std::uint64_t>(v));
            return;
        }
        // A negative value is sign-extended to ten bytes, of which the last five are fixed.
        Need(16);
        std::uint8_t* p = Tag(mCur, step);
        auto u = static_cast<std::uint32_t>(v);
        // The low 28 bits go out in four groups of seven. For -2 the ten bytes are 0xFE, eight
        // times 0xFF, and 0x01.
        p[0] = static_cast<std::uint8_t>(u | 0x80);
        p[1] = static_cast<std::uint8_t>((u >> 7) | 0x80);
        p[2] = static_cast<std::uint8_t>((u >> 14) | 0x80);
        p[3] = static_cast<std::uint8_t>((u >> 21) | 0x80);
        // Only four bits of the value are left for this byte. 0xF0 adds three copies of the sign
        // bit and the continuation bit.
        p[4] = static_cast<std::uint8_t>((u >> 28) | 0xF0);
        static constexpr std::uint8_t kHigh[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
        std::memcpy(p + 5, kHigh, sizeof kHigh);
        mCur = p + 10;
    }
    template <class T>
    void Fixed(const Step& step, T v) {
        Need(16);
        std::uint8_t* p = Tag(mCur, step);
        std::memcpy(p, &v, sizeof v);
        mCur = p + sizeof v;
    }
    // A length-delimited run of bytes after the step's header.
    void Delimited(const Step& step, const void* data, std::size_t size) {
        // Tested before any room is asked for, so an oversized value leaves nothing of its field
        // behind.
        if (size > static_cast<std::size_t>(ProtoBufferWriterCSLS::kMaxCapacity)) {
            throw Engine::OverflowError("");
        }
        Need(16 + size);
        std::uint8_t* p = Varint32(Tag(mCur, step), static_cast<std::uint32_t>(size));
        // An empty value still gets its header and a length of 0. The test keeps memcpy from being
        // called with a data pointer that may be null.
        if (size > 0) {
            std::memcpy(p, data, size);
        }
        mCur = p + size;
    }

    std::size_t Pos() const { return static_cast<std::size_t>(mCur - mBase); }
    void Rewind(std::size_t pos) { mCur = mBase + pos; }
    // Opens a nested message after the step's header: one byte kept for its length.
    std::size_t Open(const Step& step) {
        // Returns the offset of the length byte, not a pointer, because writing the body may move
        // the buffer. Each Open is followed by Close with that offset or by Rewind to before the
        // header.
        Need(16);
        mCur = Tag(mCur, step) + 1;
        return Pos() - 1;
    }
    // Closes it: the length in place, the body moved on when the length takes more bytes.
    void Close(std::size_t lengthAt) {
        std::size_t length = Pos() - lengthAt - 1;
        if (length < 0x80) {
            mBase[lengthAt] = static_cast<std::uint8_t>(length);
            return;
        }
        // Counts the bytes of the length varint. A body of 300 bytes needs two: the body moves up
        // by one, 0xAC 0x02 goes in front of it, and the cursor advances by one.
        std::size_t bytes = 1;
        for (std::size_t rest = length >> 7; rest != 0; rest >>= 7) {
            ++bytes;
        }
        // Has to come before the move, which writes past the present cursor. The pointers below
        // are formed from mBase afterwards, as the call may change it.
        Need(bytes - 1);
        std::memmove(mBase + lengthAt + bytes, mBase + lengthAt + 1, length);
        Varint32(mBase + lengthAt, static_cast<std::uint32_t>(length));
        mCur += bytes - 1;
    }

private:
    ProtoBufferWriterCSLS& mWriter;
    std::uint8_t* mBase;
    std::uint8_t* mCur;
    std::uint8_t* mEnd;
};

template <class T>
const T& At(const char* member) {
    return *reinterpret_cast<const T*>(member);
}
template <class T>
T& At(char* member) {
    return *reinterpret_cast<T*>(member);
}

// Picks the encoding from the C++ type at compile time. Signed types of up to 32 bits go through
// Signed32, so that a negative value is sign-extended; unsigned ones and char16_t are
// zero-extended.
template <class T>
[[gnu::always_inline]] inline void Encode(Sink& out, const Step& step, const T& v) {
    // Has to be asked first, since bool also counts as an integral type.
    if constexpr (std::is_same_v<T, bool>) {
        out.Varint(step, v ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::int16_t> ||
                         std::is_same_v<T, std::int32_t>) {
        out.Signed32(step, v);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        out.Varint(step, static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_integral_v<T> || std::is_same_v<T, char16_t>) {
        out.Varint(step, v);
    } else if constexpr (std::is_floating_point_v<T>) {
        out.Fixed(step, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.Delimited(step, v.data(), v.size());
    } else {
        static_assert(std::is_same_v<T, Script::Bytes>);
        if (v.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw Engine::OverflowError("");
        }
        out.Delimited(step, v.data(), v.size());
    }
}

template <class E>
void WriteListItems(Sink& out, const Step& step, const Object& box) {
    if constexpr (std::is_same_v<E, bool>) {
        // Taken by value, so that Encode is given a plain bool whatever the container hands out
        // for its items.
        for (bool item : static_cast<const Script::List<bool>&>(box).Items) {
            Encode(out, step, item);
        }
    } else {
        for (const E& item : static_cast<const Script::List<E>&>(box).Items) {
            Encode(out, step, item);
        }
    }
}

template <class E>
void WriteArrayItems(Sink& out, const Step& step, const Object& box) {
    for (const E& item : static_cast<const Script::Array<E>&>(box).Items) {
        Encode(out, step, item);
    }
}

// Resolved once at compile time and kept in the step, so the choice by kind isn't repeated for
// every list that is written.
ItemsWriterFn ItemsWriter(Op op, Kind kind) {
    if (op == Op::ScalarArray) {
        return kind == Kind::Int32 ? &WriteArrayItems<std::int32_t> : &WriteArrayItems<float>;
    }
    switch (kind) {
        case Kind::Boolean: return &WriteListItems<bool>;
        case Kind::Char: return &WriteListItems<char16_t>;
        case Kind::SByte: return &WriteListItems<std::int8_t>;
        case Kind::Byte: return &WriteListItems<std::uint8_t>;
        case Kind::Int16: return &WriteListItems<std::int16_t>;
        case Kind::UInt16: return &WriteListItems<std::uint16_t>;
        case Kind::Int32: return &WriteListItems<std::int32_t>;
        case Kind::UInt32: return &WriteListItems<std::uint32_t>;
        case Kind::Int64: return &WriteListItems<std::int64_t>;
        case Kind::UInt64: return &WriteListItems<std::uint64_t>;
        case Kind::Single: return &WriteListItems<float>;
        case Kind::Double: return &WriteListItems<double>;
        case Kind::String: return &WriteListItems<std::string>;
        case Kind::Bytes: return &WriteListItems<Script::Bytes>;
        default: return nullptr;
    }
}

// The objects whose members are being written, outermost first.
struct Chain {
    // Room enough without a bounds check: depth starts at 0, grows by at least one per nested
    // object and is tested before an entry is added, so at most kMaxNestingDepth + 1 entries are
    // in use.
    const Object* objects[kMaxNestingDepth + 2];
    int size = 0;
};

// Writes the members of obj without a header or length of its own; for a nested object the caller
// puts Open and Close around the call.
void WriteObject(const ClassCodec& codec, Object& obj, Sink& out, int depth, Chain& chain) {
    if (depth > kMaxNestingDepth) {
        CheckDepth(depth, *codec.mType);
    }
    // Looks only at the objects now being written, not at all those written before. An object
    // shared by two members is therefore written twice, and only one that contains itself is an
    // error.
    if (std::find(chain.objects, chain.objects + chain.size, &obj) != chain.objects + chain.size) {
        throw Engine::InvalidOperationError("an object of class " + codec.mType->FullName() +
                                            " refers to itself through its members; a cyclic graph cannot be written");
    }
    chain.objects[chain.size++] = &obj;
    const std::ptrdiff_t* offsets = codec.Offsets(obj);
    for (std::size_t i = 0; i < codec.mSteps.size(); ++i) {
        const Step& step = codec.mSteps[i];
        char* member = codec.Member(obj, offsets, i);
#define CORVANTIS_SCALAR_CASE(KIND, TYPE) \
    case static_cast<std::uint8_t>(Kind::KIND): Encode(out, step, At<TYPE>(member)); break;
        switch (step.code) {
            CORVANTIS_SCALAR_CASE(Boolean, bool)
            CORVANTIS_SCALAR_CASE(Char, char16_t)
            CORVANTIS_SCALAR_CASE(SByte, std::int8_t)
            CORVANTIS_SCALAR_CASE(Byte, std::uint8_t)
            CORVANTIS_SCALAR_CASE(Int16, std::int16_t)
            CORVANTIS_SCALAR_CASE(UInt16, std::uint16_t)
            CORVANTIS_SCALAR_CASE(Int32, std::int32_t)
            CORVANTIS_SCALAR_CASE(UInt32, std::uint32_t)
            CORVANTIS_SCALAR_CASE(Int64, std::int64_t)
            CORVANTIS_SCALAR_CASE(UInt64, std::uint64_t)
            CORVANTIS_SCALAR_CASE(Single, float)
            CORVANTIS_SCALAR_CASE(Double, double)
            CORVANTIS_SCALAR_CASE(String, std::string)
            CORVANTIS_SCALAR_CASE(Bytes, Script::Bytes)
#undef CORVANTIS_SCALAR_CASE
            case kCode + static_cast<std::uint8_t>(Op::Object): {
                Object* child = step.field->Access.RefGet(member);
                // A null object leaves no trace in the data. Prepare makes the member anyway when
                // reading, so it comes back as a new object and not as null.
                if (!child) {
                    break;
                }
                // The steps and offsets fit exactly one class, so an object of a derived class
                // can't be written with them. The exception leaves the whole write, not just this
                // member.
                if (&child->GetType() != step.child->mType) {
                    throw NeedsReflection{};
                }
                std::size_t start = out.Pos();
                std::size_t lengthAt = out.Open(step);
                WriteObject(*step.child, *child, out, depth + 1, chain);
                // Nothing after the length byte means that the child wrote no member, for instance
                // because it holds only empty lists. Going back to start drops the header as well.
                if (out.Pos() == lengthAt + 1) {
                    out.Rewind(start);  // an object that writes nothing is left out
                } else {
                    out.Close(lengthAt);
                }
                break;
            }
            case kCode + static_cast<std::uint8_t>(Op::ScalarList):
            case kCode + static_cast<std::uint8_t>(Op::ScalarArray):
                if (const Object* box = step.field->Access.RefGet(member)) {
                    step.writeItems(out, step, *box);
                }
                break;
            case kCode + static_cast<std::uint8_t>(Op::ObjectList): {
                const auto* list = static_cast<const Script::ListBase*>(step.field->Access.RefGet(member));
                if (!list) {
                    break;
                }
                std::size_t count = list->Count();
                for (std::size_t e = 0; e < count; ++e) {
                    Object* element = list->ObjectAt(e);
                    if (!element) {
                        // The remaining elements close up: a list of a, null, b is read back as a,
                        // b.
                        continue;  // no encoding: dropped
                    }
                    if (&element->GetType() != step.child->mType) {
                        throw NeedsReflection{};
                    }
                    // An element is written even when empty, so the list keeps its length.
                    std::size_t lengthAt = out.Open(step);
                    // The list counts as a level of its own, so its elements lie two levels below
                    // the owner. ReadFields counts the same way.
                    WriteObject(*step.child, *element, out, depth + 2, chain);
                    out.Close(lengthAt);
                }
                break;
            }
            default: break;
        }
    }
    // Taking the object off again is what lets a sibling refer to it. After an exception the entry
    // stays, which doesn't matter as the chain ends with Write.
    --chain.size;
}

}  // namespace

// The object must be of the codec's class, which isn't checked for the outermost one. If an
// exception leaves this call, the bytes written up to then stay counted in the writer.
void Write(const ClassCodec& codec, Object& obj, ProtoBufferWriterCSLS& writer) {
    Sink out(writer);
    Chain chain;
    WriteObject(codec, obj, out, 0, chain);
}

// ---- reading ----

namespace {

// Per read: how many elements each int32 or float array has taken.
struct ReadState {
    struct Filled {
        const Object* owner;
        std::size_t step;
        std::size_t count;
    };
    std::vector<Filled> arrays;

    // The returned reference holds only until the next call, as push_back may move the entries.
    // The counts last for the whole read, so an array whose elements come in several separate
    // pieces goes on filling where it stopped.
    std::size_t& Count(const Object* owner, std::size_t step) {
        for (Filled& filled : arrays) {
            if (filled.owner == owner && filled.step == step) {
                return filled.count;
            }
        }
        arrays.push_back({owner, step, 0});
        return arrays.back().count;
    }
};

ObjectPtr Make(const Script::ConstructorInfo& make) { return make.Create({}); }

// Makes every object, list and array member of a new object, as the reader does before
// it reads a field: objects are replaced by new ones, lists and arrays are kept when set.
void Prepare(const ClassCodec& codec, Object& obj, int depth) {
    // The depth is that of the members, one more than that of obj as the writer counts. The
    // recursion ends because a readable codec reaches no class that contains itself.
    const std::ptrdiff_t* offsets = codec.Offsets(obj);
    for (std::size_t i : codec.mMadeOnRead) {
        const Step& step = codec.mSteps[i];
        char* member = codec.Member(obj, offsets, i);
        const Script::FieldAccess& access = step.field->Access;
        if (step.op == Op::Object) {
            CheckDepth(depth, *step.child->mType);
            ObjectPtr child = Make(*step.child->mMake);
            if (!child) {
                throw Engine::InvalidOperationError("未能取得对象 :" + step.child->mType->Name());
            }
            // Taken before the move, which gives the pointer away; it is needed to prepare the
            // child once it is in place.
            Object* raw = child.get();
            access.RefSet(member, std::move(child));
            Prepare(*step.child, *raw, depth + 1);
        } else if (!access.RefGet(member)) {
            ObjectPtr box = Make(*step.make);
            if (!box) {
                throw Engine::InvalidOperationError("数组类变量为空,初始化对象失败,可尝试在定义时直接初始化: " +
                                                    std::to_string(i));
            }
            access.RefSet(member, std::move(box));
        }
    }
}

// The kind decides the type stored and has to match the member's real type, as At doesn't check
// it. The wire type from the data is passed on to the reader's method.
[[gnu::always_inline]] inline void ReadScalar(ProtobufferReaderCSLS& reader, Kind kind, WireType wt, char* member) {
    switch (kind) {
        case Kind::Boolean: At<bool>(member) = reader.ReadBoolean(wt); return;
        case Kind::Char: At<char16_t>(member) = static_cast<char16_t>(reader.ReadUInt16(wt)); return;
        case Kind::SByte: At<std::int8_t>(member) = reader.ReadSByte(wt); return;
        case Kind::Byte: At<std::uint8_t>(member) = reader.ReadByte(wt); return;
        case Kind::Int16: At<std::int16_t>(member) = reader.ReadInt16(wt); return;
        case Kind::UInt16: At<std::uint16_t>(member) = reader.ReadUInt16(wt); return;
        case Kind::Int32: At<std::int32_t>(member) = reader.ReadInt32(wt); return;
        case Kind::UInt32: At<std::uint32_t>(member) = reader.ReadUInt32(wt); return;
        case Kind::Int64: At<std::int64_t>(member) = reader.ReadInt64(wt); return;
        case Kind::UInt64: At<std::uint64_t>(member) = reader.ReadUInt64(wt); return;
        case Kind::Single: At<float>(member) = reader.ReadSingle(wt); return;
        case Kind::Double: At<double>(member) = reader.ReadDouble(wt); return;
        case Kind::String: reader.ReadString(wt, At<std::string>(member)); return;
        case Kind::Bytes: At<Script::Bytes>(member) = reader.ReadByteArray(wt); return;
        default: return;
    }
}

// The first element of a list makes room for a few, so short lists grow once.
template <class V>
void Grow(V& items) {
    if (items.capacity() == 0) {
        items.reserve(4);
    }
}

template <class E>
void Append(ProtobufferReaderCSLS& reader, Kind kind, WireType wt, Object& list) {
    auto& items = static_cast<Script::List<E>&>(list).Items;
    Grow(items);
    E value{};
    // Read into a local first, so that an exception from the reader leaves the list without a
    // half-read element.
    ReadScalar(reader, kind, wt, reinterpret_cast<char*>(&value));
    items.push_back(std::move(value));
}

void AppendScalar(ProtobufferReaderCSLS& reader, Kind kind, WireType wt, Object& list) {
    switch (kind) {
        case Kind::Boolean: {
            bool value = reader.ReadBoolean(wt);
            static_cast<Script::List<bool>&>(list).Items.push_back(value);
            return;
        }
        case Kind::Char: Append<char16_t>(reader, kind, wt, list); return;
        case Kind::SByte: Append<std::int8_t>(reader, kind, wt, list); return;
        case Kind::Byte: Append<std::uint8_t>(reader, kind, wt, list); return;
        case Kind::Int16: Append<std::int16_t>(reader, kind, wt, list); return;
        case Kind::UInt16: Append<std::uint16_t>(reader, kind, wt, list); return;
        case Kind::Int32: Append<std::int32_t>(reader, kind, wt, list); return;
        case Kind::UInt32: Append<std::uint32_t>(reader, kind, wt, list); return;
        case Kind::Int64: Append<std::int64_t>(reader, kind, wt, list); return;
        case Kind::UInt64: Append<std::uint64_t>(reader, kind, wt, list); return;
        case Kind::Single: Append<float>(reader, kind, wt, list); return;
        case Kind::Double: Append<double>(reader, kind, wt, list); return;
        case Kind::String: Append<std::string>(reader, kind, wt, list); return;
        case Kind::Bytes: Append<Script::Bytes>(reader, kind, wt, list); return;
        default: return;
    }
}

void ReadFields(ProtobufferReaderCSLS& reader, const ClassCodec& codec, Object& obj, int depth, ReadState& state);

// One length-delimited nested object, read into obj.
void ReadNested(ProtobufferReaderCSLS& reader, const ClassCodec& codec, Object& obj, int depth, ReadState& state) {
    // The header has been consumed already, so the length comes next.
    std::uint32_t length = reader.ReadUInt32Variant(false);
    std::optional<std::span<const std::uint8_t>> bytes = reader.ReadBytes(length);
    if (!bytes) {
        throw Engine::EndOfStreamError("truncated data: a nested " + codec.mType->FullName() + " needs " +
                                       std::to_string(length) + " bytes, " + std::to_string(reader.Remaining()) +
                                       " left");
    }
    // The nested reader sees only these bytes, so its fields end where the message ends, while the
    // outer reader already stands behind them.
    ProtobufferReaderCSLS nested(*bytes, static_cast<std::int64_t>(bytes->size()));
    // The object isn't reset first. If the same object member occurs twice in the data, scalars
    // take the later value and lists collect the elements of both.
    ReadFields(nested, codec, obj, depth, state);
}

void ReadFields(ProtobufferReaderCSLS& reader, const ClassCodec& codec, Object& obj, int depth, ReadState& state) {
    const std::size_t count = codec.mSteps.size();
    const std::ptrdiff_t* offsets = codec.Offsets(obj);
    while (true) {
        std::int32_t number = reader.ReadFieldHeader();
        // Field number 0 marks the end of the data, the only way out of the loop besides an
        // exception.
        if (number == 0) {
            return;
        }
        // A field the class doesn't have is an error and isn't skipped. A negative number turns
        // into a huge one in the cast and ends here too.
        if (static_cast<std::size_t>(number) > count) {
            throw Engine::InvalidOperationError("ProtoReaderMemberObject 未能从builder中找到对应的字段 fieldnumber:" +
                                                std::to_string(number));
        }
        std::size_t i = static_cast<std::size_t>(number) - 1;
        const Step& step = codec.mSteps[i];
        char* member = codec.Member(obj, offsets, i);
        if (step.op == Op::Scalar) {
            ReadScalar(reader, step.kind, reader.WType, member);
            continue;
        }
        switch (step.op) {
            case Op::Scalar: break;
            case Op::Object:
                // RefGet gives an object here because Prepare has filled every such member. The
                // same holds for the lists and arrays below.
                ReadNested(reader, *step.child, *step.field->Access.RefGet(member), depth + 1, state);
                break;
            case Op::ScalarList:
                if (depth + 1 > kMaxNestingDepth) {
                    CheckDepth(depth + 1, *step.memberType);
                }
                AppendScalar(reader, step.kind, reader.WType, *step.field->Access.RefGet(member));
                break;
            case Op::ObjectList: {
                // This is the depth the writer gives to the element: for a list in the outermost
                // object, depth is 1 here and the writer counts its elements as level 2.
                if (depth + 1 > kMaxNestingDepth) {
                    CheckDepth(depth + 1, *step.memberType);
                }
                ObjectPtr element = Make(*step.child->mMake);
                if (!element) {
                    throw Engine::InvalidOperationError("未能取得对象 :" + step.child->mType->Name());
                }
                // Has to come before the element's fields are read, since these expect its own
                // objects, lists and arrays to be there.
                Prepare(*step.child, *element, depth + 2);
                ReadNested(reader, *step.child, *element, depth + 2, state);
                // Added only once it has been read in full, so a failure inside the element
                // doesn't leave it in the list.
                static_cast<Script::ListBase*>(step.field->Access.RefGet(member))->AddObject(std::move(element));
                break;
            }
            case Op::ScalarArray: {
                auto* array = static_cast<Script::ArrayBase*>(step.field->Access.RefGet(member));
                WireType wt = reader.WType;
                std::int32_t asInt = 0;
                float asFloat = 0;
                if (step.kind == Kind::Int32) {
                    asInt = reader.ReadInt32(wt);
                } else {
                    asFloat = reader.ReadSingle(wt);
                }
                std::size_t& filled = state.Count(&obj, i);
                // The array has a fixed length and isn't grown. With a length of 3, the counts 0,
                // 1 and 2 are filled and a fourth value throws; with fewer values the remaining
                // elements keep what they held.
                if (filled >= array->Length()) {
                    throw Engine::ArgumentOutOfRangeError("Index was outside the bounds of the array: element " +
                                                          std::to_string(filled) + " of an array of " +
                                                          std::to_string(array->Length()));
                }
                if (step.kind == Kind::Int32) {
                    static_cast<Script::Array<std::int32_t>*>(array)->Items[filled] = asInt;
                } else {
                    static_cast<Script::Array<float>*>(array)->Items[filled] = asFloat;
                }
                ++filled;
                break;
            }
        }
    }
}

}  // namespace

// Needs a codec from ReaderFor: mMake is used without a test for null, and only a readable codec
// is known to have it.
ObjectPtr Read(const ClassCodec& codec, std::span<const std::uint8_t> buffer, std::int64_t len) {
    ProtobufferReaderCSLS reader(buffer, len);
    ObjectPtr obj = Make(*codec.mMake);
    if (!obj) {
        throw Engine::InvalidOperationError("未能取得对象 :" + codec.mType->Name());
    }
    ReadState state;
    // Depth starts at 1 here but at 0 in Write, because the reading side counts the level of the
    // members and the writing side that of the object itself.
    Prepare(codec, *obj, 1);
    ReadFields(reader, codec, *obj, 1, state);
    return obj;
}

}  // namespace Corvantis::ProtoCSLS::Compiled
