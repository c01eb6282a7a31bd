// A LiteLLM proxy on loopback for the real CLIs' turns: it serves the model
// list and the model information of its deployments, answers the three APIs
// the tools speak (Anthropic Messages, Chat Completions, Responses; streamed
// or not), and holds every turn against the model information it served, as
// the provider behind a real proxy would: a turn that carries another key,
// names a model it does not serve, asks for more output tokens than the
// model gives, or for reasoning the model lacks is refused with a 400 and
// kept with its faults. Link OpenSSL::SSL (through test_gateway.hpp).
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/litellm.hpp"
#include "support/test_gateway.hpp"

namespace tessary::testing {

// One turn the gateway was asked for, with what was wrong with it.
struct ModelTurn {
  std::string api;                     // "messages", "chat" or "responses"
  std::string model;                   // as the body names it
  std::optional<uint64_t> max_tokens;  // the output tokens asked for, when the body names them
  bool reasoning = false;              // the body asks for thinking or an effort
  std::string effort;                  // the effort it names, if any
  // Empty means the turn is answered with 200; any entry makes it a 400.
  std::vector<std::string> faults;
  std::string body;  // the start of the body, for failure messages
};

// What a deployment's model information says the model gives.
struct ServedLimits {
  // Stays empty when neither key holds a positive unsigned number, and then no output limit is
  // checked.
  std::optional<uint64_t> max_output;     // max_output_tokens, else max_tokens
  bool reasons = false;                   // supports_reasoning true
  // The word between "supports_" and "_reasoning_effort": supports_high_reasoning_effort false
  // adds "high".
  std::set<std::string> refused_efforts;  // supports_{word}_reasoning_effort false
};

// Holds the limits per model name and the turns behind one mutex, because the TestGateway's
// threads record turns while the test reads them.
class ModelGateway {
 public:
  // `deployments` are /v1/model/info entries (litellm_entry, litellm_deployment);
  // `key` is the only key the turns may carry.
  ModelGateway(std::vector<nlohmann::json> deployments, std::string key)
      : deployments_(std::move(deployments)), key_(std::move(key)) {
    // Each name is listed once, in first-seen order, while every deployment of that name narrows
    // its limits.
    nlohmann::json models = nlohmann::json::array();
    std::set<std::string> listed;
    for (const auto& entry : deployments_) {
      std::string name = entry.at("model_name").get<std::string>();
      // The first deployment of a name merges with nothing; each later one is merged with what
      // came before.
      limits_[name] = merge(limits_.count(name) ? &limits_[name] : nullptr, entry.at("model_info"));
      if (listed.insert(name).second) models.push_back({{"id", name}, {"object", "model"}, {"owned_by", "openai"}});
    }
    gateway_.models.body = nlohmann::json{{"object", "list"}, {"data", models}}.dump();
    gateway_.info.body = nlohmann::json{{"data", deployments_}}.dump();
    // Every request goes through answer, which captures this, so the gateway must stay where it
    // was built.
    gateway_.handler = [this](const RecordedRequest& r) { return answer(r); };
  }

  std::string origin() const { return gateway_.origin(); }
  const TestGateway& recorder() const { return gateway_; }

  // The turns so far, oldest first.
  std::vector<ModelTurn> turns() const {
    // Copies under the lock, since the gateway's threads may append at the same time.
    std::lock_guard lock(mutex_);
    return turns_;
  }
  size_t turn_count() const {
    std::lock_guard lock(mutex_);
    return turns_.size();
  }

 private:
  // For two deployments of one name with 16384 and 8192 output tokens, the name gives 8192. If one
  // of them has no limit, the other's limit holds. It reasons only if both do, and it refuses the
  // union of their refused efforts.
  static ServedLimits merge(const ServedLimits* earlier, const nlohmann::json& info) {
    ServedLimits limits;
    for (const char* key : {"max_output_tokens", "max_tokens"}) {
      auto it = info.find(key);
      // A zero, a negative number, a float or a null falls through to max_tokens.
      if (it != info.end() && it->is_number_unsigned() && it->get<uint64_t>() > 0) {
        limits.max_output = it->get<uint64_t>();
        break;
      }
    }
    limits.reasons = info.value("supports_reasoning", nlohmann::json()) == true;
    for (const auto& [key, value] : info.items())
      if (key.starts_with("supports_") && key.ends_with("_reasoning_effort") && value == false)
        limits.refused_efforts.insert(key.substr(9, key.size() - 9 - 17));
    if (!earlier) return limits;
    // A name of several deployments gives what all of them give.
    if (earlier->max_output && (!limits.max_output || *earlier->max_output < *limits.max_output))
      limits.max_output = earlier->max_output;
    limits.reasons = limits.reasons && earlier->reasons;
    limits.refused_efforts.insert(earlier->refused_efforts.begin(), earlier->refused_efforts.end());
    return limits;
  }

