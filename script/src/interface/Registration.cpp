// The script bridge's components in the template component registry.
//
//   { "type": "ScriptInterfaceTriggerEvent", "mScriptClass": "Demo.CrateScript",
//     "mTriggerTargetName": "Ball", "targetType": 1,
//     "Events": { "EnterType": 1, "playType": 2 } }
//   { "type": "ObjectEventAnimator", "Index": 0, "target": "Lid", "Key": "open" }
//   { "type": "UIInterface", "mScriptClass": "Demo.ButtonScript",
//     "objects": [ { "key": "label", "gameobject": "Label" } ] }

#include <corvantis/script/event/ObjectEvents.h>
#include <corvantis/script/interface/BehaviourInterfaceBase.h>
#include <corvantis/script/interface/UIInterface.h>
#include <engine/audio.h>
#include <engine/particles.h>
#include <engine/template_binder.h>
#include <engine/templates.h>

namespace Corvantis::ScriptInterface {
namespace {

using Engine::BuildContext;
using Engine::ComponentRegistry;
using Engine::ComponentType;
using Engine::FieldCodec;
using Engine::Json;

// The cast turns a pointer to a member of BehaviourInterfaceBase into one to a member of T, so
// Field is given T as the class. It compiles only for a T derived from that base.
template <class T>
void BaseFields(ComponentType<T>& type) {
    type.Field("mScriptClass", static_cast<std::string T::*>(&BehaviourInterfaceBase::mScriptClass));
}

// Includes BaseFields, so a type registered through this needs no separate call for mScriptClass.
template <class T>
void CetFields(ComponentType<T>& type) {
    BaseFields(type);
    type.Custom("mCollIsionObjectTagList",
                [](T& c, const Json& j, BuildContext& ctx) {
                    std::vector<std::string> tags;
                    FieldCodec<std::vector<std::string>>::Read(j, tags, ctx);
                    // The template's list replaces the tags the component had. Each tag then goes
                    // in through AddCollIsionTag instead of a plain assignment, so templates take
                    // the same way in as other callers of that method.
                    c.mCollIsionObjectTagList.clear();
                    for (const std::string& tag : tags) {
                        c.AddCollIsionTag(tag);
                    }
                })
        .Custom("mCollEnterInterval",
                [](T& c, const Json& j, BuildContext& ctx) { FieldCodec<float>::Read(j, c.mCollEnterInterval, ctx); })
        .Custom(
            "mTriggerEnterInterval",
            [](T& c, const Json& j, BuildContext& ctx) { FieldCodec<float>::Read(j, c.mTriggerEnterInterval, ctx); })
        .Custom(
            "mTriggerTargetName",
            [](T& c, const Json& j, BuildContext& ctx) { FieldCodec<std::string>::Read(j, c.mTriggerTargetName, ctx); })
        .Custom("mTriggerTarget", [](T& c, const Json& j, BuildContext& ctx) {
            // The target can be given in two ways: mTriggerTargetName is stored as plain text,
            // while this one is read as a reference to a game object.
            FieldCodec<Engine::Ref<Engine::GameObject>>::Read(j, c.mTriggerTarget, ctx);
        });
}

// Builds on CetFields, which builds on BaseFields, so a trigger type accepts the fields of all
// three. The template key is CanEnter although the member is mCanEnter.
template <class T>
void TriggerFields(ComponentType<T>& type) {
    CetFields(type);
    type.Custom("CanEnter",
                [](T& c, const Json& j, BuildContext& ctx) { FieldCodec<bool>::Read(j, c.mCanEnter, ctx); });
}

// The fields shared by the ObjectEvent components. The casts serve the same purpose as in
// BaseFields.
template <class T>
void EventFields(ComponentType<T>& type) {
    type.Field("Type", static_cast<Event::EventType T::*>(&Event::ObjectEventBase::Type))
        .Field("Index", static_cast<std::int32_t T::*>(&Event::ObjectEventBase::Index));
}

// CustomAnimator::OnCreated looks State up in the animation player and keeps the answer in
// CanPlay. A State set after that is not reflected there until GetCanPlay runs again.
template <class T>
void AnimatorFields(ComponentType<T>& type) {
    type.Field("State", static_cast<std::string T::*>(&CustomAnimator::State));
}

}  // namespace

// Each text given to Register is what a template writes as its "type", and each field name is a
// key in that template, so renaming either breaks the templates that use it. The script classes
// come first, so they exist before any component registered here can be built.
void RegisterComponentTypes(ComponentRegistry& registry) {
    EnsureBridgeClasses();
    BaseFields(registry.Register<ScriptInterfaceApplication>("ScriptInterfaceApplication"));
    BaseFields(registry.Register<ScriptInterfaceBecame>("ScriptInterfaceBecame"));
    BaseFields(registry.Register<ScriptInterfaceMouse>("ScriptInterfaceMouse"));
    CetFields(registry.Register<ScriptInterfaceOnEnable>("ScriptInterfaceOnEnable"));
    CetFields(registry.Register<ScriptInterfaceCET>("ScriptInterfaceCET"));
    // Register returns a reference to the type's entry. It is kept in a variable where fields of
    // the type's own follow the shared ones.
    auto& collision = registry.Register<ScriptInterfaceCollision>("ScriptInterfaceCollision");
    CetFields(collision);
    collision.Field("AptCol", &ScriptInterfaceCollision::AptCol);
    TriggerFields(registry.Register<ScriptInterfaceTrigger>("ScriptInterfaceTrigger"));
    auto& triggerEvent = registry.Register<ScriptInterfaceTriggerEvent>("ScriptInterfaceTriggerEvent");
    TriggerFields(triggerEvent);
    triggerEvent.Field("targetType", &ScriptInterfaceTriggerEvent::targetType)
        .Custom("Events", [](ScriptInterfaceTriggerEvent& c, const Json& j, BuildContext& ctx) {
            if (!j.is_object()) {
                ctx.Fail("expected an object with EnterType and playType");
            }
            // Either key may be left out, and its member then keeps the value it had. With {
            // "EnterType": 1 } only Events.EnterType is written. A key that is neither of the two
            // is reported as a failure, so a misspelt one does not pass unnoticed.
            for (const auto& [key, value] : j.items()) {
                // Lives for one pass of the loop, so the key belongs to the context during the
                // read and the failure below, and no longer when the next key comes.
                BuildContext::Scope scope(ctx, key);
                if (key == "EnterType") {
                    FieldCodec<Event::EventEnterType>::Read(value, c.Events.EnterType, ctx);
                } else if (key == "playType") {
                    FieldCodec<Event::PlayType>::Read(value, c.Events.playType, ctx);
                } else {
                    ctx.Fail("unknown field of an event set");
                }
            }
        });

    auto& ui = registry.Register<UIInterface>("UIInterface");
    BaseFields(ui);
    ui.Field("Deep", &UIInterface::Deep).Custom("objects", [](UIInterface& c, const Json& j, BuildContext& ctx) {
        if (!j.is_array()) {
            ctx.Fail("expected a list of { key, gameobject }");
        }
        // Clearing before resizing gives each element its default values. With resize alone, the
        // slots that existed before would keep their old contents.
        c.objects.clear();
        c.objects.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            BuildContext::Scope scope(ctx, std::to_string(i));
            // Both keys must be there before they are read below. Two entries with the same key
            // pass here; UIInterface::InitInterface throws on them.
            if (!j[i].is_object() || !j[i].contains("key") || !j[i].contains("gameobject")) {
                ctx.Fail("expected { key, gameobject }");
            }
            FieldCodec<std::string>::Read(j[i]["key"], c.objects[i].key, ctx);
            FieldCodec<Engine::Ref<Engine::GameObject>>::Read(j[i]["gameobject"], c.objects[i].gameobject, ctx);
        }
    });
    AnimatorFields(registry.Register<CustomAnimator>("CustomAnimator"));
    auto& uiAnimator = registry.Register<UIAnimator>("UIAnimator");
    AnimatorFields(uiAnimator);
    // UIInterface::InitInterface files each animator under this Type and accepts one of each on a
    // game object.
    uiAnimator.Field("Type", &UIAnimator::Type);

