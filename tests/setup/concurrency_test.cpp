// Apply and restore while others change the same files: separate processes
// of ours (a second window, tessary-invoke) and an editor saving the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include "formats/json_reader.hpp"
#include "formats/toml_document.hpp"
#include "gateway/model_info.hpp"
#include "setup/apply.hpp"
#include "setup/step_failure.hpp"
#include "support/apply_env.hpp"
#include "support/invoke.hpp"
#include "support/keyring.hpp"
#include "support/memory_credentials.hpp"
#include "support/memory_environment.hpp"
#include "support/temp_dir.hpp"
#include "support/test_gateway.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ApplyUser;
using testing::file_content;
using testing::GatewayReply;
using testing::TestGateway;
using testing::write_file;

std::optional<json> json_file(const fs::path& p) {
  auto text = file_content(p);
  if (!text) return std::nullopt;
  auto value = read_json(*text, {.syntax = JsonSyntax::json5, .skip_bom = true});
  if (!value) return std::nullopt;
  return std::move(value).value();
}

// The user's own files, before the product touches them.
const char kClaudeOwn[] =
    R"({"env":{"ANTHROPIC_API_KEY":"sk-own","FOO":"bar"},"modelPicker":{"mine":true},"theme":"dark"})";
const char kCodexOwn[] =
    "# my settings\nmodel = \"gpt-own\"\napproval_policy = \"never\"\n\n[profiles.fast]\nmodel = \"o3\"\n";
const char kOpenCodeOwn[] = R"({"model":"mine/m","theme":"tokyo","provider":{"mine":{"name":"Mine"}}})";

struct Tool {
  const char* id;
  fs::path (ApplyUser::*file)() const;
};
const Tool kTools[] = {
    {"claude", &ApplyUser::claude_settings},
    {"codex", &ApplyUser::codex_config},
    {"opencode", &ApplyUser::opencode_file},
};

// What must hold whenever no apply or restore runs: every file reads, and
// each record says what its file holds. Empty when all is well.
std::string inconsistencies(const ApplyUser& user) {
  std::string out;
  auto settings = json_file(user.claude_settings());
  if (!settings || !settings->is_object()) out += "settings.json unreadable; ";
  auto record = json_file(user.claude_settings().parent_path() / "tessary-model-picker-state.json");
  if (fs::exists(user.claude_settings().parent_path() / "tessary-model-picker-state.json") && !record)
    out += "picker record unreadable; ";
  if (settings && record && record->is_object() && record->contains("generated") && !(*record)["generated"].is_null()) {
    if (!settings->contains("modelPicker") || (*settings)["modelPicker"] != (*record)["generated"])
      out += "picker record does not match settings.json; ";
    if (record->value("previous", json()) != json{{"mine", true}}) out += "picker record lost the user's picker; ";
  }
  auto toml = file_content(user.codex_config());
  auto doc = TomlDocument::parse(toml.value_or(""));
  if (!doc) out += "config.toml unreadable; ";
  fs::path catalogs = user.codex_config().parent_path() / "model-catalogs";
  if (doc) {
    auto catalog = doc->string_at({"model_catalog_json"});
    if (catalog && *catalog == (catalogs / "tessary-models.json").native()) {
      auto owned = json_file(catalogs / "tessary-models-state.json");
      if (!owned || (*owned)["managedPath"] != *catalog) out += "catalog record does not match config.toml; ";
      if (!json_file(*catalog)) out += "catalog unreadable; ";
    }
  }
  if (!json_file(user.opencode_file())) out += "opencode.json unreadable; ";
  if (fs::exists(user.settings_file()) && !json_file(user.settings_file())) out += "app settings unreadable; ";
  return out;
}