  static std::optional<uint64_t> whole(const nlohmann::json& body, const char* key) {
    auto it = body.find(key);
    // Only JSON integers count, so a float or a numeric string reads as not given.
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<uint64_t>();
  }

  // The effort word a body asks for, or "" for reasoning without one, or
  // nothing when it asks for none.
  static std::optional<std::string> asked_reasoning(const std::string& api, const nlohmann::json& body) {
    // A non-string effort becomes "", which counts as reasoning without a named effort.
    auto text_of = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
    if (api == "messages") {
      // For Messages, output_config.effort takes precedence. Otherwise any thinking object whose
      // type is not "disabled", such as {"type":"enabled"}, counts as reasoning with no effort.
      if (auto config = body.find("output_config"); config != body.end() && config->is_object())
        if (auto effort = config->find("effort"); effort != config->end()) return text_of(*effort);
      if (auto thinking = body.find("thinking");
          thinking != body.end() && thinking->is_object() && thinking->value("type", "") != "disabled")
        return std::string();
      return std::nullopt;
    }
    if (api == "responses") {
      // An empty object asks for nothing (Codex always sends one).
      auto reasoning = body.find("reasoning");
      if (reasoning == body.end() || !reasoning->is_object()) return std::nullopt;
      if (auto effort = reasoning->find("effort"); effort != reasoning->end() && !effort->is_null())
        return text_of(*effort);
      // A summary other than "none" asks for reasoning without an effort; a null or "none" summary
      // with no effort asks for nothing.
      if (auto summary = reasoning->find("summary");
          summary != reasoning->end() && !summary->is_null() && text_of(*summary) != "none")
        return std::string();
      return std::nullopt;
    }
    // Chat Completions accepts either spelling of the effort, with null treated as absent. A
    // non-null reasoning or thinking key then counts as reasoning with no effort.
    for (const char* key : {"reasoning_effort", "reasoningEffort"})
      if (auto effort = body.find(key); effort != body.end() && !effort->is_null()) return text_of(*effort);
    for (const char* key : {"reasoning", "thinking"})
      if (auto on = body.find(key); on != body.end() && !on->is_null()) return std::string();
    return std::nullopt;
  }

  // Each header is checked on its own, so a right bearer with a wrong x-api-key still gives one
  // fault. Only a body with neither header gives "no key".
  std::vector<std::string> auth_faults(const RecordedRequest& r) const {
    std::vector<std::string> faults;
    auto bearer = r.header("authorization");
    auto api_key = r.header("x-api-key");
    if (bearer && *bearer != "Bearer " + key_) faults.push_back("authorization is not our key");
    if (api_key && *api_key != key_) faults.push_back("x-api-key is not our key");
    if (!bearer && !api_key) faults.push_back("no key");
    return faults;
  }

