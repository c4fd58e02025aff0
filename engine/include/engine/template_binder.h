#pragma once
// How templates bind to components: the build context of an instantiation, the codecs
// that read each kind of field from JSON, and the registry of component types with their
// field setters. Included by component registration code and by template code; code that
// only loads or names templates includes engine/templates.h (or engine/fwd.h).

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <engine/errors.h>
#include <engine/game_object.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/templates.h>

#include <nlohmann/json.hpp>

namespace Engine {

// While a template is instantiated: where in which file we are, and fix-ups that run
// once the whole tree exists (references between objects of the template).
class BuildContext {
public:
    BuildContext(std::string file, GameObject* root) : mFile(std::move(file)), mRoot(root) {}

    const std::string& File() const { return mFile; }
    const std::string& JsonPath() const { return mJsonPath; }
    [[noreturn]] void Fail(const std::string& what) const;
    GameObject* Root() const { return mRoot; }
    void SetRoot(GameObject* root) { mRoot = root; }

    // Runs `fix` after the tree is built; failures there still name this JSON path.
    void Defer(std::function<void(GameObject& root)> fix);
    void RunDeferred();

    // Scoped JSON path segments ("/components/1/hpStand").
    class Scope {
    public:
        Scope(BuildContext& ctx, const std::string& segment) : mCtx(ctx), mSaved(ctx.mJsonPath) {
            ctx.mJsonPath += "/" + segment;
        }
        ~Scope() { mCtx.mJsonPath = mSaved; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BuildContext& mCtx;
        std::string mSaved;
    };

    GameObject* FindInTemplate(const std::string& path) const;

private:
    std::string mFile;
    std::string mJsonPath;
    GameObject* mRoot;
    std::vector<std::pair<std::string, std::function<void(GameObject&)>>> mDeferred;
};

// How a field of type T is read from JSON. Specialise for new field kinds.
// (Declared in engine/fwd.h: template <class T, class = void> struct FieldCodec;)

template <>
struct FieldCodec<bool> {
    static void Read(const Json& j, bool& out, BuildContext& ctx) {
        if (!j.is_boolean()) {
            ctx.Fail("expected true or false");
        }
        out = j.get<bool>();
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const Json& j, T& out, BuildContext& ctx) {
        if (!j.is_number()) {
            ctx.Fail("expected a number");
        }
        if constexpr (std::is_integral_v<T>) {
            if (!j.is_number_integer()) {
                ctx.Fail("expected a whole number");
            }
        }
        out = j.get<T>();
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Read(const Json& j, T& out, BuildContext& ctx) {
        if (!j.is_number_integer()) {
            ctx.Fail("expected the whole-number value of an enumeration");
        }
        out = static_cast<T>(j.get<std::underlying_type_t<T>>());
    }
};

template <>
struct FieldCodec<std::string> {
    static void Read(const Json& j, std::string& out, BuildContext& ctx) {
        if (!j.is_string()) {
            ctx.Fail("expected a string");
        }
        out = j.get<std::string>();
    }
};

template <>
struct FieldCodec<Vec2> {
    static void Read(const Json& j, Vec2& out, BuildContext& ctx);
};
template <>
struct FieldCodec<Vec3> {
    static void Read(const Json& j, Vec3& out, BuildContext& ctx);
};
// A colour is "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1.
template <>
struct FieldCodec<Color> {
    static void Read(const Json& j, Color& out, BuildContext& ctx);
};
template <>
struct FieldCodec<TemplateRef> {
    static void Read(const Json& j, TemplateRef& out, BuildContext& ctx) {
        FieldCodec<std::string>::Read(j, out.path, ctx);
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Read(const Json& j, std::vector<T>& out, BuildContext& ctx) {
        if (!j.is_array()) {
            ctx.Fail("expected a list");
        }
        out.clear();
        out.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            BuildContext::Scope scope(ctx, std::to_string(i));
            FieldCodec<T>::Read(j[i], out[i], ctx);
        }
    }
};

// A reference to an object of the same template, or to a component on it.
template <class T>
struct FieldCodec<Ref<T>> {
    static void Read(const Json& j, Ref<T>& out, BuildContext& ctx) {
        if (j.is_null()) {
            out.Reset();
            return;
        }
        if (!j.is_string()) {
            ctx.Fail("expected the path of an object in this template");
        }
        std::string path = j.get<std::string>();
        Ref<T>* target = &out;
        ctx.Defer([target, path, &ctx](GameObject&) {
            GameObject* object = ctx.FindInTemplate(path);
            if (!object) {
                ctx.Fail("no object at path '" + path + "' in this template");
            }
            if constexpr (std::is_same_v<T, GameObject>) {
                *target = Ref<GameObject>(object);
            } else {
                T* component = object->GetComponent<T>();
                if (!component) {
                    ctx.Fail("the object at '" + path + "' has no component of the wanted type");
                }
                *target = Ref<T>(component);
            }
        });
    }
};

class ComponentRegistry;

class ComponentTypeBase {
public:
    ComponentTypeBase(std::string name, const ComponentRegistry& registry)
        : mName(std::move(name)), mRegistry(&registry) {}
    virtual ~ComponentTypeBase() = default;
    const std::string& Name() const { return mName; }
    virtual std::unique_ptr<Component> Create() const = 0;
    bool HasField(const std::string& field) const { return mSetters.count(field) != 0; }
    void SetField(Component& component, const std::string& field, const Json& value, BuildContext& ctx) const;

