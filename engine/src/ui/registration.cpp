/*
 * Ties the names that templates write to the members of the camera, canvas, graphic, control,
 * layout, animation, particle and audio components. RegisterPresentationComponents registers one
 * type after another: Field binds a member directly, while Custom takes a reader for values
 * written by name, passed through a setter or nested in lists. EnumReader builds the readers for
 * names, ReadStates parses the states of an animation player, and GraphicFields adds what the
 * drawn types share. The readers are only stored here; they run later, each with a component, its
 * JSON and a BuildContext that takes the failures.
 */
#include <engine/animation.h>
#include <engine/audio.h>
#include <engine/particles.h>
#include <engine/render.h>
#include <engine/sprite.h>
#include <engine/template_binder.h>
#include <engine/ui.h>

namespace Engine {
namespace {

// Enumerations are written in templates by name ("center") or by value.
template <class E>
std::function<void(E&, const Json&, BuildContext&)> EnumReader(std::initializer_list<std::pair<const char*, E>> names) {
    // The names are copied into strings that the reader owns. The array behind a braced list
    // passed as an argument is gone when the full expression ends, while the reader is still to be
    // called.
    std::vector<std::pair<std::string, E>> table;
    for (const auto& [n, v] : names) {
        table.emplace_back(n, v);
    }
    return [table](E& out, const Json& j, BuildContext& ctx) {
        // An integer is cast as it stands, without a look at the table, so a value that has no
        // name there is taken too. A number such as 1.0 does not count as an integer and ends in
        // the failure below.
        if (j.is_number_integer()) {
            out = static_cast<E>(j.get<int>());
            return;
        }
        // Names must match exactly, case included. A string that matches nothing leaves out
        // untouched and falls through to the failure, as do the other JSON types.
        if (j.is_string()) {
            for (const auto& [n, v] : table) {
                if (n == j.get<std::string>()) {
                    out = v;
                    return;
                }
            }
        }
        std::string known;
        for (const auto& [n, v] : table) {
            // The separator goes before each name but the first, so the shapes come out as
            // "rectangle, ellipse, roundedRectangle".
            known += (known.empty() ? "" : ", ") + n;
        }
        ctx.Fail("expected one of: " + known);
    };
}

// Shared by SpriteRenderer, Image, Text and ParticleSystem, so a field added here reaches all
// four. T must derive from Graphic, or the casts do not compile.
template <class T>
void GraphicFields(ComponentType<T>& type) {
    // Members of the base, seen as members of T.
    type.Field("size", static_cast<Vec2 T::*>(&Graphic::size))
        .Field("pivot", static_cast<Vec2 T::*>(&Graphic::pivot))
        .Field("color", static_cast<Color T::*>(&Graphic::color))
        .Field("sortingOrder", static_cast<int T::*>(&Graphic::sortingOrder))
        .Field("raycastTarget", static_cast<bool T::*>(&Graphic::raycastTarget));
}

// One table for the shape readers of SpriteRenderer and Image, so both accept the same names.
const auto kShapes = {std::pair{"rectangle", ShapeKind::Rectangle}, std::pair{"ellipse", ShapeKind::Ellipse},
                      std::pair{"roundedRectangle", ShapeKind::RoundedRectangle}};

// Fills the player from a list of objects, each with a name and optionally a duration, a loop flag
// and tracks. The lines after each check use the value without testing it again, so they count on
// Fail not returning.
void ReadStates(AnimationPlayer& player, const Json& j, BuildContext& ctx) {
    if (!j.is_array()) {
        ctx.Fail("expected a list of states");
    }
    // Reading replaces the states the player had instead of adding to them.
    player.states.clear();
    for (std::size_t i = 0; i < j.size(); ++i) {
        // Scopes nest as the reading goes deeper: the second track of the first state is read
        // under 0, "tracks", 1. Each ends with its block, so the next item starts from the outer
        // place again.
        BuildContext::Scope scope(ctx, std::to_string(i));
        const Json& s = j[i];
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
            ctx.Fail("expected a state with a \"name\"");
        }
        AnimationState state;
        state.name = s["name"].get<std::string>();
        // Duration and loop may be left out; the state then keeps the defaults of AnimationState.
        if (s.contains("duration")) {
            FieldCodec<float>::Read(s["duration"], state.duration, ctx);
        }
        if (s.contains("loop")) {
            FieldCodec<bool>::Read(s["loop"], state.loop, ctx);
        }
        if (s.contains("tracks")) {
            BuildContext::Scope tracksScope(ctx, "tracks");
            for (std::size_t k = 0; k < s["tracks"].size(); ++k) {
                BuildContext::Scope trackScope(ctx, std::to_string(k));
                const Json& t = s["tracks"][k];
                AnimationTrack track;
                if (!t.is_object() || !t.contains("property") || !t["property"].is_string()) {
                    ctx.Fail("expected a track with a \"property\"");
                }
                track.property = t["property"].get<std::string>();
                // The property names a track may use, compared exactly. A property that is to be
                // animated from templates has to be listed here too, or the template fails to
                // load.
                static constexpr const char* kProperties[] = {"scale", "x", "y", "rotation", "alpha"};
                if (std::none_of(std::begin(kProperties), std::end(kProperties),
                                 [&](const char* p) { return track.property == p; })) {
                    ctx.Fail("unknown animated property '" + track.property + "'");
                }
                // A track without keys is accepted and stays empty. Each key is a pair, so [0.5,
                // 2] means the value 2 at time 0.5.
                for (const Json& key : t.value("keys", Json::array())) {
                    if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number()) {
                        ctx.Fail("expected keys as [time, value]");
                    }
                    track.keys.push_back({key[0].get<float>(), key[1].get<float>()});
                }
                // A state lasts at least until the last key of each track: a duration of 0.5 with
                // a track ending at 0.8 becomes 0.8, while a duration of 1 stays 1. Only the last
                // key listed is looked at, so keys belong in rising time order.
                state.duration = std::max(state.duration, track.keys.empty() ? 0.0f : track.keys.back().time);
                // The move empties the track, so it has to follow the line that reads its last
                // key.
                state.tracks.push_back(std::move(track));
            }
        }
        player.states.push_back(std::move(state));
    }
}

}  // namespace