  std::optional<GatewayReply> answer(const RecordedRequest& r) {
    // Only POSTs are handled here; any other method gets nullopt from this handler.
    if (r.method != "POST") return std::nullopt;
    std::string path = r.path();
    // The path is matched on its end, so a prefix before /v1 still reaches the API.
    std::string api = path.ends_with("/v1/messages")           ? "messages"
                      : path.ends_with("/v1/chat/completions") ? "chat"
                      : path.ends_with("/v1/responses")        ? "responses"
                                                               : "";
    // An unknown route is answered with 404 and is not recorded as a turn.
    if (api.empty()) return GatewayReply{404, R"({"error":{"message":"no such route"}})"};
    // Parsing without exceptions turns bad JSON into a non-object, which is recorded as a fault.
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    ModelTurn turn;
    turn.api = api;
    turn.body = r.body.substr(0, 1500);
    turn.faults = auth_faults(r);
    if (!body.is_object()) {
      turn.faults.push_back("the body is no JSON object");
      return keep(std::move(turn), body);
    }
    // A missing model reads as "" and so fails the lookup below.
    turn.model = body.value("model", "");
    auto limits = limits_.find(turn.model);
    if (limits == limits_.end()) {
      turn.faults.push_back("a model the gateway does not serve");
      return keep(std::move(turn), body);
    }
    // The last key present in this order wins: max_tokens 100 with max_output_tokens 200 gives
    // 200.
    for (const char* key : {"max_tokens", "max_completion_tokens", "max_output_tokens"})
      if (auto n = whole(body, key)) turn.max_tokens = n;
    // Checked only when both the ask and the model's limit are known; for example, 32000 against
    // 16384 is refused.
    if (turn.max_tokens && limits->second.max_output && *turn.max_tokens > *limits->second.max_output)
      turn.faults.push_back("asks for " + std::to_string(*turn.max_tokens) + " output tokens of a model that gives " +
                            std::to_string(*limits->second.max_output));
    auto reasoning = asked_reasoning(api, body);
    turn.reasoning = reasoning.has_value();
    turn.effort = reasoning.value_or("");
    if (reasoning && !limits->second.reasons) turn.faults.push_back("asks a model that does not reason to reason");
    if (reasoning && limits->second.refused_efforts.count(*reasoning))
      turn.faults.push_back("asks for the effort " + *reasoning + ", which the model does not take");
    // For any API, a thinking budget equal to max_tokens is a fault: 1024 against 1024 is refused,
    // 1023 is not.
    if (auto thinking = body.find("thinking"); thinking != body.end() && thinking->is_object()) {
      auto budget = whole(*thinking, "budget_tokens");
      if (budget && turn.max_tokens && *budget >= *turn.max_tokens)
        turn.faults.push_back("a thinking budget not below max_tokens");
    }
    return keep(std::move(turn), body);
  }

  // Every turn is recorded, refused or not. api and model are copied first because the turn is
  // moved into the list.
  GatewayReply keep(ModelTurn turn, const nlohmann::json& body) {
    bool refused = !turn.faults.empty();
    std::string api = turn.api, model = turn.model;
    {
      std::lock_guard lock(mutex_);
      turns_.push_back(std::move(turn));
    }
    if (refused)
      return GatewayReply{400, R"({"error":{"message":"refused by the test gateway","type":"invalid_request_error"}})"};
    // A turn is streamed only when the body is an object whose "stream" is true.
    bool stream = body.is_object() && body.value("stream", false);
    return reply(api, model, stream);
  }

  // One server-sent event; a null name leaves out the event line, as Chat Completions chunks are
  // sent.
  static std::string event(const char* name, const nlohmann::json& data) {
    std::string out;
    if (name) out += std::string("event: ") + name + "\n";
    return out + "data: " + data.dump() + "\n\n";
  }