    using Setter = std::function<void(Component&, const Json&, BuildContext&)>;
    const std::unordered_map<std::string, Setter>& Setters() const { return mSetters; }

protected:
    std::string mName;
    const ComponentRegistry* mRegistry;  // the registry the type is registered with
    std::unordered_map<std::string, Setter> mSetters;
};

template <class T>
class ComponentType final : public ComponentTypeBase {
public:
    using ComponentTypeBase::ComponentTypeBase;

    std::unique_ptr<Component> Create() const override {
        auto component = std::make_unique<T>();
        SetContactHooks(*component, ContactHooksOf<T>());
        return component;
    }

    template <class M>
    ComponentType& Field(const std::string& name, M T::*member) {
        mSetters[name] = [member](Component& c, const Json& j, BuildContext& ctx) {
            FieldCodec<M>::Read(j, static_cast<T&>(c).*member, ctx);
        };
        return *this;
    }
    // A field read by hand, for values that need more than a member assignment.
    ComponentType& Custom(const std::string& name, std::function<void(T&, const Json&, BuildContext&)> read) {
        mSetters[name] = [read = std::move(read)](Component& c, const Json& j, BuildContext& ctx) {
            read(static_cast<T&>(c), j, ctx);
        };
        return *this;
    }
    // Fields of a base class registered for another type.
    template <class Base>
    ComponentType& Inherit(const std::string& baseName);
};

// The component types templates can name: each world has one (World::GetRegistry).
class ComponentRegistry {
public:
    // Registers (or replaces) a component type under `name`.
    template <class T>
    ComponentType<T>& Register(const std::string& name) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        auto type = std::make_unique<ComponentType<T>>(name, *this);
        ComponentType<T>& ref = *type;
        mTypes[name] = std::move(type);
        return ref;
    }
    const ComponentTypeBase* Find(const std::string& name) const;

private:
    std::unordered_map<std::string, std::unique_ptr<ComponentTypeBase>> mTypes;
};

template <class T>
template <class Base>
ComponentType<T>& ComponentType<T>::Inherit(const std::string& baseName) {
    static_assert(std::is_base_of_v<Base, T>, "Inherit needs a base class");
    const ComponentTypeBase* base = mRegistry->Find(baseName);
    if (!base) {
        throw InvalidOperationError("Register the component type '" + baseName + "' before '" + mName + "'");
    }
    for (const auto& [field, setter] : base->Setters()) {
        mSetters.emplace(field, setter);
    }
    return *this;
}

}  // namespace Engine
