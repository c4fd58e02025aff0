/*
 * Implements the node tree that level objects live in. Init runs once per node, links the
 * children, sets up the node itself and then goes down to them; UpdateNode follows the same links
 * every frame. Dying has two stages: AddToKillQueue marks a subtree, detaches it and hands it to
 * the host, while Kill sets the final state.
 */
#include "game/level/Node.h"

#include <algorithm>

#include <corvantis/core/UpdateManagers.h>
#include <engine/scene.h>

#include "game/level/GameContext.h"

using Corvantis::UpdateSpace::UpdateObject;
using Corvantis::UpdateSpace::UpdateObjectVector;

bool BaesMonoObject::Init() {
    if (isInit) {
        return true;
    }
    isInit = true;
    return false;
}

void BaesMonoObject::OnActivated() {
    for (auto* bound : {&bUpdate, &bFixedUpdate, &bLateUpdate}) {
        if (*bound) {
            (*bound)->RegToOwner();
        }
    }
}

void BaesMonoObject::OnDeactivated() {
    for (auto* bound : {&bUpdate, &bFixedUpdate, &bLateUpdate}) {
        if (*bound) {
            (*bound)->UnRegToOwner();
        }
    }
}

std::shared_ptr<UpdateObject> BaesMonoObject::GetUpdateObject(const std::string& key, std::function<void()> act,
                                                              UpdateObjectVector* owner) {
    // No action means no update object, and activation skips null ones.
    if (!act) {
        return nullptr;
    }
    auto object = std::make_shared<UpdateObject>(key, std::move(act));
    object->SetMaxTime(0);
    object->SetOwner(owner);
    return object;
}

void Node::OnCreated() { BaesMonoObject::OnCreated(); }

bool Node::Init() {
    if (BaesMonoObject::Init()) {
        return true;
    }
    State = NodeState::normal;
    if (autoSeachChild) {
        // Children in the scene's order; objects without a node are skipped.
        std::vector<Engine::Transform*> kids = GetTransform().Children();
        for (Engine::Transform* kid : kids) {
            if (Node* node = kid->GetGameObject().GetComponent<Node>()) {
                AddChild(node);
            }
        }
        // When the scene search finds no node, the template's own list stays as it was.
        if (!ChildList.empty()) {
            children = ChildList;
        }
    } else {
        std::vector<Engine::Ref<Node>> listed = children;
        for (const auto& entry : listed) {
            if (Node* node = entry.Get()) {
                AddChild(node);
            }
        }
    }
    // Comes before InitChildren so that nodes added by a subclass's set-up are initialised too.
    InitSelf();
    InitChildren();
    return false;
}

void Node::InitChildren() {
    // By index: a child's set-up may add or remove nodes.
    for (std::size_t i = 0; i < ChildList.size(); ++i) {
        if (Node* child = ChildList[i].Get()) {
            child->Init();
        }
    }
}

void Node::AddChild(Node* node) {
    if (!node || node == this) {
        return;
    }
    Engine::Ref<Node> ref(node);
    if (std::find(ChildList.begin(), ChildList.end(), ref) != ChildList.end()) {
        return;
    }
    if (Node* old = node->parent.Get(); old && old != this) {
        // Leaving the old parent first keeps the node from being listed, and so updated, under two
        // parents.
        node->RemoveFormParent(false);
    }
    node->parent = Engine::Ref<Node>(this);
    ChildList.push_back(ref);
}

void Node::RemoveChild(Node* node) {
    if (!node) {
        return;
    }
    Engine::Ref<Node> ref(node);
    auto it = std::find(ChildList.begin(), ChildList.end(), ref);
    if (it != ChildList.end()) {
        // The node's own parent link is left alone; RemoveFormParent resets it.
        ChildList.erase(it);
    }
}

void Node::RemoveFormParent(bool autoDestory) {
    if (Node* p = parent.Get()) {
        p->RemoveChild(this);
    }
    parent.Reset();
    if (autoDestory) {
        // Destruction waits for the end of the frame, so an update walk in progress can still
        // finish with this object.
        GetGameObject().GetScene().DestroyAtFrameEnd(&GetGameObject());
    }
}

void Node::AddToKillQueue() {
    if (IsDead()) {
        return;
    }
    // Marking first makes a repeated request return at the check above. Without a host the node is
    // marked and detached but not queued.
    SetWaitKillState();
    RemoveFormParent(false);
    if (GameHost* host = GameContext::Host()) {
        host->AddWaitKill(this);
    }
}

void Node::SetWaitKillState() {
    if (IsDead()) {
        return;
    }
    State = NodeState::waitKill;
    // Backwards, with the index checked again, since entries may vanish while children are
    // handled; dead references are dropped on the way.
    for (std::size_t i = ChildList.size(); i-- > 0;) {
        if (i >= ChildList.size()) {
            continue;
        }
        Node* child = ChildList[i].Get();
        if (!child) {
            ChildList.erase(ChildList.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        child->SetWaitKillState();
    }
}

void Node::Kill() {
    // Only killed stops here. A node in waitKill must pass, or a queued one could never reach its
    // final state.
    if (State == NodeState::killed) {
        return;
    }
    State = NodeState::killed;
    for (std::size_t i = ChildList.size(); i-- > 0;) {
        if (i >= ChildList.size()) {
            continue;
        }
        Node* child = ChildList[i].Get();
        if (!child) {
            ChildList.erase(ChildList.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        child->Kill();
    }
}

void Node::UpdateNode(float dt) {
    dataDelaTime += dt;
    if (dataDelaTime >= kDataInterval) {
        // Receives the gathered time, not the interval: two steps of 0.15 give one call with 0.3,
        // so the reset loses no time.
        UpdateData(dataDelaTime);
        dataDelaTime = 0;
    }
    UpdateChildren(dt);
}

void Node::UpdateChildren(float dt) {
    for (std::size_t i = ChildList.size(); i-- > 0;) {
        if (i >= ChildList.size()) {
            continue;  // children removed themselves during the walk
        }
        Node* child = ChildList[i].Get();
        if (!child) {
            ChildList.erase(ChildList.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        child->UpdateNode(dt);
    }
}
