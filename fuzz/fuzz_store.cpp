// The save file's road in: the container reader and the table store, from any bytes.
// Whatever loads completely must save to the same payload, read back to the same store,
// and survive the JSON view's round trip.

#include <cstdlib>
#include <vector>

#include <corvantis/io/AesStream.h>
#include <corvantis/io/DataBase.h>
#include <corvantis/io/StoreJson.h>
#include <engine/errors.h>
#include <engine/platform_log.h>

using namespace Corvantis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        Engine::PlatformLog::SetEcho(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses: the bytes as a file image, or the rest as the payload of a
    // tagged file (so the unscrambling path is taken too).
    std::vector<std::uint8_t> image(data + 1, data + size);
    if (data[0] & 1) {
        IO::AESWriter writer("");
        writer.WriteBytes(image);
        image = writer.FileImage();
    }
    Data::DataBase store;
    auto result = store.LoadFromBytes(image);
    if (!result.complete) {
        return 0;
    }
    std::vector<std::uint8_t> payload = store.SavePayload();
    Data::DataBase again;
    if (!again.LoadFromBytes(payload).complete || !(again == store) || again.SavePayload() != payload) {
        std::abort();
    }
    Data::DataBase fromJson;
    Data::StoreFromJson(Data::StoreToJson(store), fromJson);
    if (!(fromJson == store)) {
        std::abort();
    }
    return 0;
}
