/*
 * Picks the menu positions to keep from the items' kinds.
 */
#include "shell/context_menu.hpp"

#include <optional>
#include <utility>

namespace tessary {

std::vector<std::size_t> kept_menu_items(const std::vector<MenuItemKind>& items) {
  std::vector<std::size_t> kept;
  std::optional<std::size_t> separator;  // the first one since the last kept item
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == MenuItemKind::separator) {
      // A separator before any kept item, or one after a pending separator, is dropped. Kinds
      // [sep, edit, other, sep, sep, edit, sep] give [1, 3, 5], and the trailing separator is
      // never kept.
      if (!kept.empty() && !separator) separator = i;
    } else if (items[i] == MenuItemKind::editing) {
      if (separator) kept.push_back(*std::exchange(separator, std::nullopt));
      kept.push_back(i);
    }
  }
  return kept;
}

}  // namespace tessary
