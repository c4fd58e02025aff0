/*
 * Reads curves, animation records and combinations from template JSON and registers the animation
 * components with the fields a template can set. The readers check the shape of a value, pass
 * nested values on to the reader of their type and open a scope named after the field or index
 * around them. They rely on Fail not returning: the code behind a check assumes that the check
 * held. A field left out of a record or combination keeps the value the object already had, while
 * an unknown one fails.
 */
#include "game/anim/AnimTemplates.h"

#include <optional>
#include <string>

#include "game/anim/AniCombinHolder.h"
#include "game/anim/AnimationEvent.h"
#include "game/anim/EventHelperMono.h"

namespace Engine {
namespace {

float ReadNumber(const Json& j, BuildContext& ctx) {
    float value = 0;
    FieldCodec<float>::Read(j, value, ctx);
    return value;
}

// Takes a key as a list or as an object. [0.5, 1] sets time 0.5 and value 1 and leaves both
// tangents at the defaults of Keyframe; a list of four sets the in tangent and then the out
// tangent as well.
Keyframe ReadKey(const Json& j, BuildContext& ctx) {
    Keyframe key;
    if (j.is_array()) {
        // Three numbers are refused because the second tangent would be missing. The check also
        // keeps the loop below inside the four entries of parts.
        if (j.size() != 2 && j.size() != 4) {
            ctx.Fail("expected a key [time, value] or [time, value, inTangent, outTangent]");
        }
        float* parts[] = {&key.time, &key.value, &key.inTangent, &key.outTangent};
        for (std::size_t i = 0; i < j.size(); ++i) {
            BuildContext::Scope scope(ctx, std::to_string(i));
            *parts[i] = ReadNumber(j[i], ctx);
        }
        return key;
    }
    if (!j.is_object()) {
        ctx.Fail("expected a key as a list or an object");
    }
    // In this form the order is free and no field is required, so {"value": 1} leaves the time at
    // its default.
    for (const auto& [name, value] : j.items()) {
        BuildContext::Scope scope(ctx, name);
        if (name == "time") {
            key.time = ReadNumber(value, ctx);
        } else if (name == "value") {
            key.value = ReadNumber(value, ctx);
        } else if (name == "inTangent") {
            key.inTangent = ReadNumber(value, ctx);
        } else if (name == "outTangent") {
            key.outTangent = ReadNumber(value, ctx);
        } else {
            ctx.Fail("unknown key field");
        }
    }
    return key;
}

CurveWrap ReadWrap(const Json& j, BuildContext& ctx) {
    std::string name;
    FieldCodec<std::string>::Read(j, name, ctx);
    if (name == "clamp") {
        return CurveWrap::Clamp;
    }
    if (name == "loop") {
        return CurveWrap::Loop;
    }
    if (name == "pingPong") {
        return CurveWrap::PingPong;
    }
    // No return follows, so Fail must not come back from here.
    ctx.Fail("expected \"clamp\", \"loop\" or \"pingPong\"");
}

// An enumeration given by its whole-number value or by its name.
template <class E, class NameOf>
void ReadKind(const Json& j, E& out, BuildContext& ctx, NameOf nameOf, int count) {
    // A name is found by asking nameOf about the values from 0 to count - 1, so count has to grow
    // with the enumeration, and its values have to run from 0 without leaving that range.
    if (j.is_string()) {
        std::string name = j.get<std::string>();
        for (int i = 0; i < count; ++i) {
            // nameOf gives null for a value it does not know, and a string must not be compared
            // with null.
            if (const char* known = nameOf(static_cast<E>(i)); known && name == known) {
                out = static_cast<E>(i);
                return;
            }
        }
        ctx.Fail("unknown kind '" + name + "'");
    }
    if (!j.is_number_integer()) {
        ctx.Fail("expected a kind name or its whole-number value");
    }
    // The number is not compared with count. An animation kind of 7, for example, is accepted here
    // and only reported when InitAniCombin builds the steps and leaves that one out.
    out = static_cast<E>(j.get<std::int32_t>());
}

}  // namespace

// A curve is a bare list of keys or an object with "keys" and optional wraps. It is put together
// in a local and moved to out at the end, so a failure on the way leaves out as it was.
void FieldCodec<Curve>::Read(const Json& j, Curve& out, BuildContext& ctx) {
    // Points at the list of keys wherever it is found. The object form clears it first, so null
    // after the loop means that "keys" was missing, and a pointer still equal to &j means the bare
    // form.
    const Json* keys = &j;
    Curve curve;
    if (j.is_object()) {
        keys = nullptr;
        for (const auto& [name, value] : j.items()) {
            BuildContext::Scope scope(ctx, name);
            if (name == "keys") {
                keys = &value;
            } else if (name == "preWrap") {
                curve.SetPreWrap(ReadWrap(value, ctx));
            } else if (name == "postWrap") {
                curve.SetPostWrap(ReadWrap(value, ctx));
            } else {
                ctx.Fail("unknown curve field");
            }
        }
        if (!keys) {
            ctx.Fail("a curve needs \"keys\"");
        }
    }
    // Optional because this scope is wanted for the object form only, yet has to last until the
    // keys are read; the one opened in the loop above has ended by now.
    std::optional<BuildContext::Scope> scope;
    if (keys != &j) {
        scope.emplace(ctx, "keys");
    }
    if (!keys->is_array()) {
        ctx.Fail("expected a list of keys");
    }
    for (std::size_t i = 0; i < keys->size(); ++i) {
        BuildContext::Scope item(ctx, std::to_string(i));
        curve.AddKey(ReadKey((*keys)[i], ctx));
    }
    out = std::move(curve);
}

void FieldCodec<AnimationType>::Read(const Json& j, AnimationType& out, BuildContext& ctx) {
    // The count has to match AnimationTypeName: a kind beyond it could be given by number but not
    // by name.
    ReadKind(j, out, ctx, AnimationTypeName, 4);
}

void FieldCodec<Animation::AniCombinType>::Read(const Json& j, Animation::AniCombinType& out, BuildContext& ctx) {
    ReadKind(j, out, ctx, Animation::AniCombinTypeName, 3);
}

// Fields go straight into out as they are met, unlike in the curve reader, so those read before a
// failure stay changed. None of them is required.
void FieldCodec<AnimationDate>::Read(const Json& j, AnimationDate& out, BuildContext& ctx) {
    if (!j.is_object()) {
        ctx.Fail("expected an animation record (an object)");
    }
    for (const auto& [name, value] : j.items()) {
        BuildContext::Scope scope(ctx, name);
        if (name == "aniType") {
            FieldCodec<AnimationType>::Read(value, out.aniType, ctx);
        } else if (name == "easeCurve") {
            FieldCodec<Curve>::Read(value, out.easeCurve, ctx);
        } else if (name == "target") {
            FieldCodec<Ref<GameObject>>::Read(value, out.target, ctx);
        } else if (name == "key") {
            FieldCodec<std::string>::Read(value, out.key, ctx);
        } else if (name == "needCallBack") {
            FieldCodec<bool>::Read(value, out.needCallBack, ctx);
        } else if (name == "loop") {
            FieldCodec<bool>::Read(value, out.loop, ctx);
        } else if (name == "onMaxKeepTimer") {
            FieldCodec<bool>::Read(value, out.onMaxKeepTimer, ctx);
        } else if (name == "timeScall") {
            FieldCodec<float>::Read(value, out.timeScall, ctx);
        } else if (name == "dir") {
            FieldCodec<std::int32_t>::Read(value, out.dir, ctx);
        } else if (name == "angleSpeed") {
            FieldCodec<float>::Read(value, out.angleSpeed, ctx);
        } else if (name == "endPostion") {
            FieldCodec<Vec3>::Read(value, out.endPostion, ctx);
        } else {
            ctx.Fail("unknown animation record field");
        }
    }
}

// Fills in the data only. The animations themselves are made from it later, by InitAniCombin, so
// the order of the fields in the template does not matter.
void FieldCodec<Animation::AniCombinObject>::Read(const Json& j, Animation::AniCombinObject& out, BuildContext& ctx) {
    if (!j.is_object()) {
        ctx.Fail("expected a combination (an object)");
    }
    for (const auto& [name, value] : j.items()) {
        BuildContext::Scope scope(ctx, name);
        if (name == "type") {
            FieldCodec<Animation::AniCombinType>::Read(value, out.type, ctx);
        } else if (name == "loop") {
            FieldCodec<bool>::Read(value, out.loop, ctx);
        } else if (name == "aniDataList") {
            // Records hold deferred object references into this list: it is sized once
            // here and not touched again while the template is built.
            FieldCodec<std::vector<AnimationDate>>::Read(value, out.aniDataList, ctx);
        } else {
            ctx.Fail("unknown combination field");
        }
    }
}

}  // namespace Engine

// The holder's combin field is read by the combination codec above. The other two components are
// registered without fields.
void RegisterAnimationComponents(Engine::ComponentRegistry& registry) {
    registry.Register<AnimationEvent>("AnimationEvent");
    registry.Register<AniCombinHolder>("AniCombinHolder")
        .Field("combin", &AniCombinHolder::combin)
        .Field("playOnStart", &AniCombinHolder::playOnStart);
    registry.Register<EventHelperMono>("EventHelperMono");
}
