// The view's right-click menu as a desktop window has it: only the items
// that edit, copy or select text (Cut, Copy, Paste, Select All, emoji,
// spelling, input methods), none of the browser's (Reload, which would wipe
// what was typed, Back, Forward, Stop, links, images, media, the
// inspector). Where nothing is left, as on the page outside a field with no
// selection, no menu opens.
#pragma once

#include <cstddef>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace tessary {

// The positions of the items to keep, given each item's WebKit stock action
// in order (a separator's is WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION); a
// separator is kept only between two kept items, never twice in a row.
std::vector<std::size_t> kept_menu_items(const std::vector<int>& actions);

// Filters every menu the view is about to show.
void trim_context_menus(WebKitWebView* view);

}  // namespace tessary
