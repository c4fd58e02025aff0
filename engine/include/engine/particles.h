#pragma once
// Particle effects for explosions, sparks and trails. A ParticleSystem emits particles
// from its object's position (in the world, or on the UI below a Canvas): a burst when
// it starts and/or a steady rate while it plays. Each particle flies at a random speed
// and direction within the cone, slows with `drag`, falls with `gravity`, and changes
// size and colour from start to end over its life. Particles are simulated in world
// space, so a moving emitter leaves a trail. Advances with game time.

#include <cstdint>
#include <random>
#include <vector>

#include <engine/graphic.h>
#include <engine/sprite.h>

namespace Engine {

class ParticleSystem : public Graphic {
public:
    // Emission
    float duration = 1;  // seconds of emission per play
    bool loop = false;
    bool playOnAwake = true;  // plays when created
    int burst = 20;           // particles emitted at once when it starts
    float rate = 0;           // particles per second while emitting
    int maxParticles = 200;
    // Particles
    Vec2 lifetime{0.4f, 0.8f};  // [min, max] seconds
    Vec2 speed{150, 400};       // [min, max] units per second
    float direction = 90;       // degrees, 0 = right, 90 = up
    float spread = 360;         // full cone angle in degrees
    float startSize = 18;
    float endSize = 2;
    Color startColor{1, 0.85f, 0.3f, 1};
    Color endColor{1, 0.3f, 0.1f, 0};
    float gravity = 0;     // units per second squared, downwards
    float drag = 1.5f;     // fraction of speed lost per second
    float emitRadius = 0;  // particles start within this distance of the position
    SpriteRef sprite;      // none: round dots
    bool additive = true;  // add light (sparks, fire) instead of covering
    std::uint32_t seed = 1;

    void Play();
    // Stops emitting; with clear, removes the particles too. Stopped, it keeps drawing
    // its live particles until they die.
    void Stop(bool clear = false);
    // Emitting now.
    bool IsPlaying() const { return mEmitting; }
    // Emitting, or particles still alive.
    bool IsAlive() const { return mEmitting || !mParticles.empty(); }
    int ParticleCount() const { return static_cast<int>(mParticles.size()); }
    void Emit(int count);
    // Runs the simulation by `seconds` (the engine does so every frame).
    void Simulate(float seconds);

    void OnCreated() override;
    void OnFrame() override;
    void Draw(DrawList& list, const DrawContext& context) const override;

private:
    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float age = 0;
        float life = 1;
    };
    std::vector<Particle> mParticles;
    std::mt19937 mRandom{1};
    bool mEmitting = false;
    float mTime = 0;
    float mRateCarry = 0;
};

}  // namespace Engine
