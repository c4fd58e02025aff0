#pragma once
// Object templates: JSON files in the built-in resources folder, loaded by their path
// without extension ("GameRoot", "UI/UIMain"). A template is a tree of objects:
//
//   { "name": "Enemy", "active": true, "layer": 9, "tag": "",
//     "position": [0, 0, 0], "rotation": 0, "scale": [1, 1, 1],
//     "components": [ { "type": "Enemy", "hpStand": 40, "hitSound": "Sounds/hit",
//                       "body": "Body" } ],
//     "children": [ { "name": "Body", ... },
//                   { "template": "prefab/Shadow", "name": "Shadow" } ] }
//
// A component's entries other than "type" set its registered fields. Fields that refer
// to objects hold a path inside the same template ("" or "." for the template's root),
// fields of type TemplateRef hold another template's resource path. A child with a
// "template" key is that template instantiated in place. Unknown component types or
// fields, values of the wrong kind, and malformed JSON fail with a TemplateError naming
// the file and the JSON path.

// This header is what code that loads or names templates needs; the field codecs, the
// build context and the component registry, and with them the JSON parser, are in
// engine/template_binder.h, for component registration and template code alone.

#include <memory>
#include <string>
#include <string_view>

#include <engine/errors.h>
#include <engine/fwd.h>

#include <nlohmann/json_fwd.hpp>

namespace Engine {

using Json = nlohmann::json;

class TemplateError : public Error {
    using Error::Error;
};

// A parsed, checked template. Shared and read-only once loaded.
class Template {
public:
    // Parses and checks the JSON text of the file `file` (used in error messages).
    static std::shared_ptr<const Template> Parse(const std::string& file, std::string_view text);

    const std::string& File() const { return mFile; }
    const Json& Root() const { return *mRoot; }

    // A copy of the tree, named "<name>(Clone)", under `parent` (or at the root).
    GameObject& Instantiate(Transform* parent = nullptr) const;

    ~Template();
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

private:
    Template(std::string file, Json root);
    std::string mFile;
    std::unique_ptr<const Json> mRoot;  // held apart, so this header needs only the JSON names
};

}  // namespace Engine
