#pragma once
// Registration of screen types for templates (registration code only: it brings in the
// template binder).

#include <cstdint>
#include <string>

#include <engine/template_binder.h>

#include "game/ui/UIBase.h"

// Registers a screen type for templates, with the base's field "deep".
template <class T>
Engine::ComponentType<T>& RegisterUIScreen(Engine::ComponentRegistry& registry, const std::string& name) {
    return registry.Register<T>(name).Field("deep", static_cast<std::int32_t T::*>(&UIBase::deep));
}
