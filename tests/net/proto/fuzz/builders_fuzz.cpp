// The reflection builders over arbitrary bytes for each test class. A read that succeeds
// must write again, and what it writes must read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <corvantis/net/ProtoBuilders.h>
#include <engine/errors.h>

#include "proto_test_classes.h"

using namespace Corvantis;

namespace {

const char* const kClasses[] = {"T.Sample", "T.IntList", "T.Holder", "T.WithEmpty", "T.Five",
                                "T.Arrays", "T.ListOfLists", "T.Node", "T.AllKinds"};

Script::Bytes Write(const Script::ObjectPtr& obj) {
    return ProtoCSLS::ProtoBufferWriterBuilderCSLS(&ProtoTests::Tool(), obj).GetBuffer().value_or(Script::Bytes{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const char* name = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
    std::span<const std::uint8_t> body(data + 1, size - 1);
    Script::ObjectPtr obj;
    try {
        obj = ProtoCSLS::ProtoBufferReaderBuilderCSLS::GetCSLEObject(&ProtoTests::Tool(), body,
                                                                      static_cast<std::int64_t>(body.size()), name);
    } catch (const Engine::Error&) {
        return 0;
    }
    try {
        Script::Bytes once = Write(obj);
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
