#pragma once
// Snaps a horizontal scroll view to its pages: after a drag it eases to the nearest page,
// and ToLeft/ToRight/SetCurrentPageIndex aim at a page. The pages are the children of
// `uUIGrid`, spread evenly over the normalised scroll range.

#include <cstdint>
#include <vector>

#include <engine/component.h>
#include <engine/ui.h>

class UUICenterOnChild : public Engine::Component {
public:
    float scrollSpeed = 8;
    Engine::Ref<Engine::GameObject> uUIGrid;
    Engine::Ref<Engine::ScrollView> scrollRect;
    std::vector<float> pageArray;
    std::int32_t pageCount = 0;
    std::int32_t currentPage = 0;
    float targetPagePosition = 0;
    bool isDrag = false;

    void OnCreated() override;
    void OnFrame() override;

    void InitPageArray();
    void ResetScroll();
    void ToLeft();
    void ToRight();
    std::int32_t GetCurrentPageIndex() const { return currentPage; }
    void SetCurrentPageIndex(std::int32_t index);
    std::int32_t GetTotalPages() const { return pageCount; }
    void OnBeginDrag();
    void OnEndDrag();
    // One frame's approach to the aimed page.
    void Approach(float unscaledDt);

    // Evenly spread positions of `count` pages: {} for none, {0} for one.
    static std::vector<float> PagePositions(std::int32_t count);

private:
    void AimAt(std::int32_t page);
};
