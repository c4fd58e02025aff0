#pragma once
// The node base of every level object: an explicit life state, a tree of child nodes
// driven from the game controller's logic update, initialisation from the top down, and
// deferred kills through the controller's kill queue.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvantis/core/UpdateObjects.h>
#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/transform.h>

// Binds optional per-frame, fixed and late methods to the update lists. This code base
// has no run-time method lookup, and no game class defines those methods, so the bound
// objects stay empty unless a subclass sets them; activation and deactivation register
// and unregister whatever is bound.
class BaesMonoObject : public Engine::Component {
public:
    static constexpr std::string_view updateFun = "BUpdate";
    static constexpr std::string_view fixedUpdateFun = "BFixedUpdate";
    static constexpr std::string_view lateUpdateFun = "BLateUpdate";

    void OnCreated() override {}
    // True when already initialised; otherwise marks it and returns false.
    virtual bool Init();
    void OnDestroyed() override {}
    void OnActivated() override;
    void OnDeactivated() override;

    static std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> GetUpdateObject(
        const std::string& key, std::function<void()> act, Corvantis::UpdateSpace::UpdateObjectVector* owner);

    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> bUpdate;
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> bFixedUpdate;
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> bLateUpdate;
    bool isInit = false;
};

enum class NodeState : int { normal = 0, killed = 1, wait = 2, waitKill = 3 };

class Node : public BaesMonoObject {
public:
    // Template data.
    std::vector<Engine::Ref<Node>> children;
    bool autoSeachChild = false;

    NodeState State = NodeState::normal;
    Node* GetParent() const { return parent.Get(); }
    Engine::Ref<Node> parent;
    std::vector<Engine::Ref<Node>> ChildList;
    float dataDelaTime = 0;

    bool IsDead() const { return State == NodeState::killed || State == NodeState::waitKill; }
    Engine::Transform& selfTrans() const { return GetTransform(); }
    Engine::GameObject& selfObject() const { return GetGameObject(); }

    void OnCreated() override;
    bool Init() override;
    virtual void InitSelf() {}
    virtual void InitChildren();
    virtual void AddChild(Node* node);
    virtual void RemoveChild(Node* node);
    virtual void RemoveFormParent(bool autoDestory);
    virtual void AddToKillQueue();
    virtual void SetWaitKillState();
    virtual void Kill();
    virtual void UpdateNode(float dt);
    virtual void UpdateData(float /*dt*/) {}
    virtual void UpdateChildren(float dt);

    // Gathered time at which UpdateData runs.
    static constexpr float kDataInterval = 0.2f;
};
