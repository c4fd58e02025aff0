#pragma once
// The compiled codecs of script classes: made once per class from its typed member
// layout, they write and read the same bytes as the reflection builders, with the same
// errors, without boxing a value, asking the code tool per member or building a tree of
// builders. The builders use them where a class and everything it reaches can be served
// so; the rest keeps the reflective path.
//
// A class is compiled for writing when every member is a scalar (texts and bytes
// included), a script object, a list of scalars or of script objects, or an int32 or
// float array, and every class it reaches is too. Reading further needs a parameterless
// constructor for every class reached and no class that contains itself through its
// object members. Only the default format, with defaults written, is compiled; a tool
// serves a codec only when every class the codec reaches is one of its script classes.

#include <cstdint>
#include <span>

#include <corvantis/net/ProtoBufferWriterCSLS.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/Object.h>
#include <corvantis/script/TypeInfo.h>

namespace Corvantis::ProtoCSLS::Compiled {

class ClassCodec;

// Thrown by Write when an object turns out not to be what its member's type promised
// (a subclass that reports another class); the caller writes the message reflectively.
struct NeedsReflection {};

// The codec of the class for this tool, or nullptr when the reflective path must serve it.
const ClassCodec* WriterFor(CodeToolBase& tool, const Script::TypeInfo& type);
const ClassCodec* ReaderFor(CodeToolBase& tool, const Script::TypeInfo& type);

// Appends the members of obj (an object of the codec's class) to the writer, numbered
// from 1. The writer must have no header pending.
void Write(const ClassCodec& codec, Script::Object& obj, ProtoBufferWriterCSLS& writer);
// A new object of the codec's class read from the first len bytes of buffer.
Script::ObjectPtr Read(const ClassCodec& codec, std::span<const std::uint8_t> buffer, std::int64_t len);

// Nesting deeper than kMaxNestingDepth: the error both paths raise.
void CheckDepth(int depth, const Script::TypeInfo& type);

}  // namespace Corvantis::ProtoCSLS::Compiled
