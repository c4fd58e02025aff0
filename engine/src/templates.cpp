/*
 * Parses JSON templates and builds trees of game objects from them. Parsing limits the nesting and
 * checks the names throughout the tree, so that a misspelt key or field fails before an object
 * exists; values are read later, during the build. Instantiation walks the tree recursively under
 * a temporary holder, going into other templates where a node names one. A BuildContext goes along
 * for each template file, carrying the JSON path for error messages, the root object, and the
 * fixes that must wait until the whole tree stands.
 */
#include <charconv>
#include <string>

#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/template_binder.h>

#include "world_parts.h"

namespace Engine {
namespace {

// Counts levels of JSON, not objects: each generation of children takes two, one for the list and
// one for the object in it. Templates nested through other files are limited separately, in
// BuildNested.
constexpr int kMaxTemplateDepth = 128;

// Objects are built in their parent's world, a root in the current one.
Scene& SceneFor(Transform* parent) { return parent ? parent->GetGameObject().GetScene() : CurrentScene(); }

// CheckObject refuses a key that is not listed here, so a new key needs an entry as well as the
// code that reads it.
const char* const kObjectKeys[] = {"name",     "active", "layer",      "tag",      "position",
                                   "rotation", "scale",  "components", "children", "template"};

bool IsObjectKey(const std::string& key) {
    for (const char* known : kObjectKeys) {
        if (key == known) {
            return true;
        }
    }
    return false;
}

// Whole numbers pass too. Fail throws, so the conversion below is reached only with a number.
float ReadFloat(const Json& j, BuildContext& ctx) {
    if (!j.is_number()) {
        ctx.Fail("expected a number");
    }
    return j.get<float>();
}

// Checks names (object keys, component types, field names) before anything is built.
void CheckObject(const Json& node, BuildContext& ctx) {
    if (!node.is_object()) {
        ctx.Fail("expected an object");
    }
    for (const auto& [key, value] : node.items()) {
        if (!IsObjectKey(key)) {
            BuildContext::Scope scope(ctx, key);
            ctx.Fail("unknown key '" + key + "'");
        }
    }
    if (node.contains("components")) {
        BuildContext::Scope scope(ctx, "components");
        const Json& components = node["components"];
        if (!components.is_array()) {
            ctx.Fail("expected a list of components");
        }
        for (std::size_t i = 0; i < components.size(); ++i) {
            BuildContext::Scope item(ctx, std::to_string(i));
            const Json& component = components[i];
            // The order of the tests matters: indexing a const Json needs the key to be there.
            // BuildObject later reads "type" as a string without testing it again.
            if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) {
                ctx.Fail("a component needs a \"type\" string");
            }
            std::string typeName = component["type"].get<std::string>();
            // The lookup uses the current world's registry, so component types must be registered
            // there before a template that uses them is parsed.
            const ComponentTypeBase* type = CurrentWorld().GetRegistry().Find(typeName);
            if (!type) {
                BuildContext::Scope typeScope(ctx, "type");
                ctx.Fail("unknown component type '" + typeName + "'");
            }
            for (const auto& [field, value] : component.items()) {
                if (field != "type" && !type->HasField(field)) {
                    BuildContext::Scope fieldScope(ctx, field);
                    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): only for a wrong template
                    ctx.Fail("unknown field '" + field + "' of component '" + typeName + "'");
                }
            }
        }
    }
    if (node.contains("children")) {
        BuildContext::Scope scope(ctx, "children");
        const Json& children = node["children"];
        if (!children.is_array()) {
            ctx.Fail("expected a list of children");
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            BuildContext::Scope item(ctx, std::to_string(i));
            // This recursion has no limit of its own; it relies on the depth already refused while
            // parsing.
            CheckObject(children[i], ctx);
        }
    }
}

