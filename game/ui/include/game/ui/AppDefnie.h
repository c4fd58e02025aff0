#pragma once
// Resource paths the screens share.

namespace AppDefnie {
// The item icon list: a template whose root carries a SpriteArray, looked up by an
// item's icon name.
inline constexpr const char* ITEM_ICON = "prefab/icon/itemIconSprites";
}  // namespace AppDefnie