// After the last restore: the user's own keys are all there and no gateway
// selection is left active.
std::string left_after_restore(const ApplyUser& user) {
  std::string out;
  auto settings = json_file(user.claude_settings()).value_or(json());
  if (settings.value("/env/FOO"_json_pointer, json()) != "bar" || settings.value("theme", json()) != "dark")
    out += "claude: the user's keys lost; ";
  if (settings.value("modelPicker", json()) != json{{"mine", true}}) out += "claude: the user's picker lost; ";
  if (settings.value("/env/ANTHROPIC_API_KEY"_json_pointer, json()) != "sk-own") out += "claude: the user's key lost; ";
  if (settings.contains("env") &&
      (settings["env"].contains("ANTHROPIC_BASE_URL") || settings["env"].contains("ANTHROPIC_AUTH_TOKEN")))
    out += "claude: gateway left; ";
  std::string toml = file_content(user.codex_config()).value_or("");
  if (toml.find("# my settings\nmodel = \"gpt-own\"\napproval_policy = \"never\"\n") == std::string::npos ||
      toml.find("[profiles.fast]\nmodel = \"o3\"\n") == std::string::npos)
    out += "codex: the user's lines lost; ";
  auto doc = TomlDocument::parse(toml);
  if (!doc || doc->string_at({"model_provider"}) || doc->string_at({"model_catalog_json"}))
    out += "codex: gateway left; ";
  auto open = json_file(user.opencode_file()).value_or(json());
  if (open.value("theme", json()) != "tokyo" || !open.contains("provider") || !open["provider"].contains("mine"))
    out += "opencode: the user's keys lost; ";
  if (open.contains("provider") && open["provider"].contains("tessary")) out += "opencode: gateway left; ";
  if (open.value("model", json()) != "mine/m") out += "opencode: the user's model lost; ";
  // The first apply's backup holds the user's files; no write of ours replaced it.
  for (const auto& [file, own] :
       {std::pair{user.claude_settings(), kClaudeOwn}, std::pair{user.codex_config(), kCodexOwn},
        std::pair{user.opencode_file(), kOpenCodeOwn}})
    if (file_content(file.string() + ".tessary.bak") != own)
      out += file.filename().string() + ": backup not the user's; ";
  return out;
}

std::string apply_args(const std::string& tool, const std::string& endpoint, const std::string& model) {
  return R"({"input":{"tool":")" + tool + R"(","endpoint":")" + endpoint + R"(","apiKey":"sk-gw","model":")" + model +
         R"(","requiresOpenaiAuth":false},"locale":"en"})";
}