// Only the keys present are applied. A node that names a template can therefore override, say, the
// position alone and keep the name and scale the nested template gave its root.
void ApplyPlacement(const Json& node, GameObject& object, BuildContext& ctx) {
    if (node.contains("name")) {
        BuildContext::Scope scope(ctx, "name");
        std::string name;
        FieldCodec<std::string>::Read(node["name"], name, ctx);
        object.SetName(name);
    }
    if (node.contains("active")) {
        BuildContext::Scope scope(ctx, "active");
        bool active = true;
        FieldCodec<bool>::Read(node["active"], active, ctx);
        object.SetActive(active);
    }
    if (node.contains("layer")) {
        BuildContext::Scope scope(ctx, "layer");
        int layer = 0;
        FieldCodec<int>::Read(node["layer"], layer, ctx);
        object.SetLayer(layer);
    }
    if (node.contains("tag")) {
        BuildContext::Scope scope(ctx, "tag");
        std::string tag;
        FieldCodec<std::string>::Read(node["tag"], tag, ctx);
        object.SetTag(tag);
    }
    Transform& t = object.GetTransform();
    if (node.contains("position")) {
        BuildContext::Scope scope(ctx, "position");
        Vec3 position;
        FieldCodec<Vec3>::Read(node["position"], position, ctx);
        t.SetLocalPosition(position);
    }
    if (node.contains("rotation")) {
        BuildContext::Scope scope(ctx, "rotation");
        t.SetLocalRotation(ReadFloat(node["rotation"], ctx));
    }
    if (node.contains("scale")) {
        BuildContext::Scope scope(ctx, "scale");
        Vec3 scale{1, 1, 1};
        FieldCodec<Vec3>::Read(node["scale"], scale, ctx);
        t.SetLocalScale(scale);
    }
}

GameObject& BuildObject(const Json& node, Transform* parent, BuildContext& ctx, int depth);

// Builds the template a node names and returns its root, on which the caller then applies the
// node's other keys.
GameObject& BuildNested(const Json& node, Transform* parent, BuildContext& ctx, int depth) {
    BuildContext::Scope scope(ctx, "template");
    std::string path;
    FieldCodec<std::string>::Read(node["template"], path, ctx);
    // The depth counts templates within templates; children pass it on unchanged. The outermost
    // build starts at 0, so a chain of 33 nested templates passes and the 34th, arriving with 33,
    // is refused. This is what ends a template that contains itself.
    if (depth > 32) {
        ctx.Fail("templates nest too deep (a template that contains itself?)");
    }
    std::shared_ptr<const Template> nested = Resources::LoadTemplate(path);
    if (!nested) {
        ctx.Fail("no template '" + path + "'");
    }
    // A context of its own makes errors name the nested file, and lets its references start from
    // its own root rather than the outer template's.
    BuildContext inner(nested->File(), nullptr);
    GameObject& object = BuildObject(nested->Root(), parent, inner, depth + 1);
    // Needed when the nested root is itself a template: its object is then created under another
    // context, and this one would have no root, or would have taken the first child it created.
    inner.SetRoot(&object);
    // These fixes run before the outer node adds its name, components or children, so they see the
    // nested template as its own file describes it.
    inner.RunDeferred();
    return object;
}

