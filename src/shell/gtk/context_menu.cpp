/*
 * Applies the shared menu filter to WebKit menus. On each context-menu signal the handler collects
 * the menu's items, classifies them by stock action, and removes every item that kept_menu_items
 * does not return. Separators are passed in as the no-action value. An item counts as editing only
 * when its stock action is in the fixed list of text-editing actions.
 */
#include "shell/gtk/context_menu.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>

namespace tessary {
namespace {

constexpr std::array kEditingActions = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
};

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuItemKind> kinds;
  // The item pointers are collected first, so the removals below do not change the list while it
  // is being walked.
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    items.push_back(item);
    kinds.push_back(menu_item_kind(webkit_context_menu_item_is_separator(item)
                                       ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                       : webkit_context_menu_item_get_stock_action(item)));
  }
  auto kept = kept_menu_items(kinds);
  // Returning TRUE marks the signal as handled, and that keeps WebKit from opening the menu.
  if (kept.empty()) return TRUE;  // no menu at all
  // kept is in ascending order, so one cursor k walks it beside i; any item not at kept[k] is
  // removed.
  for (std::size_t i = 0, k = 0; i < items.size(); ++i) {
    if (k < kept.size() && kept[k] == i)
      ++k;
    else
      webkit_context_menu_remove(menu, items[i]);
  }
  // FALSE lets WebKit show the trimmed menu.
  return FALSE;
}

}  // namespace

MenuItemKind menu_item_kind(int stock_action) {
  if (stock_action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION) return MenuItemKind::separator;
  if (std::find(kEditingActions.begin(), kEditingActions.end(), stock_action) != kEditingActions.end())
    return MenuItemKind::editing;
  return MenuItemKind::other;
}

void trim_context_menus(WebKitWebView* view) {
  // No user data is passed, since the handler needs only the menu it is given.
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace tessary
