// The view's right-click menu as a desktop window has it: only the items
// that edit, copy or select text (Cut, Copy, Paste, Select All, emoji,
// spelling, input methods), none of the browser's (Reload, which would wipe
// what was typed, Back, Forward, Stop, links, images, media, the
// inspector). Where nothing is left, as on the page outside a field with no
// selection, no menu opens. The toolkit's folder tells the items apart and
// removes the others (shell/gtk/context_menu.hpp).
#pragma once

#include <cstddef>
#include <vector>

namespace tessary {

enum class MenuItemKind { separator, editing, other };

// The positions of the items to keep, given each item's kind in order; a
// separator is kept only between two kept items, never twice in a row.
std::vector<std::size_t> kept_menu_items(const std::vector<MenuItemKind>& items);

}  // namespace tessary
