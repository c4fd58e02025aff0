/*
 * Plays a combination for a component: built and started with it on request, disposed of at its
 * destruction.
 */
#include "game/anim/AniCombinHolder.h"

void AniCombinHolder::OnStarted() {
    if (playOnStart) {
        combin.InitAniCombin(nullptr);
        combin.Start();
    }
}

void AniCombinHolder::OnDestroyed() {
    if (combin.aniCombin) {
        combin.aniCombin->Dispose();
    }
}