// Two and eight processes at once, each round on one tool: all of them
// applying (with two models), or half applying and half restoring; then a
// final restore of every tool. Every answer is an ApplyResult.
TEST(ConcurrentSetup, SeparateProcessesNeverLeaveFilesOrRecordsInconsistent) {
  testing::process_keyring();
  ApplyUser user;
  user.fake_claude("2.1.300 (Claude Code)");
  TestGateway gw;
  gw.models = GatewayReply(200, R"({"data":[{"id":"alpha"},{"id":"beta"}]})");
  gw.info = GatewayReply(200, R"({"data":[{"model_name":"alpha","model_info":{"mode":"chat"}},)"
                              R"({"model_name":"beta","model_info":{"mode":"chat"}}]})");
  write_file(user.claude_settings(), kClaudeOwn);
  write_file(user.codex_config(), kCodexOwn);
  write_file(user.opencode_file(), kOpenCodeOwn);

  // Twelve rounds of Claude, whose two files raced most often, six of each
  // other tool; odd rounds mix restores in.
  const std::vector<std::pair<const Tool*, int>> plan = {{&kTools[0], 12}, {&kTools[1], 6}, {&kTools[2], 6}};
  for (int processes : {2, 8}) {
    std::map<std::string, int> faults;
    auto start = std::chrono::steady_clock::now();
    for (const auto& [tool_ptr, rounds] : plan)
      for (int round = 0; round < rounds; ++round) {
        const Tool& tool = *tool_ptr;
        bool all_apply = round % 2 == 0;
        std::vector<std::future<testing::InvokeResult>> runs;
        for (int i = 0; i < processes; ++i) {
          bool apply = all_apply || i % 2 == 0;
          std::string model = i % 2 == 0 ? "alpha" : "beta";
          runs.push_back(std::async(std::launch::async, [&, apply, model] {
            return apply ? testing::run_invoke({"apply_setup", apply_args(tool.id, gw.origin(), model)})
                         : testing::run_invoke(
                               {"restore_setup", std::string(R"({"tool":")") + tool.id + R"(","locale":"en"})"});
          }));
        }
        for (auto& run : runs) {
          auto r = run.get();
          if (r.exit_code != 0) ++faults[r.out];
        }
        std::string broken = inconsistencies(user);
        if (!broken.empty()) ++faults[std::string(tool.id) + " rounds: " + broken];
      }
    for (const Tool& tool : kTools) {
      auto r = testing::run_invoke({"restore_setup", std::string(R"({"tool":")") + tool.id + R"(","locale":"en"})"});
      if (r.exit_code != 0) ++faults["final restore: " + r.out];
    }
    std::string left = left_after_restore(user);
    if (!left.empty()) ++faults["after the final restore: " + left];
    std::cerr << processes << " processes x 24 rounds: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
    for (const auto& [what, n] : faults) ADD_FAILURE() << processes << " processes: " << n << " x " << what;
  }
}

// An MCP registration and an apply started at the same moment in separate
// processes: the app's own settings keep both saves, every round.
TEST(ConcurrentSetup, AnMcpChoiceSavedDuringAnApplyInAnotherProcessIsKept) {
  testing::process_keyring();
  ApplyUser user;
  user.fake_claude("2.1.300 (Claude Code)");  // also answers `claude mcp add` with success
  TestGateway gw;
  gw.models = GatewayReply(200, R"({"data":[{"id":"alpha"}]})");
  gw.info = GatewayReply(200, R"({"data":[{"model_name":"alpha","model_info":{"mode":"chat"}}]})");
  std::map<std::string, int> faults;
  for (int round = 0; round < 12; ++round) {
    std::string url = "https://mcp" + std::to_string(round) + ".example.com/mcp";
    auto apply = std::async(std::launch::async, [&] {
      return testing::run_invoke({"apply_setup", apply_args("opencode", gw.origin(), "alpha")});
    });
    auto connect = std::async(std::launch::async, [&] {
      return testing::run_invoke({"connect_mcp", R"({"input":{"client":"claude","endpoint":")" + url +
                                                     R"(","replaceExisting":true},"locale":"en"})"});
    });
    auto a = apply.get(), c = connect.get();
    if (a.exit_code != 0) ++faults["apply: " + a.out];
    if (c.exit_code != 0 || c.out.find("could not be saved") != std::string::npos) ++faults["connect: " + c.out];
    auto saved = json_file(user.settings_file()).value_or(json());
    if (saved.value("mcpTool", json()) != "claude" || saved.value("mcpEndpoint", json()) != url)
      ++faults["the MCP choice lost"];
    if (saved.value("tool", json()) != "opencode" || saved.value("endpoint", json()) != gw.origin())
      ++faults["the apply's input lost"];
  }
  for (const auto& [what, n] : faults) ADD_FAILURE() << n << " of 12 rounds: " << what;
}

