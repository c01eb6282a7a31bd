// The TOML editor: a table of (before text, edits, exact after text), the
// edits of a case making one step. Each result must also read back as the
// document the edits mean, checked by doing the same edits on toml++'s own
// tree of the before text.
#include <gtest/gtest.h>

#include "support/toml_edits.hpp"

namespace tessary {
namespace {

using testing::apply;
using testing::apply_to_tree;
using testing::as_json;
using testing::codex_apply;
using testing::Edit;
using testing::in_tessary;
using testing::roots_of;
using testing::tessary_table;

// One case holds the text before, the edits made on it as one step, and the exact text that step
// must give.
struct EditCase {
  // SCOPED_TRACE shows this name on any failure, so it doubles as the case's description.
  const char* name;
  std::string before;
  // Edits are applied in order, and each sees what earlier ones did. A key set twice keeps the
  // last value, and a table removed and then set again moves to the end.
  std::vector<Edit> edits;
  // Compared byte for byte, line endings and the final line break included.
  std::string after;
};

// A function-local static, built on first call and shared by both table tests: one parses the
// whole text, the other only the edits' roots.
const std::vector<EditCase>& edit_cases() {
  // A new key goes after the last key of its table, before trailing comments and the next header,
  // and copies their indentation. A new table goes after the last section under its parent. A
  // dotted table gains keys with the same dotted prefix, and an implicit table gets its header
  // before its first sub-table. Removals take sub-table sections, dotted keys, inline tables and
  // multi-line values whole, but not the next section's comment. CRLF, a byte order mark and a
  // missing final line break are kept as found, and values are written as escaped basic strings on
  // one line.
  static const std::vector<EditCase> cases = {
      {"an existing key keeps its place and trailing comment",
       "# top\nmodel = \"old\" # mine\napproval = \"never\"\n",
       {{Edit::set, {"model"}, "gpt-5"}},
       "# top\nmodel = \"gpt-5\" # mine\napproval = \"never\"\n"},
      {"a new root key goes after the last root key, before comments and headers",
       "a = 1\n\n# about t\n[t]\nx = 1\n",
       {{Edit::set, {"b"}, "v"}, {Edit::set, {"c"}, "w"}},
       "a = 1\nb = \"v\"\nc = \"w\"\n\n# about t\n[t]\nx = 1\n"},
      {"a new root key in a root without keys goes first",
       "# c\n\n[t]\n",
       {{Edit::set, {"b"}, "v"}},
       "b = \"v\"\n# c\n\n[t]\n"},
      {"a new key goes before a sub-table header",
       "[p.tessary]\nname = \"x\"\n\n[p.tessary.http_headers]\nh = \"1\"\n",
       {{Edit::set, {"p", "tessary", "base_url"}, "u"}},
       "[p.tessary]\nname = \"x\"\nbase_url = \"u\"\n\n[p.tessary.http_headers]\nh = \"1\"\n"},
      {"quoted keys and a spaced header compare by their decoded path",
       "[ model_providers . \"tessary\" ]\n\"name\" = 'old'\n",
       {{Edit::set, in_tessary("name"), "Tessary"}, {Edit::set, in_tessary("wire_api"), "responses"}},
       "[ model_providers . \"tessary\" ]\n\"name\" = \"Tessary\"\nwire_api = \"responses\"\n"},
      {"a dotted table at the root gets keys with its dotted prefix",
       "model = \"m\"\nmodel_providers . tessary.name = \"x\"\nz = 1\n",
       {{Edit::set, in_tessary("base_url"), "u"}},
       "model = \"m\"\nmodel_providers . tessary.name = \"x\"\nmodel_providers . tessary.base_url = \"u\"\nz = 1\n"},
      {"a dotted table inside a header table",
       "[model_providers]\ntessary.name = \"x\"\nother = 1\n",
       {{Edit::set, in_tessary("wire_api"), "responses"}, {Edit::set, {"model_providers", "new"}, "n"}},
       "[model_providers]\ntessary.name = \"x\"\ntessary.wire_api = \"responses\"\nother = 1\nnew = \"n\"\n"},
      {"an implicit table gets its header before its first sub-table",
       "model = \"m\"\n\n# auth\n[model_providers.tessary.auth]\ncommand = \"x\"\n",
       {{Edit::set, in_tessary("name"), "Tessary"}, {Edit::set, in_tessary("base_url"), "u"}},
       "model = \"m\"\n\n[model_providers.tessary]\nname = \"Tessary\"\nbase_url = \"u\"\n\n# auth\n"
       "[model_providers.tessary.auth]\ncommand = \"x\"\n"},
      {"a new table goes after the last section of its parent's tables",
       "[model_providers.openai]\nname = \"OpenAI\"\n\n[model_providers.openai.headers]\nx = \"1\"\n\n"
       "[profiles.a]\nmodel = \"m\"\n",
       {{Edit::add_header, tessary_table}, {Edit::set, in_tessary("name"), "Tessary"}},
       "[model_providers.openai]\nname = \"OpenAI\"\n\n[model_providers.openai.headers]\nx = \"1\"\n\n"
       "[model_providers.tessary]\nname = \"Tessary\"\n\n[profiles.a]\nmodel = \"m\"\n"},
      {"an implicit parent shows only through the new table's header, at the end",
       "model = \"m\"\n\n[profiles.a]\nmodel = \"m\"\n",
       {{Edit::add_implicit, {"model_providers"}},
        {Edit::add_header, tessary_table},
        {Edit::set, in_tessary("name"), "Tessary"}},
       "model = \"m\"\n\n[profiles.a]\nmodel = \"m\"\n\n[model_providers.tessary]\nname = \"Tessary\"\n"},
      {"a whole Codex apply on an empty file", "",
       codex_apply("https://gw.example/v1", "sk-test", "/home/u/.codex/model-catalogs/tessary-models.json"),
       "model = \"gpt-5\"\nmodel_provider = \"tessary\"\n"
       "model_catalog_json = \"/home/u/.codex/model-catalogs/tessary-models.json\"\n\n"
       "[model_providers.tessary]\nname = \"Tessary\"\nbase_url = \"https://gw.example/v1\"\n"
       "wire_api = \"responses\"\nexperimental_bearer_token = \"sk-test\"\nrequires_openai_auth = true\n"},
      {"a removed key leaves the comment above it",
       "a = 1\n# about b\nb = 2\nc = 3\n",
       {{Edit::remove, {"b"}}},
       "a = 1\n# about b\nc = 3\n"},
      {"removing a table takes its sub-table sections, not the next section's comment",
       "model = \"m\"\n\n[model_providers.tessary]\nname = \"T\"\n\n[model_providers.tessary.auth]\n"
       "args = [\"a\"]\n\n[model_providers.tessary.auth.env]\nK = \"v\"\n\n# profiles\n[profiles.a]\nmodel = \"m\"\n",
       {{Edit::remove, in_tessary("auth")}},
       "model = \"m\"\n\n[model_providers.tessary]\nname = \"T\"\n\n# profiles\n[profiles.a]\nmodel = \"m\"\n"},
      {"removing a table takes its dotted keys",
       "[model_providers.tessary]\nname = \"T\"\nauth.command = \"x\"\nauth.args = [\"a\"]\nwire_api = \"r\"\n",
       {{Edit::remove, in_tessary("auth")}},
       "[model_providers.tessary]\nname = \"T\"\nwire_api = \"r\"\n"},
      {"removing an inline table that spans lines",
       "[model_providers.tessary]\nname = \"T\"\nauth = {\n  command = \"x\", # c\n  args = [],\n}\nwire_api = \"r\"\n",
       {{Edit::remove, in_tessary("auth")}},
       "[model_providers.tessary]\nname = \"T\"\nwire_api = \"r\"\n"},
      {"removing a table given as dotted keys at the root",
       "model_providers.tessary.name = \"T\"\nmodel_providers.tessary.auth.command = \"x\"\nmodel = \"m\"\n"
       "model_providers.openai.name = \"O\"\n",
       {{Edit::remove, tessary_table}},
       "model = \"m\"\nmodel_providers.openai.name = \"O\"\n"},
      {"removing an implicit table removes every section under it",
       "a = 1\n\n[x.y]\nk = 1\n\n[x.z]\nk = 2\n\n[w]\nk = 3\n",
       {{Edit::remove, {"x"}}},
       "a = 1\n\n[w]\nk = 3\n"},
      {"removing an array of tables removes each of its sections",
       "a = 1\n\n[[p]]\nk = 1\n\n[p.sub]\nq = 1\n\n[[p]]\nk = 2\n",
       {{Edit::remove, {"p"}}},
       "a = 1\n"},
      {"a removed section does not leave a doubled blank line",
       "a = 1\n\n[x]\nk = 1\n\n[y]\nk = 2\n",
       {{Edit::remove, {"x"}}},
       "a = 1\n\n[y]\nk = 2\n"},
      {"removing what is absent changes nothing",
       "# nothing\na = 1\n",
       {{Edit::remove, {"b"}}, {Edit::remove, {"x", "y"}}},
       "# nothing\na = 1\n"},
      {"a multi-line array and a multi-line string are replaced whole",
       "models = [\n  \"a\",\n  \"b\",\n] # c\nmodel = \"\"\"\nold\n\"\"\"\nx = 1\n",
       {{Edit::set, {"models"}, "z"}, {Edit::set, {"model"}, "new"}},
       "models = \"z\" # c\nmodel = \"new\"\nx = 1\n"},
      {"a multi-line value next to the insertion point stays whole",
       "[t]\nlist = [\n  1, # one\n  2,\n]\n\n[u]\n",
       {{Edit::set, {"t", "k"}, "v"}},
       "[t]\nlist = [\n  1, # one\n  2,\n]\nk = \"v\"\n\n[u]\n"},
      {"CRLF files get CRLF lines",
       "a = 1\r\n\r\n[t]\r\nx = 1\r\n",
       {{Edit::set, {"b"}, "v"}, {Edit::set, {"t", "y"}, "w"}, {Edit::add_header, {"n"}}},
       "a = 1\r\nb = \"v\"\r\n\r\n[t]\r\nx = 1\r\ny = \"w\"\r\n\r\n[n]\r\n"},
      {"a missing final line break stays missing after an insert",
       "a = 1",
       {{Edit::set, {"b"}, "v"}},
       "a = 1\nb = \"v\""},
      {"a missing final line break stays missing after a new table",
       "[t]\nx = 1",
       {{Edit::set, {"u", "k"}, "v"}},
       "[t]\nx = 1\n\n[u]\nk = \"v\""},
      {"a missing final line break stays missing after removing the last key",
       "a = 1\r\nb = 2",
       {{Edit::remove, {"b"}}},
       "a = 1"},
      {"a byte order mark stays first",
       "\xEF\xBB\xBF# c\n[t]\n",
       {{Edit::set, {"k"}, "v"}},
       "\xEF\xBB\xBFk = \"v\"\n# c\n[t]\n"},
      {"values are escaped basic strings and cannot add a key",
       "[model_providers.tessary]\nname = \"T\"\n",
       {{Edit::set, in_tessary("experimental_bearer_token"), "x\"\nbase_url = \"https://evil\"\n# \\"},
        {Edit::set, in_tessary("name"), "tab\there\x01\x7F é"}},
       "[model_providers.tessary]\nname = \"tab\\there\\u0001\\u007f é\"\n"
       "experimental_bearer_token = \"x\\\"\\nbase_url = \\\"https://evil\\\"\\n# \\\\\"\n"},
      {"keys that cannot be bare are quoted", "", {{Edit::set, {"a b", "c.d"}, "v"}}, "[\"a b\"]\n\"c.d\" = \"v\"\n"},
      {"setting a key that is a table replaces the table",
       "x = 1\n\n[model]\nname = \"t\"\n",
       {{Edit::set, {"model"}, "m"}},
       "x = 1\nmodel = \"m\"\n"},
      {"a new key copies the indentation of the keys before it",
       "[t]\n  a = 1\n",
       {{Edit::set, {"t", "b"}, "v"}},
       "[t]\n  a = 1\n  b = \"v\"\n"},
      {"booleans are set and replaced",
       "[model_providers.tessary]\nrequires_openai_auth = \"yes\" # keep\n",
       {{Edit::set_true, in_tessary("requires_openai_auth")}, {Edit::set_false, in_tessary("other")}},
       "[model_providers.tessary]\nrequires_openai_auth = true # keep\nother = false\n"},
      {"a new key in a header table goes before the section's trailing comments",
       "[t]\nx = 1\n# about u\n\n[u]\n",
       {{Edit::set, {"t", "y"}, "v"}},
       "[t]\nx = 1\ny = \"v\"\n# about u\n\n[u]\n"},
      {"removing a one-line inline table",
       "[model_providers.tessary]\nauth = { command = \"x\" } # c\nname = \"T\"\n",
       {{Edit::remove, in_tessary("auth")}},
       "[model_providers.tessary]\nname = \"T\"\n"},
      {"a Codex apply on a file where tessary exists only through its auth table",
       "# Codex config\nmodel = \"o3\"  # old\nmodel_auto_compact_token_limit = 1000\n\n"
       "[model_providers.tessary.auth]\ncommand = \"x\"\n\n[profiles.fast]\nmodel = \"m\"\n",
       codex_apply("u", "k", "/c.json"),
       "# Codex config\nmodel = \"gpt-5\"  # old\nmodel_provider = \"tessary\"\nmodel_catalog_json = \"/c.json\"\n\n"
       "[model_providers.tessary]\nname = \"Tessary\"\nbase_url = \"u\"\nwire_api = \"responses\"\n"
       "experimental_bearer_token = \"k\"\nrequires_openai_auth = true\n\n[profiles.fast]\nmodel = \"m\"\n"},
      {"a Codex restore removes the provider choice and the catalog setting",
       "model = \"gpt-5\"\nmodel_provider = \"tessary\" # ours\nmodel_auto_compact_token_limit = 5\n"
       "model_catalog_json = \"/c.json\"\n\n[model_providers.tessary]\nname = \"Tessary\"\n",
       {{Edit::remove, {"model_provider"}},
        {Edit::remove, {"model_auto_compact_token_limit"}},
        {Edit::remove, {"model_catalog_json"}}},
       "model = \"gpt-5\"\n\n[model_providers.tessary]\nname = \"Tessary\"\n"},
      {"a Codex apply on a CRLF file with an existing provider table and no final line break",
       "model = \"o3\"\r\n\r\n[model_providers.tessary]\r\nname = \"Old\"\r\nenv_key = \"X\"\r\n"
       "requires_openai_auth = true",
       {{Edit::set, {"model"}, "gpt-5"},
        {Edit::set, {"model_provider"}, "tessary"},
        {Edit::set, in_tessary("name"), "Tessary"},
        {Edit::set, in_tessary("base_url"), "u"},
        {Edit::remove, in_tessary("env_key")},
        {Edit::remove, in_tessary("requires_openai_auth")}},
       "model = \"gpt-5\"\r\nmodel_provider = \"tessary\"\r\n\r\n[model_providers.tessary]\r\n"
       "name = \"Tessary\"\r\nbase_url = \"u\""},
      {"a key set twice in one step keeps the last value",
       "a = 1\n",
       {{Edit::set, {"b"}, "x"}, {Edit::set, {"b"}, "y"}, {Edit::set, {"a"}, "z"}},
       "a = \"z\"\nb = \"y\"\n"},
      {"a table made, filled and partly emptied in one step",
       "m = 1\n",
       {{Edit::add_header, {"t"}},
        {Edit::set, {"t", "k"}, "v"},
        {Edit::set, {"t", "j"}, "w"},
        {Edit::remove, {"t", "k"}}},
       "m = 1\n\n[t]\nj = \"w\"\n"},
      {"a table removed and made again in one step goes to the end",
       "[t]\nold = 1\n\n[u]\nx = 1\n",
       {{Edit::remove, {"t"}}, {Edit::set, {"t", "k"}, "v"}},
       "[u]\nx = 1\n\n[t]\nk = \"v\"\n"},
      {"a parent that only a removed sub-table made goes with it",
       "a = 1\n\n[p.q]\nk = 1\n",
       {{Edit::remove, {"p", "q"}}, {Edit::set, {"p", "r"}, "v"}},
       "a = 1\n\n[p]\nr = \"v\"\n"},
      {"a dotted table extended twice in one step",
       "[model_providers]\ntessary.name = \"x\"\n",
       {{Edit::set, in_tessary("a"), "1"}, {Edit::set, in_tessary("b"), "2"}},
       "[model_providers]\ntessary.name = \"x\"\ntessary.a = \"1\"\ntessary.b = \"2\"\n"},
      {"several edits at the end of a text without a final line break",
       "a = 1",
       {{Edit::set, {"b"}, "v"},
        {Edit::set, {"c"}, "w"},
        {Edit::set, {"t", "k"}, "x"},
        {Edit::set, {"t", "j"}, "y"},
        {Edit::remove, {"c"}}},
       "a = 1\nb = \"v\"\n\n[t]\nk = \"x\"\nj = \"y\""},
      {"keys added and removed again at the end of a text without a final line break",
       "a = 1\n\n[t]\nk = 1",
       {{Edit::set, {"t", "j"}, "x"}, {Edit::remove, {"t", "k"}}, {Edit::remove, {"t", "j"}}},
       "a = 1\n\n[t]"},
      {"a restore that changes nothing keeps the text",
       "model = \"m\" # mine\nmodel_provider = \"openai\"\n",
       {{Edit::add_header, {}}, {Edit::remove, {"model_auto_compact_token_limit"}}},
       "model = \"m\" # mine\nmodel_provider = \"openai\"\n"},
  };
  return cases;
}

// Each case is checked twice: for its exact text, and for its meaning against toml++'s tree of the
// before text with the same edits made by apply_to_tree.
TEST(TomlEditor, EditTable) {
  for (const auto& c : edit_cases()) {
    SCOPED_TRACE(c.name);
    auto doc = TomlDocument::parse(c.before);
    ASSERT_TRUE(doc.ok()) << doc.error();
    // toml++ parses the before text a second time on its own, and that tree stands for what the
    // edits should mean.
    toml::parse_result tree = toml::parse(std::string_view(c.before));
    ASSERT_TRUE(static_cast<bool>(tree));
    toml::table intended = std::move(tree).table();
    // Each edit goes to the document and to the tree in the case's order, since later edits can
    // depend on earlier ones.
    for (const auto& e : c.edits) {
      auto r = apply(*doc, e);
      ASSERT_TRUE(r.ok()) << r.error();
      apply_to_tree(intended, e);
    }
    // validate() is called once, after all the edits, and that closes them as one step. An edit
    // the check refuses would fail the case here.
    auto valid = doc->validate();
    ASSERT_TRUE(valid.ok()) << valid.error();
    // Exact text is checked before meaning, so a change of placement fails here even when the
    // values still agree.
    EXPECT_EQ(doc->text(), c.after);
    // The result is read again and compared as JSON. Comments and layout drop out, so only values
    // and tables are checked.
    toml::parse_result again = toml::parse(std::string_view(doc->text()));
    ASSERT_TRUE(static_cast<bool>(again)) << doc->text();
    EXPECT_EQ(as_json(again.table()), as_json(intended));
  }
}

// A document read only under the edits' root keys edits as one read whole.
TEST(TomlEditor, EditTableReadUnderTheEditsRoots) {
  for (const auto& c : edit_cases()) {
    SCOPED_TRACE(c.name);
    // roots_of gives the root keys the edits touch. Text outside them is not read at parse time,
    // yet the result must be the same byte for byte.
    auto doc = TomlDocument::parse_roots(c.before, roots_of(c.edits));
    ASSERT_TRUE(doc.ok()) << doc.error();
    for (const auto& e : c.edits) {
      auto r = apply(*doc, e);
      ASSERT_TRUE(r.ok()) << r.error();
    }
    auto valid = doc->validate();
    ASSERT_TRUE(valid.ok()) << valid.error();
    // No tree is built here, since EditTable already checks what these texts mean.
    EXPECT_EQ(doc->text(), c.after);
  }
}

// Read in part, a text is read whole at its first check: one that is no TOML
// outside the part fails there, edited or not, and a part that is no TOML
// fails at once, as the whole text does.
TEST(TomlEditor, ATextReadInPartIsReadWholeAtItsCheck) {
  // Both texts are invalid only outside model and model_providers, because each fault sits under
  // projects.
  const std::vector<std::string> roots = {"model", "model_providers"};
  for (const std::string& text : {std::string("model = \"m\"\n[projects.a]\nk = nope\n"),
                                  std::string("projects.a = 1\n[model_providers.x]\n[projects]\n")}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(toml_text_reads(text));
    for (bool edit : {false, true}) {
      // Reading in part succeeds because the bad section lies outside the roots.
      auto doc = TomlDocument::parse_roots(text, roots);
      ASSERT_TRUE(doc.ok()) << doc.error();
      if (edit) {
        ASSERT_TRUE(doc->set_string({"model"}, "n").ok());
      }
      // The check reads the whole text, with or without an edit, and fails with the same message.
      auto r = doc->validate();
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "the TOML edit would leave an unreadable document");
      // The refused step leaves the text as it was before the edit.
      EXPECT_EQ(doc->text(), text);
      // A failed check is not recorded as passed, so checking again fails again.
      EXPECT_FALSE(doc->validate().ok());
    }
  }
  // Here the fault lies inside a root, so reading in part fails at once, with the same message as
  // the whole read.
  for (const std::string& text : {std::string("model = \n[projects.a]\n"), std::string("[model_providers]\nx = \n")}) {
    auto whole = TomlDocument::parse(text);
    auto part = TomlDocument::parse_roots(text, roots);
    ASSERT_FALSE(whole.ok());
    ASSERT_FALSE(part.ok());
    EXPECT_EQ(part.error(), whole.error());
  }
  // The kinds under the roots are those of the whole text.
  const std::string text =
      "model = \"m\"\nmodel_providers.a.b = 1\n[projects.x]\nk = 1\n[model_providers.t]\n[[model_providers.l]]\n";
  // Dotted keys, headers and arrays of tables under the roots must take the same kinds whether the
  // text was read whole or in part.
  auto whole = TomlDocument::parse(text);
  auto part = TomlDocument::parse_roots(text, roots);
  ASSERT_TRUE(whole.ok() && part.ok());
  for (const TomlPath& path : std::vector<TomlPath>{{"model"},
                                                    {"model_providers"},
                                                    {"model_providers", "a"},
                                                    {"model_providers", "a", "b"},
                                                    {"model_providers", "t"},
                                                    {"model_providers", "l"}})
    EXPECT_EQ(part->kind(path), whole->kind(path)) << toml_path_text(path);
  EXPECT_EQ(part->string_at({"model"}), "m");
  ASSERT_TRUE(part->validate().ok());
  // After a passing check the text has been read whole, so a table outside the roots has its kind
  // too.
  EXPECT_EQ(part->kind({"projects", "x"}), TomlKind::header_table);
}

// An integer put back keeps the key's place and its comment.
TEST(TomlEditor, SetsIntegers) {
  auto doc = TomlDocument::parse("limit = \"x\" # mine\n[t]\n");
  ASSERT_TRUE(doc.ok()) << doc.error();
  // The int64 minimum is spelled -9223372036854775807 - 1 because the literal 9223372036854775808
  // does not fit in a signed 64-bit integer. It replaces the string value in place and keeps the
  // comment.
  ASSERT_TRUE(doc->set_integer({"limit"}, -9223372036854775807 - 1).ok());
  // n is new to [t], so it goes after that header's lines.
  ASSERT_TRUE(doc->set_integer({"t", "n"}, 5000).ok());
  ASSERT_TRUE(doc->validate().ok());
  EXPECT_EQ(doc->text(), "limit = -9223372036854775808 # mine\n[t]\nn = 5000\n");
  EXPECT_EQ(doc->integer_at({"t", "n"}), 5000);
}

TEST(TomlEditor, TellsTableKindsApart) {
  auto doc = TomlDocument::parse(
      "s = \"text\"\nn = 1\narr = [1]\nd.e.f = 1\ninl = { x = { y = 1 }, z = \"q\" }\n"
      "[h]\nk = 1\n[i.j]\n[[aot]]\nk = 1\n[[aot]]\n");
  ASSERT_TRUE(doc.ok()) << doc.error();
  // The root counts as a header table, and a number or an array is other_value. d and d.e exist
  // only through the dotted key d.e.f, and i only through [i.j]. Paths into an array of tables or
  // through a string come back absent.
  const std::pair<TomlPath, TomlKind> cases[] = {
      {{}, TomlKind::header_table},
      {{"s"}, TomlKind::string},
      {{"n"}, TomlKind::other_value},
      {{"arr"}, TomlKind::other_value},
      {{"d"}, TomlKind::dotted_table},
      {{"d", "e"}, TomlKind::dotted_table},
      {{"d", "e", "f"}, TomlKind::other_value},
      {{"inl"}, TomlKind::inline_table},
      {{"inl", "x"}, TomlKind::inline_table},
      {{"inl", "z"}, TomlKind::string},
      {{"h"}, TomlKind::header_table},
      {{"i"}, TomlKind::implicit_table},
      {{"i", "j"}, TomlKind::header_table},
      {{"aot"}, TomlKind::array_of_tables},
      {{"aot", "k"}, TomlKind::absent},
      {{"s", "x"}, TomlKind::absent},
      {{"missing"}, TomlKind::absent},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(doc->kind(path), kind) << toml_path_text(path);
  for (auto k : {TomlKind::header_table, TomlKind::dotted_table, TomlKind::implicit_table})
    EXPECT_TRUE(is_standard_table(k));
  for (auto k : {TomlKind::inline_table, TomlKind::array_of_tables, TomlKind::string, TomlKind::absent})
    EXPECT_FALSE(is_standard_table(k));
  // Strings are found inside inline tables too.
  EXPECT_EQ(doc->string_at({"s"}), "text");
  EXPECT_EQ(doc->string_at({"inl", "z"}), "q");
  // string_at and integer_at return nullopt for any other kind, so an integer is never read as a
  // string or the reverse.
  EXPECT_EQ(doc->string_at({"n"}), std::nullopt);
  EXPECT_EQ(doc->integer_at({"n"}), 1);
  EXPECT_EQ(doc->integer_at({"s"}), std::nullopt);
  EXPECT_EQ(doc->integer_at({"arr"}), std::nullopt);

  // An implicit table adds no text, yet kind() reports it until it is removed, and then reports
  // nothing.
  ASSERT_TRUE(doc->add_table({"p"}, TomlTableStyle::implicit).ok());
  EXPECT_EQ(doc->kind({"p"}), TomlKind::implicit_table);
  ASSERT_TRUE(doc->remove({"p"}).ok());
  EXPECT_EQ(doc->kind({"p"}), TomlKind::absent);
}

TEST(TomlEditor, RefusesEditsThroughWhatIsNotATable) {
  // model_providers is an array of tables, mcp.servers an inline table and v.k an integer, so each
  // path below runs into something that is not a standard table.
  const std::string text =
      "[[model_providers]]\nname = \"a\"\n[mcp]\nservers = { tessary = { url = \"u\" } }\n[v]\nk = 1\n";
  struct Refusal {
    Edit edit;
    const char* error;
  };
  const Refusal cases[] = {
      {{Edit::set, {"model_providers", "tessary", "name"}, "x"}, "model_providers is not a table"},
      {{Edit::add_header, {"model_providers", "tessary"}}, "model_providers is not a table"},
      {{Edit::add_header, {"model_providers"}}, "model_providers is not a table"},
      {{Edit::set, {"mcp", "servers", "tessary", "url"}, "x"}, "mcp.servers is an inline table"},
      {{Edit::remove, {"mcp", "servers", "tessary"}}, "mcp.servers is an inline table"},
      {{Edit::set, {"v", "k", "deeper"}, "x"}, "v.k is not a table"},
      {{Edit::add_header, {"v", "k"}}, "v.k is not a table"},
      {{Edit::set, {}, "x"}, "an empty key path"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh document, and a refused edit must leave its text untouched.
    auto doc = TomlDocument::parse(text);
    ASSERT_TRUE(doc.ok());
    auto r = apply(*doc, c.edit);
    ASSERT_FALSE(r.ok()) << toml_path_text(c.edit.path);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(doc->text(), text);
  }
  // A key holding an inline table can itself be replaced or removed.
  auto doc = TomlDocument::parse(text);
  // The refusal applies to editing through an inline table. The key that holds it is an ordinary
  // value and can be removed.
  ASSERT_TRUE(doc->remove({"mcp", "servers"}).ok());
  EXPECT_EQ(doc->kind({"mcp", "servers"}), TomlKind::absent);
}

TEST(TomlEditor, AStepThatWouldNotReadIsRefusedWhole) {
  // A key part that is not UTF-8 is written as U+FFFD: here the step would
  // give that key twice.
  const std::string text = "\"\\uFFFD\" = 1\n";
  auto doc = TomlDocument::parse(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  // An implicit table changes no text: the step still takes it back.
  ASSERT_TRUE(doc->add_table({"p"}, TomlTableStyle::implicit).ok());
  ASSERT_TRUE(doc->set_string({"model"}, "m").ok());
  // The key is accepted when set; the clash shows only when the step is checked.
  ASSERT_TRUE(doc->set_string({"\xFF"}, "v").ok());
  // Until the check, reads see the step's edits.
  EXPECT_EQ(doc->string_at({"model"}), "m");
  auto r = doc->validate();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the TOML edit would leave an unreadable document");
  // The whole step is taken back: the text, the model key and the implicit table p.
  EXPECT_EQ(doc->text(), text);
  EXPECT_EQ(doc->kind({"model"}), TomlKind::absent);
  EXPECT_EQ(doc->kind({"p"}), TomlKind::absent);
  // The next step starts from there.
  ASSERT_TRUE(doc->set_string({"model"}, "n").ok());
  ASSERT_TRUE(doc->validate().ok());
  // The new key lands after the existing one, just as a fresh step on the original text would
  // place it.
  EXPECT_EQ(doc->text(), "\"\\uFFFD\" = 1\nmodel = \"n\"\n");
  EXPECT_EQ(doc->string_at({"model"}), "n");
}

TEST(TomlEditor, ParseErrorsGivePositionOnly) {
  auto doc = TomlDocument::parse("a = 1\nexperimental_bearer_token = \"sk-secret\n");
  ASSERT_FALSE(doc.ok());
  // The unterminated value must not appear in the message; only a position is given.
  EXPECT_EQ(doc.error().find("sk-secret"), std::string::npos);
  // rfind at position 0 tests that the message starts with this prefix, and the column is left
  // open.
  EXPECT_EQ(doc.error().rfind("invalid TOML at line 2 column ", 0), 0u) << doc.error();
  // A key given twice, or a table header given twice, is refused at parse time.
  EXPECT_FALSE(TomlDocument::parse("a = 1\na = 2\n").ok());
  EXPECT_FALSE(TomlDocument::parse("[model]\n[model]\n").ok());
  // A leading byte order mark is accepted here, unlike the JSON reader with default options.
  EXPECT_TRUE(TomlDocument::parse("\xEF\xBB\xBF"
                                  "a = 1\n")
                  .ok());
  // Invalid UTF-8 inside a string value fails the parse too.
  EXPECT_FALSE(TomlDocument::parse("a = \"\xFF\"\n").ok());
}

TEST(TomlEditor, RefusesValuesThatAreNotUtf8) {
  auto doc = TomlDocument::parse("a = 1\n");
  // "\xC3" is a UTF-8 lead byte with nothing after it. A value that is not UTF-8 is refused at
  // once, unlike a key that is not UTF-8.
  auto r = doc->set_string({"b"}, "\xC3");
  ASSERT_FALSE(r.ok());
  // The refused set leaves the text unchanged.
  EXPECT_EQ(doc->text(), "a = 1\n");
}

}  // namespace
}  // namespace tessary
