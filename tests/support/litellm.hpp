// The answers of a real LiteLLM proxy (data/litellm, with its README): its
// /v1/models and /v1/model/info bodies, served by a TestGateway, and entries
// of the same shape for models that listing lacks.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gateway/model_info.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"
#include "support/test_gateway.hpp"

namespace tessary::testing {

inline std::string litellm_file(const std::string& name) {
  auto text = file_content(source_dir() / "tests/support/data/litellm" / name);
  if (!text) throw std::runtime_error("missing LiteLLM test data " + name);
  return *text;
}

// The model list's ids and the model-information listing, as sent.
inline std::vector<std::string> litellm_model_ids() {
  std::vector<std::string> ids;
  auto models = nlohmann::json::parse(litellm_file("models.json"));
  for (const auto& m : models.at("data")) ids.push_back(m.at("id").get<std::string>());
  return ids;
}
inline nlohmann::json litellm_info() { return nlohmann::json::parse(litellm_file("model_info.json")); }

// A deployment as LiteLLM lists it: the listing's entry `like` (its whole key
// set, nulls included) under `name`, with `values` over its model_info.
inline nlohmann::json litellm_entry(const std::string& name, const std::string& like, const nlohmann::json& values) {
  auto info = litellm_info();
  for (const auto& entry : info.at("data")) {
    if (entry.at("model_name") != like) continue;
    nlohmann::json out = entry;
    out["model_name"] = name;
    out["litellm_params"]["model"] = "openai/" + name;
    out["model_info"]["key"] = name;
    out["model_info"]["id"] = std::to_string(std::hash<std::string>{}(name));
    for (const auto& [key, value] : values.items()) out["model_info"][key] = value;
    return out;
  }
  throw std::runtime_error("no LiteLLM entry " + like);
}

// A deployment as a proxy lists it for `name` served by LiteLLM's model
// `model` (an entry of data/litellm/model_prices.json, or none for a model
// LiteLLM does not know): the proxy's whole key set, null where LiteLLM knows
// nothing, filled from LiteLLM's data, then the admin's `model_info`.
inline nlohmann::json litellm_deployment(const std::string& name, const std::string& model,
                                         const nlohmann::json& admin = nlohmann::json::object()) {
  static const nlohmann::json prices = nlohmann::json::parse(litellm_file("model_prices.json"));
  nlohmann::json out = litellm_entry(name, "gpt-4.1-mini", {});
  out["litellm_params"]["model"] = model;
  for (auto& [key, value] : out["model_info"].items())
    if (key != "id" && key != "key" && key != "db_model") value = nullptr;
  std::string bare = model.substr(model.find('/') + 1);
  const nlohmann::json* known = prices.contains(model)  ? &prices[model]
                                : prices.contains(bare) ? &prices[bare]
                                                        : nullptr;
  if (known)
    for (const auto& [key, value] : known->items())
      if (out["model_info"].contains(key)) out["model_info"][key] = value;
  for (const auto& [key, value] : admin.items()) out["model_info"][key] = value;
  return out;
}

// OpenAI's gpt-4o and o3 with their LiteLLM data: gpt-4o does not reason
// and, as for most such models, LiteLLM says so with a null; o3 reasons.
inline std::vector<nlohmann::json> litellm_gpt4o_and_o3() {
  return {
      litellm_entry("gpt-4o", "gpt-4.1-mini",
                    {{"max_input_tokens", 128000}, {"max_output_tokens", 16384}, {"max_tokens", 16384}}),
      litellm_entry("o3", "gpt-4.1-mini",
                    {{"max_input_tokens", 200000},
                     {"max_output_tokens", 100000},
                     {"max_tokens", 100000},
                     {"supports_reasoning", true}}),
  };
}

// The listing with `extra` deployments after the proxy's own.
inline nlohmann::json litellm_info_with(const std::vector<nlohmann::json>& extra) {
  auto info = litellm_info();
  for (const auto& entry : extra) info["data"].push_back(entry);
  return info;
}

// The model information of the proxy's models and gpt-4o and o3, as the
// gateway check reads it: one record per chat model, by id.
inline std::vector<ModelInfo> litellm_model_infos() {
  std::vector<std::string> ids = litellm_model_ids();
  ids.insert(ids.end(), {"gpt-4o", "o3"});
  std::sort(ids.begin(), ids.end());
  return parse_model_info(ids, litellm_info_with(litellm_gpt4o_and_o3())).value();
}

// The gateway answers as the proxy does, with `extra` deployments listed
// after its own (and their names in the model list).
inline void serve_litellm(TestGateway& gateway, const std::vector<nlohmann::json>& extra = {}) {
  if (extra.empty()) {
    gateway.models.body = litellm_file("models.json");
    gateway.info.body = litellm_file("model_info.json");
    return;
  }
  auto models = nlohmann::json::parse(litellm_file("models.json"));
  for (const auto& entry : extra)
    models["data"].push_back({{"id", entry.at("model_name")}, {"object", "model"}, {"owned_by", "openai"}});
  gateway.models.body = models.dump();
  gateway.info.body = litellm_info_with(extra).dump();
}

}  // namespace tessary::testing
