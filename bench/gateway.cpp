// A loopback gateway for the benchmarks: answers /v1/models and /v1/model/info
// with bodies made once in memory before it listens, so serving them costs
// next to nothing.
// Usage: gateway MODELS [DUMP_DIR]
//   MODELS synthetic models, each deployment a short entry of LiteLLM's keys;
// or:    gateway --litellm MODEL_INFO_JSON DEPLOYMENTS [DUMP_DIR]
//   DEPLOYMENTS of a real LiteLLM proxy's shape: the entries of its
//   /v1/model/info answer (tests/support/data/litellm/model_info.json, every
//   model_info with the proxy's whole key set) taken in turn, the first round
//   under their own names, each later round under names of its own; the model
//   list names each once;
// or:    gateway --files MODELS_JSON MODEL_INFO_JSON [DUMP_DIR]
//   the two bodies as those files hold them.
// Prints "PORT MODELS_BYTES INFO_BYTES" on one line, then serves until its
// stdin closes. With DUMP_DIR, writes the two bodies there as well.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_gateway.hpp"

namespace {

struct Provider {
  const char* prefix;
  const char* owner;
  const char* backend;
};

constexpr Provider kProviders[] = {
    {"gpt-4o", "openai", "openai"},
    {"claude-sonnet-4", "anthropic", "anthropic"},
    {"gemini-2.5-pro", "google", "vertex_ai"},
    {"llama-3.1-70b-instruct", "meta", "hosted_vllm"},
    {"qwen3-coder-480b", "alibaba", "openai"},
    {"mistral-large", "mistral", "mistral"},
};

std::string name_of(int i) {
  const Provider& p = kProviders[i % std::size(kProviders)];
  return std::string("team-") + std::to_string(i % 37) + "/" + p.prefix + "-" + std::to_string(i);
}

// One deployment's entry: every tenth model is an embedding model, every
// fifth one reasons, every eighth has a second deployment (see below).
std::string info_entry(int i, int deployment) {
  const Provider& p = kProviders[i % std::size(kProviders)];
  bool embedding = i % 10 == 9;
  bool reasoning = i % 5 == 0;
  std::string name = name_of(i);
  char id[40];
  std::snprintf(id, sizeof id, "%08x%08x%08x%08x", 0x9e3779b9u * (i + 1), 0x85ebca6bu * (deployment + 7),
                0xc2b2ae35u ^ i, 0x27d4eb2fu + i);
  std::string e = R"({"model_name":")" + name + R"(","litellm_params":{"custom_llm_provider":")" + p.backend +
                  R"(","api_base":"https://b)" + std::to_string((i + deployment) % 9) +
                  R"(.example/v1","model":")" + p.backend + "/" + name + R"("},"model_info":{"id":")" + id + R"(",)";
  if (embedding) {
    e += R"("max_tokens":8191,"max_input_tokens":8191,"output_vector_size":3072,"input_cost_per_token":1.3e-07,)"
         R"("output_cost_per_token":0.0,"litellm_provider":")" +
         std::string(p.backend) + R"(","mode":"embedding"}})";
    return e;
  }
  e += R"("max_tokens":16384,"max_input_tokens":)" + std::to_string(reasoning ? 200000 : 128000) +
       R"(,"max_output_tokens":)" + std::to_string(reasoning ? 100000 : 16384) +
       R"(,"input_cost_per_token":2.5e-06,"output_cost_per_token":1e-05,"litellm_provider":")" + p.backend +
       R"(","mode":"chat","supports_function_calling":true,"supports_parallel_function_calling":true,)"
       R"("supports_vision":)" +
       (i % 3 ? "true" : "false") + R"(,"supports_reasoning":)" +
       (reasoning ? "true" : "false") + "}}";
  return e;
}

void bodies(int models, std::string& list, std::string& info) {
  list = R"({"object":"list","data":[)";
  info = R"({"data":[)";
  for (int i = 0; i < models; ++i) {
    if (i) list += ',';
    list += R"({"id":")" + name_of(i) + R"(","object":"model","created":1677610602,"owned_by":")" +
            kProviders[i % std::size(kProviders)].owner + R"("})";
    if (i) info += ',';
    info += info_entry(i, 0);
    if (i % 8 == 3) info += ',' + info_entry(i, 1);
  }
  list += "]}";
  info += "]}";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gateway: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The deployments of a LiteLLM proxy's listing taken in turn: round r > 0
// names its copy of an entry "{name}-r{r}" (two deployments of one name stay
// two of one name) and gives it a deployment id of its own.
void litellm_bodies(const std::string& listing_path, int deployments, std::string& list, std::string& info) {
  nlohmann::json listing = nlohmann::json::parse(file_text(listing_path));
  const nlohmann::json& entries = listing.at("data");
  const int n = static_cast<int>(entries.size());
  nlohmann::json data = nlohmann::json::array(), models = nlohmann::json::array();
  std::set<std::string> listed;
  for (int i = 0; i < deployments; ++i) {
    nlohmann::json e = entries[i % n];
    int round = i / n;
    std::string name = e.at("model_name").get<std::string>();
    if (round > 0) name += "-r" + std::to_string(round);
    e["model_name"] = name;
    nlohmann::json& mi = e["model_info"];
    if (mi.contains("key")) mi["key"] = name;
    char id[24];
    std::snprintf(id, sizeof id, "%08x%08x", 0x9e3779b9u * (i + 1), 0x85ebca6bu ^ i);
    mi["id"] = id;
    if (listed.insert(name).second)
      models.push_back({{"id", name}, {"object", "model"}, {"created", 1677610602}, {"owned_by", "openai"}});
    data.push_back(std::move(e));
  }
  list = nlohmann::json{{"object", "list"}, {"data", models}}.dump();
  info = nlohmann::json{{"data", data}}.dump();
}

void dump(const std::string& dir, const char* name, const std::string& body) {
  std::ofstream(dir + "/" + name, std::ios::binary) << body;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  bool litellm = mode == "--litellm", files = mode == "--files";
  int dump_arg = litellm || files ? 4 : 2;
  if (argc < dump_arg) {
    std::fprintf(stderr,
                 "usage: gateway MODELS [DUMP_DIR]\n       gateway --litellm MODEL_INFO_JSON DEPLOYMENTS [DUMP_DIR]\n"
                 "       gateway --files MODELS_JSON MODEL_INFO_JSON [DUMP_DIR]\n");
    return 2;
  }
  tessary::testing::TestGateway gateway;
  if (litellm) {
    litellm_bodies(argv[2], std::atoi(argv[3]), gateway.models.body, gateway.info.body);
  } else if (files) {
    gateway.models.body = file_text(argv[2]);
    gateway.info.body = file_text(argv[3]);
  } else {
    bodies(std::atoi(argv[1]), gateway.models.body, gateway.info.body);
  }
  if (argc > dump_arg) {
    dump(argv[dump_arg], "models.json", gateway.models.body);
    dump(argv[dump_arg], "info.json", gateway.info.body);
  }
  std::printf("%d %zu %zu\n", gateway.port(), gateway.models.body.size(), gateway.info.body.size());
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
}
