// A loopback gateway for the benchmarks: answers /v1/models and /v1/model/info
// for MODELS models with bodies shaped like a LiteLLM proxy's, made once in
// memory before it listens, so serving them costs next to nothing.
// Usage: gateway MODELS [DUMP_DIR]
// Prints "PORT MODELS_BYTES INFO_BYTES" on one line, then serves until its
// stdin closes. With DUMP_DIR, writes the two bodies there as well.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

void dump(const std::string& dir, const char* name, const std::string& body) {
  std::ofstream(dir + "/" + name, std::ios::binary) << body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gateway MODELS [DUMP_DIR]\n");
    return 2;
  }
  tessary::testing::TestGateway gateway;
  bodies(std::atoi(argv[1]), gateway.models.body, gateway.info.body);
  if (argc > 2) {
    dump(argv[2], "models.json", gateway.models.body);
    dump(argv[2], "info.json", gateway.info.body);
  }
  std::printf("%d %zu %zu\n", gateway.port(), gateway.models.body.size(), gateway.info.body.size());
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
}