    using namespace Event;
    // The event components take Type and Index from EventFields and then add their own.
    // ObjectEventWait and ObjectEventCallScript register no target; they have waitSecond and
    // paramStrs instead.
    auto& animator = registry.Register<ObjectEventAnimator>("ObjectEventAnimator");
    EventFields(animator);
    animator.Field("target", &ObjectEventAnimator::target).Field("Key", &ObjectEventAnimator::Key);
    auto& clip = registry.Register<ObjectEventAudioClip>("ObjectEventAudioClip");
    EventFields(clip);
    clip.Field("target", &ObjectEventAudioClip::target).Field("PlayType", &ObjectEventAudioClip::PlayType);
    auto& source = registry.Register<ObjectEventAudioSource>("ObjectEventAudioSource");
    EventFields(source);
    source.Field("target", &ObjectEventAudioSource::target).Field("PlayType", &ObjectEventAudioSource::PlayType);
    auto& particle = registry.Register<ObjectEventParticle>("ObjectEventParticle");
    EventFields(particle);
    particle.Field("target", &ObjectEventParticle::target);
    auto& wait = registry.Register<ObjectEventWait>("ObjectEventWait");
    EventFields(wait);
    wait.Field("waitSecond", &ObjectEventWait::waitSecond);
    auto& call = registry.Register<ObjectEventCallScript>("ObjectEventCallScript");
    EventFields(call);
    call.Field("paramStrs", &ObjectEventCallScript::paramStrs);
    auto& custom = registry.Register<ObjectEventCustom>("ObjectEventCustom");
    EventFields(custom);
    custom.Field("target", &ObjectEventCustom::target);
}

}  // namespace Corvantis::ScriptInterface
