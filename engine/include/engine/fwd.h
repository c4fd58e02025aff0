#pragma once
// Forward declarations of the engine's public types, for headers that only name them,
// and the small value types such headers hold.

#include <string>

namespace Engine {
class Object;  // NOLINT(bugprone-forward-declaration-namespace): engine/object.h, not the script's Object
class GameObject;
class Component;
class Transform;
class Template;
class BuildContext;
class ComponentRegistry;
class ComponentTypeBase;
template <class T>
class ComponentType;
// How a field of type T is read from JSON (engine/template_binder.h). Specialise for new
// field kinds.
template <class T, class = void>
struct FieldCodec;
template <class T>
class Ref;
struct Vec2;
struct Vec3;
struct Rect;
struct Color;

// The resource path of another template, resolved when it is used.
struct TemplateRef {
    std::string path;
    bool IsEmpty() const { return path.empty(); }
    bool operator==(const TemplateRef&) const = default;
};

}  // namespace Engine
