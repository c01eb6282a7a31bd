// Codex's built-in model listing run against fake `codex` programs: every
// failure only means that the catalog is built without it. The apply edits
// config.toml while the listing runs, so what happens to the config meanwhile
// is tested here too.
#include <gtest/gtest.h>

#include <chrono>

#include "codex_test_support.hpp"
#include "formats/json_reader.hpp"
#include "setup/codex/codex_config.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::file_content;
using testing::tree;
using testing::write_file;
using testing::write_script;
using Clock = std::chrono::steady_clock;

class BuiltinListing : public testing::CodexHome {};

// A JSON object of exactly `size` bytes whose "models" is an empty array.
std::string padded_listing(size_t size) {
  const std::string head = "{\"models\":[],\"p\":\"", tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

TEST_F(BuiltinListing, OnlyAFinishedRunPrintingAModelListCounts) {
  const std::string listing = R"({"models":[{"slug":"m1","display_name":"Built in"}],"extra":1})";
  write_file(home_.path() / "exact.json", padded_listing(kCodexListingMaxBytes));
  write_file(home_.path() / "over.json", padded_listing(kCodexListingMaxBytes + 1));
  const struct {
    const char* name;
    std::string body;
    bool listed;
  } cases[] = {
      {"a model list", "[ \"$*\" = 'debug models --bundled' ] || exit 3; printf '%s' '" + listing + "'", true},
      {"noise on stderr too", "echo warning >&2; printf '%s' '" + listing + "'", true},
      {"non-zero exit", "printf '%s' '" + listing + "'; exit 1", false},
      {"not JSON", "echo 'codex: unknown command'", false},
      {"nothing printed", "true", false},
      {"models not an array", "echo '{\"models\":{}}'", false},
      {"an array", "echo '[{\"models\":[]}]'", false},
      {"trailing garbage", "printf '%s' '" + listing + "x'", false},
      {"exactly the limit", "cat " + (home_.path() / "exact.json").string(), true},
      {"one byte over the limit", "cat " + (home_.path() / "over.json").string(), false},
      {"killed by a signal", "kill -9 $$", false},
  };
  for (const auto& c : cases) {
    fs::path cli = bin() / "codex";
    write_script(cli, "PATH=/usr/bin:/bin\n" + c.body);
    auto value = list_codex_builtin_models(cli.string());
    EXPECT_EQ(value.has_value(), c.listed) << c.name;
    if (value && std::string(c.name) == "a model list") {
      EXPECT_EQ(*value, json::parse(listing));
    }
  }
}

TEST_F(BuiltinListing, MissingOrUnstartableProgram) {
  EXPECT_FALSE(list_codex_builtin_models((bin() / "absent").string()));
  write_file(bin() / "plain", "not executable");
  EXPECT_FALSE(list_codex_builtin_models((bin() / "plain").string()));
  EXPECT_FALSE(list_codex_builtin_models());  // nothing named codex on PATH or in the profile
}

// The runner's own tests show that the child's whole group is ended.
TEST_F(BuiltinListing, ASlowListingIsGivenFiveSeconds) {
  write_script(bin() / "codex", "PATH=/usr/bin:/bin\nsleep 300");
  auto start = Clock::now();
  EXPECT_FALSE(list_codex_builtin_models());
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST_F(BuiltinListing, ApplyCarriesBuiltInEntriesIntoTheCatalog) {
  write_script(bin() / "codex",
               "printf '%s' '{\"models\":[{\"slug\":\"m1\",\"display_name\":\"Built in\",\"context_window\":272000,"
               "\"shell_type\":\"local\"}]}'");
  auto r = write_codex_config("http://127.0.0.1:9/v1", "sk-test", "m1", true, {"m1", "m2"}, {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->catalog.default_context_count, 1u);
  auto written = read_json(file_content(catalog()).value_or(""));
  ASSERT_TRUE(written.ok()) << written.error();
  const json& m1 = written->at("models").at(0);
  EXPECT_EQ(m1["display_name"], "Built in");
  EXPECT_EQ(m1["shell_type"], "local");
  EXPECT_EQ(m1["context_window"], 272000);
  EXPECT_EQ(m1["max_context_window"], 272000);
  EXPECT_EQ(written->at("models").at(1)["display_name"], "m2");
}

TEST_F(BuiltinListing, ApplySucceedsWhateverTheListingDoes) {
  for (const char* body : {"exit 1", "echo nonsense", ""}) {
    if (*body)
      write_script(bin() / "codex", body);
    else
      fs::remove(bin() / "codex");
    auto r = write_codex_config("http://127.0.0.1:9/v1", "sk-test", "m1", false, {}, {});
    ASSERT_TRUE(r.ok()) << body << ": " << r.error();
    EXPECT_EQ(r->catalog.model_count, 1u) << body;
    EXPECT_EQ(r->catalog.default_context_count, 1u) << body;
  }
}

// A program that changes config.toml while Codex lists its models (the user's
// editor, a running Codex) keeps its change: the apply edits the config as it
// is when the listing ends, not as it was read before.
TEST_F(BuiltinListing, AChangeMadeWhileCodexListsIsKept) {
  write_file(config(), "model = \"old\"\n");
  write_script(bin() / "codex", "PATH=/usr/bin:/bin\nsleep 0.5\nprintf 'approval_policy = \"never\"\\n' >> '" +
                                    config().string() + "'\nprintf '%s' '{\"models\":[]}'");
  auto r = write_codex_config("http://127.0.0.1:9/v1", "sk-test", "m1", false, {}, {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(config_text(),
            "model = \"m1\"\n"
            "approval_policy = \"never\"\n"
            "model_provider = \"tessary\"\n"
            "model_catalog_json = \"" +
                catalog().string() +
                "\"\n"
                "\n[model_providers.tessary]\n"
                "name = \"Tessary\"\n"
                "base_url = \"http://127.0.0.1:9/v1\"\n"
                "wire_api = \"responses\"\n"
                "experimental_bearer_token = \"sk-test\"\n");
  EXPECT_EQ(file_content(config().string() + ".tessary.bak"), "model = \"old\"\napproval_policy = \"never\"\n");
}

// Refusals while a listing runs write nothing, and a catalog that cannot be
// built is reported before a config that cannot be edited.
TEST_F(BuiltinListing, RefusalsWhileCodexListsWriteNothing) {
  const struct {
    const char* name;
    const char* before;     // config.toml when the apply starts
    const char* meanwhile;  // what the fake codex writes over it while it lists; nothing: leaves it
    const char* model;
    const char* error;
  } cases[] = {
      {"an invalid config", "model = \n", nullptr, "m1",
       "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요."},
      {"a config made invalid meanwhile", "model = \"old\"\n", "model = \n", "m1",
       "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요."},
      {"a blank model and an invalid config", "model = \n", nullptr, " ", "Codex catalog requires a model"},
  };
  for (const auto& c : cases) {
    write_file(config(), c.before);
    std::string script = "PATH=/usr/bin:/bin\nsleep 1\n";
    if (c.meanwhile) script += "printf '%s' '" + std::string(c.meanwhile) + "' > '" + config().string() + "'\n";
    write_script(bin() / "codex", script + "printf '%s' '{\"models\":[]}'");
    auto before = tree(home_.path());
    if (c.meanwhile) before[".codex/config.toml"] = c.meanwhile;
    auto r = write_codex_config("http://127.0.0.1:9/v1", "sk-test", c.model, false, {}, {});
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(tree(home_.path()), before) << c.name;
  }
}

}  // namespace
}  // namespace tessary