// Builds the node, then its components, then its children, each child under the finished parent.
// With a "template" key the components and children listed here are added to the object that
// template built.
GameObject& BuildObject(const Json& node, Transform* parent, BuildContext& ctx, int depth) {
    GameObject* built = nullptr;
    if (node.contains("template")) {
        built = &BuildNested(node, parent, ctx, depth);
    } else {
        built = &SceneFor(parent).CreateGameObject("GameObject", parent);
        // A parent is created before its children, so the first object a context creates is taken
        // as its root.
        if (!ctx.Root()) {
            ctx.SetRoot(built);
        }
    }
    GameObject& object = *built;
    ApplyPlacement(node, object, ctx);
    if (node.contains("components")) {
        BuildContext::Scope scope(ctx, "components");
        const Json& components = node["components"];
        for (std::size_t i = 0; i < components.size(); ++i) {
            BuildContext::Scope item(ctx, std::to_string(i));
            const Json& spec = components[i];
            const ComponentTypeBase* type = object.GetWorld().GetRegistry().Find(spec["type"].get<std::string>());
            // Checked again because this registry is that of the object's world, which need not be
            // the one the template was parsed against.
            if (!type) {
                ctx.Fail("unknown component type '" + spec["type"].get<std::string>() + "'");
            }
            std::unique_ptr<Component> component = type->Create();
            Component& ref = *component;
            for (const auto& [field, value] : spec.items()) {
                if (field != "type") {
                    BuildContext::Scope fieldScope(ctx, field);
                    // Fields are set before the component is attached. If a value is wrong, the
                    // exception frees the component, which is still owned here.
                    type->SetField(ref, field, value, ctx);
                }
            }
            object.AttachComponent(std::move(component));
        }
    }
    if (node.contains("children")) {
        BuildContext::Scope scope(ctx, "children");
        const Json& children = node["children"];
        for (std::size_t i = 0; i < children.size(); ++i) {
            BuildContext::Scope item(ctx, std::to_string(i));
            BuildObject(children[i], &object.GetTransform(), ctx, depth);
        }
    }
    return object;
}

}  // namespace

// Does not return: the readers and checks above go on to use the value right after calling it. An
// empty path is written as "/", as in "a.json: /: expected an object".
void BuildContext::Fail(const std::string& what) const {
    throw TemplateError(mFile + ": " + (mJsonPath.empty() ? std::string("/") : mJsonPath) + ": " + what);
}

// The current path is kept with the fix, so that a failure long after the walk has moved on still
// names the field it came from.
void BuildContext::Defer(std::function<void(GameObject&)> fix) { mDeferred.emplace_back(mJsonPath, std::move(fix)); }

// The root must be set first, as it is dereferenced for each fix. A fix must not defer another
// one, which would grow the list while it is being walked.
void BuildContext::RunDeferred() {
    for (auto& [path, fix] : mDeferred) {
        std::string saved = mJsonPath;
        mJsonPath = path;
        fix(*mRoot);
        mJsonPath = saved;
    }
    mDeferred.clear();
}

// An empty path or "." means the root itself; other paths are looked up from the root's transform.
// The result is null when there is no root yet or nothing matches.
GameObject* BuildContext::FindInTemplate(const std::string& path) const {
    if (!mRoot) {
        return nullptr;
    }
    if (path.empty() || path == ".") {
        return mRoot;
    }
    Transform* found = mRoot->GetTransform().Find(path);
    return found ? &found->GetGameObject() : nullptr;
}

void ComponentTypeBase::SetField(Component& component, const std::string& field, const Json& value,
                                 BuildContext& ctx) const {
    auto it = mSetters.find(field);
    if (it == mSetters.end()) {
        ctx.Fail("unknown field '" + field + "' of component '" + mName + "'");
    }
    it->second(component, value, ctx);
}

// Null for an unknown name, leaving the error to the caller, who knows the path. The registry
// keeps ownership of the type.
const ComponentTypeBase* ComponentRegistry::Find(const std::string& name) const {
    auto it = mTypes.find(name);
    return it == mTypes.end() ? nullptr : it->second.get();
}

void FieldCodec<Vec2>::Read(const Json& j, Vec2& out, BuildContext& ctx) {
    if (!j.is_array() || j.size() != 2) {
        ctx.Fail("expected [x, y]");
    }
    out = {ReadFloat(j[0], ctx), ReadFloat(j[1], ctx)};
}

// With two numbers z becomes 0: [3, 4] reads as (3, 4, 0). The target is assigned after every
// number has been read, so a failure leaves it as it was.
void FieldCodec<Vec3>::Read(const Json& j, Vec3& out, BuildContext& ctx) {
    if (!j.is_array() || j.size() < 2 || j.size() > 3) {
        ctx.Fail("expected [x, y] or [x, y, z]");
    }
    out = {ReadFloat(j[0], ctx), ReadFloat(j[1], ctx), j.size() == 3 ? ReadFloat(j[2], ctx) : 0.0f};
}

