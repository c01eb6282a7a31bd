#include "shell/context_menu.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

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

bool is_editing(int action) {
  return std::find(kEditingActions.begin(), kEditingActions.end(), action) != kEditingActions.end();
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<int> actions;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    items.push_back(item);
    actions.push_back(webkit_context_menu_item_is_separator(item) ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                                                  : webkit_context_menu_item_get_stock_action(item));
  }
  auto kept = kept_menu_items(actions);
  if (kept.empty()) return TRUE;  // no menu at all
  for (std::size_t i = 0, k = 0; i < items.size(); ++i) {
    if (k < kept.size() && kept[k] == i)
      ++k;
    else
      webkit_context_menu_remove(menu, items[i]);
  }
  return FALSE;
}

}  // namespace

std::vector<std::size_t> kept_menu_items(const std::vector<int>& actions) {
  std::vector<std::size_t> kept;
  std::optional<std::size_t> separator;  // the first one since the last kept item
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actions[i] == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION) {
      if (!kept.empty() && !separator) separator = i;
    } else if (is_editing(actions[i])) {
      if (separator) kept.push_back(*std::exchange(separator, std::nullopt));
      kept.push_back(i);
    }
  }
  return kept;
}

void trim_context_menus(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace tessary
