#pragma once
// Forward declarations of the engine's public types, for headers that only name them.

namespace Engine {
class Object;
class GameObject;
class Component;
class Transform;
class Template;
template <class T>
class Ref;
struct Vec2;
struct Vec3;
struct Rect;
struct Color;
}  // namespace Engine