void FieldCodec<Color>::Read(const Json& j, Color& out, BuildContext& ctx) {
    if (j.is_string()) {
        std::string text = j.get<std::string>();
        if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
            ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        }
        float channels[4] = {1, 1, 1, 1};
        // Seven characters give three rounds and leave alpha at 1; nine give a fourth round for
        // alpha. "#ff8000" becomes 1, 128/255 (about 0.502), 0 and 1.
        for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
            unsigned value = 0;
            const char* begin = text.data() + 1 + i * 2;
            auto [end, error] = std::from_chars(begin, begin + 2, value, 16);
            // The end is compared as well because "1g" parses as 1 without an error, stopping at
            // the "g".
            if (error != std::errc() || end != begin + 2) {
                ctx.Fail("expected hexadecimal digits in the colour '" + text + "'");
            }
            channels[i] = static_cast<float>(value) / 255.0f;
        }
        out = {channels[0], channels[1], channels[2], channels[3]};
        return;
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4) {
        ctx.Fail("expected a colour \"#rrggbb\" or [r, g, b, a]");
    }
    // Numbers in a list are taken as they stand, not divided by 255 as the hexadecimal digits are.
    out = {ReadFloat(j[0], ctx), ReadFloat(j[1], ctx), ReadFloat(j[2], ctx),
           j.size() == 4 ? ReadFloat(j[3], ctx) : 1.0f};
}

Template::Template(std::string file, Json root)
    : mFile(std::move(file)), mRoot(std::make_unique<const Json>(std::move(root))) {}

Template::~Template() = default;

std::shared_ptr<const Template> Template::Parse(const std::string& file, std::string_view text) {
    // The checks and the build walk a template by recursion, and a tree thousands of
    // objects deep builds in time that grows with the square of its depth: the nesting is
    // refused while parsing, before any of it is held. Shipped templates nest 15 deep.
    auto limitDepth = [&file](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxTemplateDepth) {
            throw TemplateError(file + ": the template nests deeper than " + std::to_string(kMaxTemplateDepth) +
                                " levels of JSON");
        }
        return true;
    };
    Json root;
    try {
        root = Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const Json::exception& e) {
        // A syntax error, and also a number past a double's range ("6E2626"), which the
        // parser reports as out of range rather than as a parse error.
        throw TemplateError(file + ": malformed JSON: " + e.what());
    }
    BuildContext ctx(file, nullptr);
    CheckObject(root, ctx);
    return std::shared_ptr<const Template>(new Template(file, std::move(root)));
}

// Each call builds a fresh copy from the same constant tree. With no parent the copy becomes a
// root in the current scene.
GameObject& Template::Instantiate(Transform* parent) const {
    BuildContext ctx(mFile, nullptr);
    Scene& scene = SceneFor(parent);
    // Build under a holder that keeps every hook back, so all fields (references between
    // the template's objects included) are set before the first OnCreated runs.
    GameObject& holder = scene.CreateGameObject("building", parent);
    scene.BeginBuild(holder);
    GameObject* root = nullptr;
    try {
        root = &BuildObject(*mRoot, &holder.GetTransform(), ctx, 0);
        ctx.SetRoot(root);
        ctx.RunDeferred();
    } catch (...) {
        // The half-built objects hang below the holder, so destroying it clears them away before
        // the error goes on to the caller.
        scene.Destroy(&holder);
        throw;
    }
    // Renamed before the move below, so the creation hooks already see the final name.
    root->SetName(root->GetName() + "(Clone)");
    // The root has to leave the holder before the holder is destroyed, or it would go with it.
    root->GetTransform().SetParent(parent, false);  // the creation hooks run here
    scene.Destroy(&holder);
    return *root;
}

}  // namespace Engine