// An editor saving the file again and again while applies run. A save is
// lost when an apply's file holds the product's keys on top of an older
// save than the editor's last one; an apply based on an empty read would
// leave a file without the editor's key.
TEST(ConcurrentSetup, AnEditorsSaveIsNeverWrittenOver) {
  enum class Save { in_place, atomic };
  struct Format {
    const char* tool;
    fs::path (ApplyUser::*file)() const;
    std::string (*text)(int);
    std::optional<int> (*editor)(const std::string&);  // the editor's counter, if the text holds one
    bool (*applied)(const std::string&);               // the product's keys are in it
  };
  const Format formats[] = {
      {"claude", &ApplyUser::claude_settings,
       [](int n) { return R"({"editor":)" + std::to_string(n) + R"(,"env":{"FOO":"bar"}})"; },
       [](const std::string& t) -> std::optional<int> {
         auto v = read_json(t);
         if (!v || !v->is_object() || !v->contains("editor")) return std::nullopt;
         return (*v)["editor"].get<int>();
       },
       [](const std::string& t) { return t.find("ANTHROPIC_BASE_URL") != std::string::npos; }},
      {"codex", &ApplyUser::codex_config, [](int n) { return "editor = " + std::to_string(n) + "\n"; },
       [](const std::string& t) -> std::optional<int> {
         auto at = t.find("editor = ");
         if (at == std::string::npos) return std::nullopt;
         return std::stoi(t.substr(at + 9));
       },
       [](const std::string& t) { return t.find("model_provider = \"tessary\"") != std::string::npos; }},
      {"opencode", &ApplyUser::opencode_file, [](int n) { return R"({"editor":)" + std::to_string(n) + "}"; },
       [](const std::string& t) -> std::optional<int> {
         auto v = read_json(t);
         if (!v || !v->is_object() || !v->contains("editor")) return std::nullopt;
         return (*v)["editor"].get<int>();
       },
       [](const std::string& t) { return t.find("\"tessary\"") != std::string::npos; }},
  };
  const std::string step_message =
      "Could not update the tool settings. Check the existing configuration and try again.";
  for (Save how : {Save::in_place, Save::atomic}) {
    for (const auto& f : formats) {
      std::string name = std::string(f.tool) + (how == Save::in_place ? " saved in place" : " saved atomically");
      ApplyUser user;
      user.fake_claude("2.1.300 (Claude Code)");
      testing::MemoryEnvironment env;
      testing::MemoryCredentials store;
      ModelInfo alpha;
      alpha.id = "alpha";
      fs::path path = (user.*f.file)();
      write_file(path, f.text(0));

      std::atomic<bool> stop{false}, paused{false}, idle{false};
      std::atomic<int> saved{0};
      std::thread editor([&] {
        for (int n = 1; !stop; ++n) {
          if (paused) {
            idle = true;
            while (paused && !stop) std::this_thread::sleep_for(std::chrono::microseconds(200));
            idle = false;
          }
          std::string text = f.text(n);
          // The editor takes the file's lock while it saves, as the writer
          // does over its last check and rename: without it, a save in
          // that instant (a few system calls) is written over.
          int fd = -1;
          for (;;) {  // the lock of the file that is there once it is held
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ::flock(fd, LOCK_EX);
            struct stat held, named;
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino) break;
            ::close(fd);
          }
          if (how == Save::in_place) {
            (void)!::ftruncate(fd, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(100));  // the instant the file is empty
            (void)!::pwrite(fd, text.data(), text.size(), 0);
          } else {
            fs::path temp = path.string() + ".editor~";
            write_file(temp, text);
            fs::rename(temp, path);
          }
          ::close(fd);
          saved = n;
          // A few saves within one apply (its reads and flushes take some
          // milliseconds), as fast as an editor's auto-save could go.
          std::this_thread::sleep_for(std::chrono::milliseconds(1 + n % 5));
        }
      });
      int succeeded = 0, refused = 0;
      for (int round = 0; round < 8; ++round) {
        SetupInput input{f.tool, "http://127.0.0.1:9", "sk-gw", "alpha", {{"requiresOpenaiAuth", false}}, {"alpha"}};
        auto result = apply_verified_setup(input, "en", {alpha}, env, store);
        paused = true;
        while (!idle) std::this_thread::sleep_for(std::chrono::microseconds(100));  // a save under way ends
        std::string text = file_content(path).value_or("");
        if (result) {
          ++succeeded;
        } else {
          ++refused;
          EXPECT_EQ(result.error(), step_message) << name;
        }
        auto base = f.editor(text);
        EXPECT_TRUE(base.has_value()) << name << ": a file without the editor's key: " << text;
        if (f.applied(text)) {
          EXPECT_EQ(base, saved.load()) << name << ": a later save was written over";
        }
        if (auto backup = file_content(path.string() + ".tessary.bak")) {
          EXPECT_TRUE(f.editor(*backup).has_value()) << name << ": an empty-based backup: " << *backup;
        }
        paused = false;
      }
      stop = true;
      editor.join();
      std::cerr << name << ": " << succeeded << " applied, " << refused << " refused\n";
    }
  }
}

}  // namespace
}  // namespace tessary
