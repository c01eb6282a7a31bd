// The right-click menu's filter (shell/context_menu.hpp) on WebKit's menus.
#pragma once

#include "shell/context_menu.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace tessary {

// The kind of an item with this WebKit stock action (a separator's is
// WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION).
MenuItemKind menu_item_kind(int stock_action);

// Filters every menu the view is about to show.
void trim_context_menus(WebKitWebView* view);

}  // namespace tessary
