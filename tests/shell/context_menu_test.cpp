/*
 * Checks how WebKit's context menu is trimmed to its text editing items. Each case lists WebKit
 * action codes, turns each into a kind with menu_item_kind, and expects kept_menu_items to return
 * the indices of the items that stay. The cases cover dropped items and the separators left around
 * them.
 */
#include "shell/gtk/context_menu.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace tessary {
namespace {

// The test gives separators the no-action code, so each separator in a case is written as SEP.
constexpr int SEP = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
constexpr int CUT = WEBKIT_CONTEXT_MENU_ACTION_CUT;
constexpr int COPY = WEBKIT_CONTEXT_MENU_ACTION_COPY;
constexpr int PASTE = WEBKIT_CONTEXT_MENU_ACTION_PASTE;
constexpr int DELETE = WEBKIT_CONTEXT_MENU_ACTION_DELETE;
constexpr int SELECT_ALL = WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
constexpr int EMOJI = WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI;
constexpr int BACK = WEBKIT_CONTEXT_MENU_ACTION_GO_BACK;
constexpr int FORWARD = WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD;
constexpr int STOP = WEBKIT_CONTEXT_MENU_ACTION_STOP;
constexpr int RELOAD = WEBKIT_CONTEXT_MENU_ACTION_RELOAD;
constexpr int INSPECT = WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT;
constexpr int OPEN_LINK = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK;
constexpr int COPY_LINK = WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD;
constexpr int CUSTOM = WEBKIT_CONTEXT_MENU_ACTION_CUSTOM;

// In the navigation case RELOAD at 4 is dropped along with the separator after it, leaving 0, 1,
// 2, 3, 6. In the separator case only the first of each inner run survives, giving 2, 3, 5. In the
// link case the separator at 2 goes because nothing kept comes before it.
TEST(ContextMenu, KeepsTextEditingItemsOnly) {
  const struct {
    const char* what;
    std::vector<int> actions;
    // Indices into actions, in ascending order; empty when nothing stays.
    std::vector<std::size_t> kept;
  } kCases[] = {
      {"the page outside a field", {BACK, FORWARD, STOP, RELOAD}, {}},
      {"the page with the inspector", {BACK, FORWARD, RELOAD, SEP, INSPECT}, {}},
      {"a selection in the page", {COPY, SEP, BACK, FORWARD, RELOAD}, {0}},
      {"a text field", {CUT, COPY, PASTE, DELETE, SEP, SELECT_ALL, SEP, EMOJI}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"a field with navigation between its groups", {CUT, COPY, PASTE, SEP, RELOAD, SEP, SELECT_ALL}, {0, 1, 2, 3, 6}},
      {"separators at the ends and in a row", {SEP, SEP, COPY, SEP, SEP, PASTE, SEP}, {2, 3, 5}},
      {"a link", {OPEN_LINK, COPY_LINK, SEP, COPY}, {3}},
      {"items the page or WebKit added", {CUSTOM, SEP, PASTE}, {2}},
      {"an empty menu", {}, {}},
  };
  for (const auto& c : kCases) {
    std::vector<MenuItemKind> kinds;
    for (int action : c.actions) kinds.push_back(menu_item_kind(action));
    EXPECT_EQ(kept_menu_items(kinds), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace tessary
