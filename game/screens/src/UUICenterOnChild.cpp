/*
 * Snaps a horizontal scroll view to evenly spaced pages, one for each child of the grid. The end
 * of a drag, a step left or right, or a direct index picks a page, and AimAt stores its normalized
 * position as the target. Each frame then eases the view towards that target, except while a drag
 * is in progress.
 */
#include "game/screens/UUICenterOnChild.h"

#include <cmath>

#include <engine/game_object.h>
#include <engine/time.h>
#include <engine/transform.h>

std::vector<float> UUICenterOnChild::PagePositions(std::int32_t count) {
    std::vector<float> pages;
    if (count <= 0) {
        return pages;
    }
    if (count == 1) {
        // A single page sits at the start; the even spread would divide by zero.
        pages.push_back(0);
        return pages;
    }
    // Positions run from 0 to 1 inclusive: five pages give a step of 0.25, so 0, 0.25, 0.5, 0.75
    // and 1.
    float step = 1.0f / static_cast<float>(count - 1);
    for (std::int32_t i = 0; i < count; ++i) {
        pages.push_back(static_cast<float>(i) * step);
    }
    return pages;
}

void UUICenterOnChild::OnCreated() {
    scrollRect = Engine::Ref<Engine::ScrollView>(GetGameObject().GetComponent<Engine::ScrollView>());
    if (Engine::ScrollView* view = scrollRect.Get()) {
        Engine::Ref<UUICenterOnChild> self(this);
        view->AddBeginDragListener([self] {
            if (UUICenterOnChild* c = self.Get()) {
                c->OnBeginDrag();
            }
        });
        view->AddEndDragListener([self] {
            if (UUICenterOnChild* c = self.Get()) {
                c->OnEndDrag();
            }
        });
    }
    InitPageArray();
    SetFrameHooks(Engine::kFrameHook);
}

// Children are counted only here, so pages added or removed later need another call, for example
// through ResetScroll.
void UUICenterOnChild::InitPageArray() {
    Engine::GameObject* grid = uUIGrid.Get();
    pageCount = grid ? grid->GetTransform().ChildCount() : 0;
    pageArray = PagePositions(pageCount);
}

void UUICenterOnChild::OnFrame() { Approach(Engine::Time::UnscaledDeltaTime(GetGameObject().GetWorld())); }

void UUICenterOnChild::Approach(float unscaledDt) {
    Engine::ScrollView* view = scrollRect.Get();
    if (isDrag || !view) {
        return;
    }
    float t = scrollSpeed * unscaledDt;
    // Capping t at 1 stops a long frame from overshooting: speed 4 over 0.5 s gives 2, which
    // becomes 1 and lands on the target.
    t = t > 1 ? 1 : (t < 0 ? 0 : t);
    float current = view->GetHorizontalNormalizedPosition();
    view->SetHorizontalNormalizedPosition(current + (targetPagePosition - current) * t);
}

// Does no range check; callers must pass a valid index into pageArray.
void UUICenterOnChild::AimAt(std::int32_t page) {
    currentPage = page;
    targetPagePosition = pageArray[static_cast<std::size_t>(page)];
}

void UUICenterOnChild::OnBeginDrag() { isDrag = true; }

void UUICenterOnChild::OnEndDrag() {
    isDrag = false;
    Engine::ScrollView* view = scrollRect.Get();
    if (pageArray.empty() || !view) {
        return;
    }
    // With five pages, releasing at 0.4 picks page 2, since 0.5 is nearer than 0.25.
    float position = view->GetHorizontalNormalizedPosition();
    std::int32_t nearest = 0;
    for (std::size_t i = 1; i < pageArray.size(); ++i) {
        // Strictly nearer only: on a tie the lower page wins.
        if (std::fabs(pageArray[i] - position) < std::fabs(pageArray[static_cast<std::size_t>(nearest)] - position)) {
            nearest = static_cast<std::int32_t>(i);
        }
    }
    AimAt(nearest);
}

void UUICenterOnChild::ToLeft() {
    if (currentPage >= 1 && currentPage - 1 < static_cast<std::int32_t>(pageArray.size())) {
        AimAt(currentPage - 1);
    }
}

void UUICenterOnChild::ToRight() {
    if (currentPage < pageCount - 1 && currentPage + 1 < static_cast<std::int32_t>(pageArray.size())) {
        AimAt(currentPage + 1);
    }
}

void UUICenterOnChild::SetCurrentPageIndex(std::int32_t index) {
    if (index >= 0 && index < static_cast<std::int32_t>(pageArray.size())) {
        AimAt(index);
    }
}

// Moves only the target, so the view glides back to the start over the following frames.
void UUICenterOnChild::ResetScroll() {
    isDrag = false;
    currentPage = 0;
    targetPagePosition = 0;
    InitPageArray();
}
