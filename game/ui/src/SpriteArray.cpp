/*
 * Turns a list of sprites into a lookup by name, built on the first Item call and reused
 * afterwards.
 */
#include "game/ui/SpriteArray.h"

#include <corvantis/core/DLog.h>

void SpriteArray::Init() {
    if (spdic) {
        return;
    }
    spdic.emplace();
    for (const Engine::SpriteRef& sprite : sprites) {
        if (!sprite) {
            continue;
        }
        // The first sprite of a name wins.
        if (spdic->count(sprite->Name()) != 0) {
            DLog::LogError("SpriteArray init error.重复的key : " + sprite->Name());
            continue;
        }
        spdic->emplace(sprite->Name(), sprite);
    }
}

Engine::SpriteRef SpriteArray::Item(const std::string& name) {
    Init();
    auto it = spdic->find(name);
    return it == spdic->end() ? nullptr : it->second;
}

void SpriteArray::OnDestroyed() {
    if (spdic) {
        // Emptied but still set, so a later Item finds nothing instead of rebuilding.
        spdic->clear();
    }
}
