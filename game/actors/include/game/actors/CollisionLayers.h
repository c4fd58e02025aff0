#pragma once
// The collision layers of the game's templates (the "layer" of an object): which kind of
// actor an object is, for the physics' layer pairs and for the plane's move test.

#include <cstdint>

enum class CollisionLayer : int { block = 8, coin = 9, plane = 10, bullet = 11, carrier = 12, eventPoint = 13 };

// The layer number the engine takes.
constexpr int LayerIndex(CollisionLayer layer) { return static_cast<int>(layer); }
constexpr std::uint32_t LayerMask(CollisionLayer layer) { return 1u << LayerIndex(layer); }
