// Bundle files and the bundle manifest, parsed from any bytes. The first byte picks the
// parser ('M': the manifest text, anything else: a bundle file). Damage is a reported
// error; nothing may crash, hang or read outside the input.

#include <cstdlib>
#include <string>
#include <vector>

#include <corvantis/assets/LoaderManager.h>
#include <engine/bundle.h>
#include <engine/resources.h>

namespace Engine::Resources {
// The suffix rule's file look-ups are not reached from these parsers.
std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view) { return std::nullopt; }
}  // namespace Engine::Resources

namespace {

void Bundle(const std::uint8_t* data, std::size_t size) {
    std::string error;
    std::shared_ptr<Engine::Bundle> bundle = Engine::Bundle::FromBytes({data, data + size}, "fuzz.bytes", &error);
    if (!bundle) {
        if (error.empty()) {
            std::abort();  // a refusal always says why
        }
        return;
    }
    for (const Engine::BundleEntry& entry : bundle->Entries()) {
        if (bundle->Find(entry.name) != &entry || !Engine::IsValidBundleName(entry.name)) {
            std::abort();
        }
        if (auto bytes = bundle->ReadBytes(entry.name); bytes && bytes->size() != entry.size) {
            std::abort();
        }
    }
    // A bundle that opens writes back to bytes that open to the same table.
    Engine::BundleWriter writer;
    writer.SetMainAsset(bundle->MainAssetName());
    writer.SetScene(bundle->IsScene());
    for (const Engine::BundleEntry& entry : bundle->Entries()) {
        writer.Add(entry.name, entry.kind, std::vector<std::uint8_t>(entry.size));
    }
    auto again = Engine::Bundle::FromBytes(writer.Bytes(), "again.bytes");
    if (!again || again->Entries().size() != bundle->Entries().size()) {
        std::abort();
    }
}

void Manifest(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto manifest = Corvantis::Loader::AssetBundleManifest::Parse(text);
    if (!manifest) {
        return;
    }
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        // Refused cycles mean the transitive walk ends and never lists the bundle itself.
        for (const std::string& dep : manifest->GetAllDependencies(name)) {
            if (dep == name) {
                std::abort();
            }
        }
        manifest->GetDirectDependencies(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] == 'M') {
        Manifest(data + 1, size - 1);
    } else {
        Bundle(data + 1, size - 1);
    }
    return 0;
}
