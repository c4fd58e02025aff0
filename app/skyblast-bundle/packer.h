#pragma once
// Packing a content tree into bundles. The layout (JSON) names the bundles:
//
//   {"bundles": [
//     {"name": "prefabs", "assets": ["prefab", "Art/game/block", "Sounds"]},
//     {"name": "Level/Level1", "main": "Level/Level1", "assets": ["Level/Level1"],
//      "dependencies": ["prefabs"]},
//     {"name": "shipped", "external": true}
//   ]}
//
// An asset is a resource path under the content folder: a file found with its extension
// added (.json: a template, .png: an image, .wav/.ogg: a sound, anything else: bytes), or a
// folder, which adds every file under it. Entries are named by the lower-cased resource
// path without its extension; bundles by their lower-cased name, written as
// OUT_DIR/<name>.bytes. "scene": true makes a scene bundle whose main asset is the scene.
// An external bundle is listed in the manifest (others may depend on it) but not written:
// a content pack depends on the bundles the game ships that way.
//
// Refused, each with a one-line reason: empty, absolute and ".." names, a bundle or an
// asset name twice, a self edge, an unknown dependency and a cycle.

#include <cstdint>
#include <string>
#include <vector>

namespace BundlePacker {

struct PackedBundle {
    std::string name;  // without ".bytes"
    std::string file;
    std::size_t assets = 0;
    bool external = false;
};

// Throws std::runtime_error with the one-line reason.
std::vector<PackedBundle> Pack(const std::string& contentDir, const std::string& layoutFile, const std::string& outDir);

// The table of a bundle's entries (or JSON); throws std::runtime_error for a damaged file.
std::string List(const std::string& file, bool json);

}  // namespace BundlePacker
