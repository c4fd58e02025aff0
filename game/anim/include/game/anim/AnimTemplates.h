#pragma once
// How object templates carry tween data, and the anim components templates may use.
//
//   curve:  [[time, value, inTangent, outTangent], ...]   (a key may also be [time, value]
//           or {"time":, "value":, "inTangent":, "outTangent":}), or
//           {"keys": [...], "preWrap": "clamp"|"loop"|"pingPong", "postWrap": ...}
//   AnimationDate:   {"aniType": "move" (or 1), "easeCurve": curve, "target": "Child",
//                     "key": "", "needCallBack": false, "loop": false,
//                     "onMaxKeepTimer": true, "timeScall": 1, "dir": 1,
//                     "angleSpeed": 0, "endPostion": [x, y, z]}
//   AniCombinObject: {"type": "queue" (or 1), "loop": false, "aniDataList": [AnimationDate...]}
//
// Omitted fields keep their defaults. A whole-number kind outside the known ones is kept
// (and reported when the combination is built); an unknown kind name is a template error.

#include <engine/curve.h>
#include <engine/fwd.h>
#include <engine/template_binder.h>

#include "game/anim/AniCombinObject.h"
#include "game/anim/AnimationDate.h"

namespace Engine {

template <>
struct FieldCodec<Curve> {
    static void Read(const Json& j, Curve& out, BuildContext& ctx);
};
template <>
struct FieldCodec<AnimationType> {
    static void Read(const Json& j, AnimationType& out, BuildContext& ctx);
};
template <>
struct FieldCodec<Animation::AniCombinType> {
    static void Read(const Json& j, Animation::AniCombinType& out, BuildContext& ctx);
};
template <>
struct FieldCodec<AnimationDate> {
    static void Read(const Json& j, AnimationDate& out, BuildContext& ctx);
};
template <>
struct FieldCodec<Animation::AniCombinObject> {
    static void Read(const Json& j, Animation::AniCombinObject& out, BuildContext& ctx);
};

}  // namespace Engine

// Registers the anim components with the engine's component registry:
// "AnimationEvent", "AniCombinHolder" and "EventHelperMono".
void RegisterAnimationComponents(Engine::ComponentRegistry& registry);
