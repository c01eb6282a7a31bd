// The kinds of model a LiteLLM gateway serves the tools, each as a proxy
// lists its deployment: output limits of 4,096, 8,192 and 16,384 tokens and
// others, models that reason and that do not, a model built for the
// Responses API, names with "/" and ":", a self-hosted model and an admin's
// `model_info` over LiteLLM's data. The real-CLI tests apply each one and
// hold the tool's turns against it (model_gateway.hpp).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/invoke.hpp"
#include "support/litellm.hpp"
#include "support/model_gateway.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"

namespace tessary::testing {

struct ModelKind {
  const char* name;  // as the gateway lists it
  const char* kind;  // what it stands for, for the failure messages and the tables
  nlohmann::json deployment;
};

inline std::vector<ModelKind> model_kinds() {
  using nlohmann::json;
  return {
      {"gpt-3.5-turbo", "4,096 out, 16k window, no reasoning",
       litellm_deployment("gpt-3.5-turbo", "openai/gpt-3.5-turbo")},
      {"claude-3-haiku-20240307", "4,096 out, a Claude model's name",
       litellm_deployment("claude-3-haiku-20240307", "anthropic/claude-3-haiku-20240307")},
      {"team-gpt-4o", "an admin's 6,000 out over LiteLLM's 16,384",
       litellm_deployment("team-gpt-4o", "openai/gpt-4o", {{"max_output_tokens", 6000}, {"max_tokens", 6000}})},
      {"codestral", "8,191 out, 32k window", litellm_deployment("codestral", "mistral/codestral-latest")},
      {"deepseek/deepseek-chat", "8,192 out, a name with /",
       litellm_deployment("deepseek/deepseek-chat", "deepseek/deepseek-chat")},
      {"deepseek-r1", "8,192 out, reasons", litellm_deployment("deepseek-r1", "azure_ai/deepseek-r1")},
      {"qwen3-coder:30b", "self-hosted, 8,192 out, 64k window, reasons, a name with :",
       litellm_deployment(
           "qwen3-coder:30b", "hosted_vllm/Qwen/Qwen3-Coder-30B-A3B-Instruct",
           {{"mode", "chat"}, {"max_input_tokens", 65536}, {"max_output_tokens", 8192}, {"supports_reasoning", true}})},
      {"gpt-4o", "16,384 out, no reasoning", litellm_deployment("gpt-4o", "openai/gpt-4o")},
      {"gpt-5.1-chat-latest", "16,384 out, reasons, no xhigh",
       litellm_deployment("gpt-5.1-chat-latest", "openai/gpt-5.1-chat-latest")},
      {"claude-opus-4-1", "32,000 out, reasons, an older Opus name",
       litellm_deployment("claude-opus-4-1", "anthropic/claude-opus-4-1")},
      {"o3", "100,000 out, reasons", litellm_deployment("o3", "openai/o3")},
      {"gpt-5-codex", "Responses only, 128,000 out, reasons", litellm_deployment("gpt-5-codex", "openai/gpt-5-codex")},
  };
}

inline std::vector<nlohmann::json> model_kind_deployments() {
  std::vector<nlohmann::json> out;
  for (const auto& k : model_kinds()) out.push_back(k.deployment);
  return out;
}

// apply_setup through build/tessary-invoke, as the page sends it; `env`
// replaces variables of the test's own (HOME, say).
inline InvokeResult invoke_apply(const std::string& tool, const std::string& endpoint, const std::string& key,
                                 const std::string& model, const std::map<std::string, std::string>& env = {}) {
  nlohmann::json args{
      {"input",
       {{"tool", tool}, {"endpoint", endpoint}, {"apiKey", key}, {"model", model}, {"requiresOpenaiAuth", false}}},
      {"locale", "en"}};
  return run_invoke({"apply_setup", args.dump()}, env);
}

inline InvokeResult invoke_restore(const std::string& tool, const std::map<std::string, std::string>& env = {}) {
  return run_invoke({"restore_setup", nlohmann::json{{"tool", tool}, {"locale", "en"}}.dump()}, env);
}

// A user of one kind of model: a home of their own (their settings folder in
// it) and a gateway of their own that serves every kind.
struct KindUser {
  explicit KindUser(const ModelKind& kind) : kind(kind) {}
  const ModelKind& kind;
  TempDir home;
  ModelGateway gateway{model_kind_deployments(), "sk-kinds"};

  std::map<std::string, std::string> env() const {
    return {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}};
  }
  // "HOME='…' XDG_CONFIG_HOME='…'" for a command line.
  std::string vars() const {
    std::string out;
    for (const auto& [k, v] : env()) out += k + "='" + v + "' ";
    return out;
  }
};

// Runs `check` for every kind, a few users at a time (the CLIs take seconds
// per turn); each check's failures carry its kind.
template <class Check>
void for_each_model_kind(Check check, unsigned at_once = 4) {
  auto kinds = model_kinds();
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < at_once; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < kinds.size();) {
        SCOPED_TRACE(std::string(kinds[i].name) + ": " + kinds[i].kind);
        KindUser user(kinds[i]);
        check(user);
      }
    });
  for (auto& w : workers) w.join();
}

// The user's own keys, in the shell the CLIs run from: no turn may carry them.
inline constexpr const char* kUsersOwnKeys = "OPENAI_API_KEY=sk-openai-users-own ANTHROPIC_API_KEY=sk-ant-users-own ";

// For each kind: apply it for `tool`, run `command` (the CLI's first turn,
// after `vars`) in a project folder as its user, with the user's own keys
// in the shell, and hold every turn against what the gateway said; `more`
// checks the run's standard error too. Then restore: a run reaches the
// gateway no more (it waits only a little: the CLI tries the user's own
// provider a long while).
inline void expect_every_kind_accepted(const std::string& tool, const std::string& command,
                                       const std::string& vars = "",
                                       const std::function<void(const std::string& err)>& more = {}) {
  for_each_model_kind([&](KindUser& user) {
    TempDir project;
    auto turns_of = [&](int seconds) {
      size_t before = user.gateway.turn_count();
      auto run = run_cli(project.path(),
                         user.vars() + kUsersOwnKeys + vars + " timeout " + std::to_string(seconds) + " " + command);
      return std::pair{turns_since(user.gateway, before), run.err};
    };
    auto applied = invoke_apply(tool, user.gateway.origin(), "sk-kinds", user.kind.name, user.env());
    ASSERT_EQ(applied.exit_code, 0) << applied.out;
    auto [turns, err] = turns_of(120);
    expect_turns_accepted(turns, user.kind.name, tool.c_str(), err);
    if (more) more(err);
    ASSERT_EQ(invoke_restore(tool, user.env()).exit_code, 0);
    EXPECT_TRUE(turns_of(10).first.empty());
  });
}

}  // namespace tessary::testing
