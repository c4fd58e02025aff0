// The wire reader over arbitrary bytes: every field read as some scalar type. Errors of
// the engine's family are the expected answer to bad data; anything else is a finding.
#include <cstdint>
#include <vector>

#include <corvantis/net/ProtobufferReaderCSLS.h>
#include <corvantis/script/TypeInfo.h>
#include <engine/errors.h>

using namespace Corvantis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the format and the first length; the rest is the data.
    auto format = static_cast<ProtoCSLS::DataFormat>(data[0] % 4);
    ProtoCSLS::PBHelperCSLE::mDataFormat = format;
    ProtoCSLS::ProtobufferReaderCSLS reader(data + 1, size - 1, static_cast<std::int64_t>(size) - (data[0] >> 6));
    try {
        for (int i = 0; i < 4096; ++i) {
            std::int32_t field = reader.ReadFieldHeader();
            if (field == 0) {
                break;
            }
            auto kind = static_cast<Script::Kind>(1 + field % 14);
            reader.ReadByData(&Script::TypeInfo::ScalarType(kind), reader.WType);
        }
    } catch (const Engine::Error&) {
    }
    ProtoCSLS::PBHelperCSLE::mDataFormat = ProtoCSLS::DataFormat::Default;
    return 0;
}

std::vector<std::vector<std::uint8_t>> FuzzSeeds() {
    return {
        {0, 0x08, 0x07, 0x12, 0x02, 0x61, 0x62, 0x25, 0x00, 0x00, 0xC0, 0x3F},
        {0, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
        {1, 0x10, 0x03, 0x19, 1, 2, 3, 4, 5, 6, 7, 8},
        {3, 0x2A, 0x03, 0xE4, 0xB8, 0xAD, 0x30, 0x01},
    };
}
