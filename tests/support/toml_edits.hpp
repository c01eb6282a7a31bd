// The TOML editor's edits as data, and what each means on toml++'s own tree of
// the text: the editor's tests and its fuzz target check a document's result
// against that meaning.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "formats/toml_config.hpp"
#include "formats/toml_document.hpp"

namespace tessary::testing {

struct Edit {
  enum Op { set, set_true, set_false, remove, add_header, add_implicit } op;
  TomlPath path;
  std::string value = {};
};

inline std::string as_json(const toml::table& table) {
  std::ostringstream out;
  out << toml::json_formatter{table};
  return out.str();
}

// The same edits on toml++'s tree: what the result must mean.
inline void apply_to_tree(toml::table& root, const Edit& e) {
  if (e.path.empty()) return;
  toml::table* table = &root;
  for (size_t i = 0; i + 1 < e.path.size(); ++i) {
    toml::node* next = table->get(e.path[i]);
    if (!next) {
      if (e.op == Edit::remove) return;
      next = table->insert(e.path[i], toml::table{}).first->second.as_table();
    }
    table = next->as_table();
    if (!table) return;
  }
  const std::string& key = e.path.back();
  switch (e.op) {
    case Edit::set:
      table->insert_or_assign(key, e.value);
      break;
    case Edit::set_true:
      table->insert_or_assign(key, true);
      break;
    case Edit::set_false:
      table->insert_or_assign(key, false);
      break;
    case Edit::remove:
      table->erase(key);
      break;
    case Edit::add_header:
    case Edit::add_implicit:
      if (!table->get(key)) table->insert(key, toml::table{});
      break;
  }
}

inline Result<void> apply(TomlDocument& doc, const Edit& e) {
  switch (e.op) {
    case Edit::set:
      return doc.set_string(e.path, e.value);
    case Edit::set_true:
      return doc.set_bool(e.path, true);
    case Edit::set_false:
      return doc.set_bool(e.path, false);
    case Edit::remove:
      return doc.remove(e.path);
    case Edit::add_header:
      return doc.add_table(e.path, TomlTableStyle::header);
    case Edit::add_implicit:
      return doc.add_table(e.path, TomlTableStyle::implicit);
  }
  return Ok{};
}

// The root keys the edits' paths start with, each once: what a document read
// in part (TomlDocument::parse_roots) needs for them.
inline std::vector<std::string> roots_of(const std::vector<Edit>& edits) {
  std::vector<std::string> roots;
  for (const auto& e : edits)
    if (!e.path.empty() && std::find(roots.begin(), roots.end(), e.path.front()) == roots.end())
      roots.push_back(e.path.front());
  return roots;
}

inline const TomlPath tessary_table{"model_providers", "tessary"};
inline TomlPath in_tessary(std::string key) { return {"model_providers", "tessary", std::move(key)}; }

// The edits of a Codex apply, in their order.
inline std::vector<Edit> codex_apply(std::string base_url, std::string token, std::string catalog) {
  return {{Edit::set, {"model"}, "gpt-5"},
          {Edit::set, {"model_provider"}, "tessary"},
          {Edit::remove, {"model_auto_compact_token_limit"}},
          {Edit::add_implicit, {"model_providers"}},
          {Edit::add_header, tessary_table},
          {Edit::set, in_tessary("name"), "Tessary"},
          {Edit::set, in_tessary("base_url"), std::move(base_url)},
          {Edit::set, in_tessary("wire_api"), "responses"},
          {Edit::set, in_tessary("experimental_bearer_token"), std::move(token)},
          {Edit::remove, in_tessary("env_key")},
          {Edit::set_true, in_tessary("requires_openai_auth")},
          {Edit::remove, in_tessary("auth")},
          {Edit::set, {"model_catalog_json"}, std::move(catalog)}};
}

}  // namespace tessary::testing
