/*
 * Simulates and draws particles, which live in world space: Emit reads the system's position once
 * per call, so particles already out do not follow when it moves. Each frame OnFrame passes the
 * elapsed time to Simulate, which ages and moves the particles, removes the expired ones and then
 * emits new ones; Draw only reads the result. Play, the rate and each loop all create particles
 * through Emit, which enforces maxParticles.
 */
#include <algorithm>
#include <cmath>

#include <engine/game_object.h>
#include <engine/particles.h>
#include <engine/time.h>
#include <engine/transform.h>

#include "draw_list.h"
#include "geometry.h"
#include "texture.h"

namespace Engine {

void ParticleSystem::OnCreated() {
    SetFrameHooks(kFrameHook);
    // Seeding has to come before Play, whose burst already draws random numbers.
    mRandom.seed(seed);
    if (playOnAwake) {
        Play();
    }
}

void ParticleSystem::Play() {
    mEmitting = true;
    mTime = 0;
    mRateCarry = 0;
    Emit(burst);
}

void ParticleSystem::Stop(bool clear) {
    mEmitting = false;
    if (clear) {
        mParticles.clear();
    }
}

void ParticleSystem::Emit(int count) {
    Vec3 origin = GetTransform().GetPosition();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Particles over the cap are dropped, not postponed; a count of zero or less emits nothing.
    for (int i = 0; i < count && static_cast<int>(mParticles.size()) < maxParticles; ++i) {
        Particle p;
        float angle = (direction + (unit(mRandom) - 0.5f) * spread) * kDegToRad;
        float v = speed.x + (speed.y - speed.x) * unit(mRandom);
        p.velocity = {std::cos(angle) * v, std::sin(angle) * v};
        // The square root spreads particles evenly over the disc; a plain random radius would
        // crowd them at the centre.
        float r = emitRadius * std::sqrt(unit(mRandom));
        float a = unit(mRandom) * 6.2831853f;
        p.position = {origin.x + std::cos(a) * r, origin.y + std::sin(a) * r};
        // The lower bound keeps the age / life division in Draw away from zero.
        p.life = std::max(0.01f, lifetime.x + (lifetime.y - lifetime.x) * unit(mRandom));
        mParticles.push_back(p);
    }
}

void ParticleSystem::Simulate(float seconds) {
    if (seconds <= 0) {
        return;
    }
    for (Particle& p : mParticles) {
        p.age += seconds;
        // Clamped at zero so that strong drag or a long frame stops a particle instead of
        // reversing it.
        float keep = std::max(0.0f, 1.0f - drag * seconds);
        p.velocity = p.velocity * keep;
        p.velocity.y -= gravity * seconds;
        p.position = p.position + p.velocity * seconds;
    }
    // Expired particles go before emission, which frees their places under maxParticles for this
    // step's new ones.
    std::erase_if(mParticles, [](const Particle& p) { return p.age >= p.life; });
    if (!mEmitting) {
        return;
    }
    mTime += seconds;
    if (rate > 0) {
        // The fraction is carried over: a rate of 30 at 1/60 s adds 0.5 per step, so one particle
        // appears every second step.
        mRateCarry += rate * seconds;
        int whole = static_cast<int>(mRateCarry);
        mRateCarry -= static_cast<float>(whole);
        Emit(whole);
    }
    if (mTime >= duration) {
        if (loop) {
            mTime = 0;
            Emit(burst);
        } else {
            mEmitting = false;
        }
    }
}

void ParticleSystem::OnFrame() { Simulate(Time::DeltaTime()); }

void ParticleSystem::Draw(DrawList& list, const DrawContext& context) const {
    Texture* texture = sprite ? sprite->GetTexture().get() : DotTexture();
    // Corners start at the lower left, while image rows run top down, so the lower corners take v
    // = 1.
    static const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    float scale = std::abs(GetTransform().GetLossyScale().x);
    for (const Particle& p : mParticles) {
        float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
        float half = (startSize + (endSize - startSize) * t) * scale / 2;
        Color c{startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
                startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
        c.r *= color.r, c.g *= color.g, c.b *= color.b;
        c.a *= color.a * context.alpha;
        if (c.a <= 0 || half <= 0) {
            continue;
        }
        Vec2 corners[4] = {context.Map({p.position.x - half, p.position.y - half}),
                           context.Map({p.position.x + half, p.position.y - half}),
                           context.Map({p.position.x + half, p.position.y + half}),
                           context.Map({p.position.x - half, p.position.y + half})};
        list.Quad(texture, corners, uv, c, additive);
    }
}

}  // namespace Engine
