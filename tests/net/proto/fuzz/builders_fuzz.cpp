// The reflection builders over arbitrary bytes for each test class, through the compiled
// codecs and the reflective walk. Both must fail alike (the same error) or both succeed;
// what they read must write again to the same bytes on both paths, and read back to them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <corvantis/net/ProtoBuilders.h>
#include <engine/errors.h>

#include "proto_test_classes.h"

using namespace Corvantis;

namespace {

const char* const kClasses[] = {"T.Sample", "T.IntList",     "T.Holder", "T.WithEmpty", "T.Five",
                                "T.Arrays", "T.ListOfLists", "T.Node",   "T.AllKinds"};

Script::Bytes Write(const Script::ObjectPtr& obj, ProtoCSLS::CodecPath path = ProtoCSLS::CodecPath::Best) {
    return ProtoCSLS::ProtoBufferWriterBuilderCSLS(&ProtoTests::Tool(), obj, path)
        .GetBuffer()
        .value_or(Script::Bytes{});
}

// The object read, or the error's text.
Script::ObjectPtr Read(std::span<const std::uint8_t> body, const char* name, ProtoCSLS::CodecPath path,
                       std::string& error) {
    try {
        return ProtoCSLS::ProtoBufferReaderBuilderCSLS::GetCSLEObject(
            &ProtoTests::Tool(), body, static_cast<std::int64_t>(body.size()), name, path);
    } catch (const Engine::Error& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const char* name = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
    std::span<const std::uint8_t> body(data + 1, size - 1);
    std::string compiledError;
    std::string walkedError;
    Script::ObjectPtr obj = Read(body, name, ProtoCSLS::CodecPath::Best, compiledError);
    Script::ObjectPtr walked = Read(body, name, ProtoCSLS::CodecPath::Reflective, walkedError);
    if (compiledError != walkedError || !obj != !walked) {
        std::abort();
    }
    if (!obj) {
        return 0;
    }
    try {
        Script::Bytes once = Write(obj);
        if (Write(walked, ProtoCSLS::CodecPath::Reflective) != once) {
            std::abort();
        }
        Script::ObjectPtr again = ProtoCSLS::ProtoBufferReaderBuilderCSLS::GetCSLEObject(
            &ProtoTests::Tool(), once, static_cast<std::int64_t>(once.size()), name);
        if (Write(again) != once) {
            std::abort();
        }
    } catch (const Engine::Error&) {
    }
    return 0;
}

std::vector<std::vector<std::uint8_t>> FuzzSeeds() {
    return {
        {0, 0x08, 0x07, 0x12, 0x02, 0x61, 0x62, 0x25, 0x00, 0x00, 0xC0, 0x3F},
        {1, 0x08, 0x01, 0x08, 0x02, 0x08, 0x03, 0x10, 0x04},
        {2, 0x0A, 0x04, 0x08, 0x05, 0x1A, 0x00, 0x12, 0x02, 0x18, 0x09, 0x18, 0x02},
        {3, 0x12, 0x00, 0x12, 0x00, 0x18, 0x01},
        {5, 0x08, 0x05, 0x08, 0x06},
        {7, 0x08, 0x01, 0x12, 0x04, 0x08, 0x02, 0x12, 0x00},
        {8, 0x08, 0x01, 0x10, 0x41, 0x72, 0x04, 0x08, 0x07, 0x12, 0x00, 0x78, 0x01, 0x78, 0x02, 0x8A, 0x01, 0x01, 0xFF},
    };
}