  // Every accepted turn gets the same text and token counts, in the shape of its API.
  static GatewayReply reply(const std::string& api, const std::string& model, bool stream) {
    using nlohmann::json;
    const std::string text = "Hello from the test gateway.";
    GatewayReply::Headers sse{{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    GatewayReply::Headers plain{{"Content-Type", "application/json"}};
    if (api == "messages") {
      json usage{{"input_tokens", 10},
                 {"output_tokens", 7},
                 {"cache_creation_input_tokens", 0},
                 {"cache_read_input_tokens", 0}};
      json message{{"id", "msg_test"},
                   {"type", "message"},
                   {"role", "assistant"},
                   {"model", model},
                   {"content", json::array({{{"type", "text"}, {"text", text}}})},
                   {"stop_reason", "end_turn"},
                   {"stop_sequence", nullptr},
                   {"usage", usage}};
      if (!stream) return {200, message.dump(), plain};
      // The streamed start carries no content and a null stop reason; the text comes in the delta
      // and the stop reason in message_delta.
      json start = message;
      start["content"] = json::array();
      start["stop_reason"] = nullptr;
      std::string out = event("message_start", {{"type", "message_start"}, {"message", start}});
      out += event(
          "content_block_start",
          {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
      out += event(
          "content_block_delta",
          {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
      out += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
      out += event("message_delta", {{"type", "message_delta"},
                                     {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                                     {"usage", {{"output_tokens", 7}}}});
      out += event("message_stop", {{"type", "message_stop"}});
      return {200, out, sse};
    }
    if (api == "chat") {
      json usage{{"prompt_tokens", 10}, {"completion_tokens", 7}, {"total_tokens", 17}};
      if (!stream)
        return {200,
                json{{"id", "chatcmpl-test"},
                     {"object", "chat.completion"},
                     {"created", 1},
                     {"model", model},
                     {"choices", json::array({{{"index", 0},
                                               {"message", {{"role", "assistant"}, {"content", text}}},
                                               {"finish_reason", "stop"}}})},
                     {"usage", usage}}
                    .dump(),
                plain};
      auto chunk = [&](json choices) {
        return json{{"id", "chatcmpl-test"},
                    {"object", "chat.completion.chunk"},
                    {"created", 1},
                    {"model", model},
                    {"choices", std::move(choices)}};
      };
      // The Chat Completions stream sends a text chunk, then a chunk with the finish reason, then
      // a chunk with no choices that carries the usage, then [DONE].
      std::string out = event(
          nullptr,
          chunk(json::array(
              {{{"index", 0}, {"delta", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", nullptr}}})));
      out += event(nullptr, chunk(json::array({{{"index", 0}, {"delta", json::object()}, {"finish_reason", "stop"}}})));
      json last = chunk(json::array());
      last["usage"] = usage;
      out += event(nullptr, last);
      out += "data: [DONE]\n\n";
      return {200, out, sse};
    }
    // Reached only for "responses", the one API left.
    json item{{"id", "msg_test"},
              {"type", "message"},
              {"status", "completed"},
              {"role", "assistant"},
              {"content", json::array({{{"type", "output_text"}, {"text", text}, {"annotations", json::array()}}})}};
    json usage{{"input_tokens", 10},
               {"input_tokens_details", {{"cached_tokens", 0}}},
               {"output_tokens", 7},
               {"output_tokens_details", {{"reasoning_tokens", 0}}},
               {"total_tokens", 17}};
    json response{{"id", "resp_test"}, {"object", "response"},          {"created_at", 1}, {"status", "completed"},
                  {"model", model},    {"output", json::array({item})}, {"usage", usage}};
    if (!stream) return {200, response.dump(), plain};
    // The created event and the added item are marked in progress and empty, while the done and
    // completed events carry the finished item and response.
    json begun = response;
    begun["status"] = "in_progress";
    begun["output"] = json::array();
    json added = item;
    added["status"] = "in_progress";
    added["content"] = json::array();
    std::string out = event("response.created", {{"type", "response.created"}, {"response", begun}});
    out += event("response.output_item.added",
                 {{"type", "response.output_item.added"}, {"output_index", 0}, {"item", added}});
    out += event("response.output_text.delta", {{"type", "response.output_text.delta"},
                                                {"item_id", "msg_test"},
                                                {"output_index", 0},
                                                {"content_index", 0},
                                                {"delta", text}});
    out += event("response.output_item.done",
                 {{"type", "response.output_item.done"}, {"output_index", 0}, {"item", item}});
    out += event("response.completed", {{"type", "response.completed"}, {"response", response}});
    return {200, out, sse};
  }

  std::vector<nlohmann::json> deployments_;
  std::string key_;
  std::map<std::string, ServedLimits> limits_;
  mutable std::mutex mutex_;
  // Guarded by mutex_.
  std::vector<ModelTurn> turns_;
  TestGateway gateway_;  // last: its threads stop before the rest goes
};

// What a turn asked for, as the closing tables show it.
inline std::string turn_summary(const ModelTurn& t) {
  // For example, "max 4096, effort high", "max -, thinking" or "max -, no reasoning".
  std::string out = "max " + (t.max_tokens ? std::to_string(*t.max_tokens) : std::string("-"));
  if (!t.reasoning) return out + ", no reasoning";
  return out + (t.effort.empty() ? ", thinking" : ", effort " + t.effort);
}

// The turns of one run all name `model` and carry no fault; each is
// printed as "tool | model | what it asked for".
inline void expect_turns_accepted(const std::vector<ModelTurn>& turns, const std::string& model, const char* tool,
                                  const std::string& err = "") {
  // err is shown when there are no turns at all, as context for why none arrived.
  EXPECT_FALSE(turns.empty()) << err;
  for (const auto& t : turns) {
    EXPECT_EQ(t.model, model) << t.body;
    std::string faults;
    for (const auto& f : t.faults) faults += f + "; ";
    EXPECT_TRUE(t.faults.empty()) << faults << t.body;
    std::cout << tool << " | " << model << " | " << t.api << " | " << turn_summary(t) << "\n";
  }
}

// The turns after the first `before` of them.
inline std::vector<ModelTurn> turns_since(const ModelGateway& gateway, size_t before) {
  auto turns = gateway.turns();
  // A before past the count clamps to the end and gives no turns.
  return {turns.begin() + static_cast<std::ptrdiff_t>(std::min(before, turns.size())), turns.end()};
}

}  // namespace tessary::testing