// The quoted strings are the template format. A C++ member can be renamed freely, but changing a
// string breaks the templates that use it.
void RegisterPresentationComponents(ComponentRegistry& registry) {
    registry.Register<Camera>("Camera")
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("backgroundColor", &Camera::backgroundColor);
    registry.Register<Canvas>("Canvas").Field("sortingOrder", &Canvas::sortingOrder);

    // Held by reference, so that GraphicFields and the chain after it add to the registered type
    // itself.
    auto& sprite = registry.Register<SpriteRenderer>("SpriteRenderer");
    GraphicFields(sprite);
    // The enum reader is built once, here, and kept inside the lambda, which only picks the member
    // to write.
    sprite.Field("sprite", &SpriteRenderer::sprite)
        .Custom("shape", [r = EnumReader<ShapeKind>(kShapes)](SpriteRenderer& s, const Json& j,
                                                              BuildContext& c) { r(s.shape, j, c); })
        .Field("cornerRadius", &SpriteRenderer::cornerRadius)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);

    auto& image = registry.Register<Image>("Image");
    GraphicFields(image);
    image.Field("sprite", &Image::sprite)
        .Custom("shape",
                [r = EnumReader<ShapeKind>(kShapes)](Image& s, const Json& j, BuildContext& c) { r(s.shape, j, c); })
        .Field("cornerRadius", &Image::cornerRadius)
        .Custom("fillMethod", [r = EnumReader<FillMethod>({{"none", FillMethod::None},
                                                           {"horizontal", FillMethod::Horizontal},
                                                           {"vertical", FillMethod::Vertical}})](
                                  Image& s, const Json& j, BuildContext& c) { r(s.fillMethod, j, c); })
        .Custom("fillAmount",
                [](Image& s, const Json& j, BuildContext& c) {
                    // Goes through SetFillAmount rather than into a member, so a value from a
                    // template gets the same treatment as one set from code.
                    float v = 1;
                    FieldCodec<float>::Read(j, v, c);
                    s.SetFillAmount(v);
                })
        .Field("preserveAspect", &Image::preserveAspect);

    auto& text = registry.Register<Text>("Text");
    GraphicFields(text);
    text.Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Custom("alignment", [r = EnumReader<TextAlignment>({{"left", TextAlignment::Left},
                                                             {"center", TextAlignment::Center},
                                                             {"right", TextAlignment::Right}})](
                                 Text& s, const Json& j, BuildContext& c) { r(s.alignment, j, c); })
        .Field("richText", &Text::richText)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("outlineColor", &Text::outlineColor)
        .Field("outlineWidth", &Text::outlineWidth);

    // Button registers a size of its own and none of the shared graphic fields: what is drawn for
    // it comes from separate Graphic components.
    registry.Register<Button>("Button")
        .Field("interactable", &Button::interactable)
        .Field("size", &Button::size)
        .Field("pressedScale", &Button::pressedScale)
        .Field("focusable", &Button::focusable)
        .Field("cancel", &Button::cancel)
        .Field("onClick", &Button::onClick)
        .Field("onPressDown", &Button::onPressDown)
        .Field("onPressUp", &Button::onPressUp);

    registry.Register<Toggle>("Toggle")
        .Field("isOn", &Toggle::isOn)
        .Field("interactable", &Toggle::interactable)
        .Field("size", &Toggle::size)
        .Field("graphic", &Toggle::graphic)
        .Field("offGraphic", &Toggle::offGraphic)
        .Field("onValueChanged", &Toggle::onValueChanged);

    registry.Register<ScrollView>("ScrollView")
        .Field("content", &ScrollView::content)
        .Field("size", &ScrollView::size)
        .Field("horizontal", &ScrollView::horizontal)
        .Field("clip", &ScrollView::clip)
        .Field("dragThreshold", &ScrollView::dragThreshold)
        .Field("onBeginDrag", &ScrollView::onBeginDrag)
        .Field("onEndDrag", &ScrollView::onEndDrag);

    registry.Register<HorizontalLayout>("HorizontalLayout")
        .Field("cellWidth", &HorizontalLayout::cellWidth)
        .Field("spacing", &HorizontalLayout::spacing)
        .Field("padding", &HorizontalLayout::padding);

    // ReadStates already has the signature Custom expects, so it needs no lambda around it.
    registry.Register<AnimationPlayer>("AnimationPlayer")
        .Custom("states", ReadStates)
        .Field("defaultState", &AnimationPlayer::defaultState);

    auto& particles = registry.Register<ParticleSystem>("ParticleSystem");
    GraphicFields(particles);
    particles.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("burst", &ParticleSystem::burst)
        .Field("rate", &ParticleSystem::rate)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("lifetime", &ParticleSystem::lifetime)
        .Field("speed", &ParticleSystem::speed)
        .Field("direction", &ParticleSystem::direction)
        .Field("spread", &ParticleSystem::spread)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("endSize", &ParticleSystem::endSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("endColor", &ParticleSystem::endColor)
        .Field("gravity", &ParticleSystem::gravity)
        .Field("drag", &ParticleSystem::drag)
        .Field("emitRadius", &ParticleSystem::emitRadius)
        .Field("sprite", &ParticleSystem::sprite)
        .Field("additive", &ParticleSystem::additive)
        .Field("seed", &ParticleSystem::seed);

    registry.Register<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Custom("volume",
                [](AudioSource& s, const Json& j, BuildContext& c) {
                    // As with fillAmount, the number is read into a local and handed to the
                    // setter.
                    float v = 1;
                    FieldCodec<float>::Read(j, v, c);
                    s.SetVolume(v);
                })
        .Custom("outputAudioMixerGroup", [](AudioSource& s, const Json& j, BuildContext& c) {
            // The reference is read whole before the source sees it, so the setter is called once,
            // with the finished group.
            AudioMixerGroupRef group;
            FieldCodec<AudioMixerGroupRef>::Read(j, group, c);
            s.SetOutputAudioMixerGroup(group);
        });
}

}  // namespace Engine
