// Each capability key of a listing entry with its aliases and value forms,
// and the keys of the Codex catalog entry that the record gives: read by the
// gateway's tests (the text reads as its tree) and by the catalog's (the
// record in the catalog's names).
#pragma once

namespace tessary::testing {

struct FieldsCase {
  const char* source;  // the entry's keys besides model_name and mode
  const char* fields;  // the catalog keys of the record
};

inline const FieldsCase kFieldsCases[] = {
    {R"("display_name":" GPT A ","description":"d")", R"({"display_name":" GPT A ","description":"d"})"},
    {R"("display_name":"  ","description":5)", "{}"},
    {R"("context_window":128000)", R"({"context_window":128000,"max_context_window":128000})"},
    {R"("context_window":0,"context_length":128000)", R"({"context_window":128000,"max_context_window":128000})"},
    {R"("context_window":"128000","max_input_tokens":64000)", R"({"context_window":64000,"max_context_window":64000})"},
    // Whole numbers written as floats count (LiteLLM sends 2000000.0), and
    // are kept as integers; fractions, zero and strings do not.
    {R"("context_window":128000.0)", R"({"context_window":128000,"max_context_window":128000})"},
    {R"("context_window":1.28e5)", R"({"context_window":128000,"max_context_window":128000})"},
    {R"("context_window":128000.5,"max_input_tokens":2e6)",
     R"({"context_window":2000000,"max_context_window":2000000})"},
    {R"("context_window":0.0,"context_length":-1.0,"max_input_tokens":0.5)", "{}"},
    {R"("context_window":1.8446744073709550e19)",
     R"({"context_window":18446744073709549568,"max_context_window":18446744073709549568})"},
    {R"("context_window":1.8446744073709552e19)", "{}"},
    {R"("context_window":-1)", "{}"},
    {R"("context_window":18446744073709551615)",
     R"({"context_window":18446744073709551615,"max_context_window":18446744073709551615})"},
    {R"("context_window":18446744073709551616)", "{}"},
    {R"("context_window":1000,"max_context_window":500)", R"({"context_window":1000,"max_context_window":1000})"},
    {R"("context_window":1000,"max_context_window":4000)", R"({"context_window":1000,"max_context_window":4000})"},
    {R"("context_window":1000,"max_context_window":4000.0)", R"({"context_window":1000,"max_context_window":4000})"},
    {R"("max_context_window":4000)", "{}"},
    {R"("supports_parallel_function_calling":true)", R"({"supports_parallel_tool_calls":true})"},
    {R"("supports_parallel_tool_calls":"yes","supports_parallel_function_calling":false)",
     R"({"supports_parallel_tool_calls":false})"},
    {R"("supports_parallel_tool_calls":true,"supports_parallel_function_calling":false)",
     R"({"supports_parallel_tool_calls":true})"},
    {R"("supports_reasoning_summaries":false)",
     R"({"supports_reasoning_summaries":false,"default_reasoning_summary":"none"})"},
    {R"("supports_reasoning_summaries":true)", R"({"supports_reasoning_summaries":true})"},
    {R"("supports_verbosity":true,"default_verbosity":"medium")",
     R"({"support_verbosity":true,"default_verbosity":"medium"})"},
    {R"("support_verbosity":false,"default_verbosity":"medium")",
     R"({"support_verbosity":false,"default_verbosity":null})"},
    {R"("default_verbosity":"Medium")", "{}"},
    {R"("default_verbosity":"high")", R"({"default_verbosity":"high"})"},
    {R"("supports_vision":true)", R"({"input_modalities":["text","image"]})"},
    {R"("supports_vision":false)", R"({"input_modalities":["text"]})"},
    {R"("supports_vision":"true")", "{}"},
    {R"("default_reasoning_level":"whatever")", R"({"default_reasoning_level":"whatever"})"},
    {R"("default_reasoning_effort":"high")", R"({"default_reasoning_level":"high"})"},
    {R"("default_reasoning_level":5,"default_reasoning_effort":"high")", "{}"},
    // Level lists: presets, the first occurrence wins, strings and objects.
    {R"("supported_reasoning_levels":["high","high","extreme",{"effort":"low","description":"Fast"},3,null])",
     R"({"supported_reasoning_levels":[{"description":"high","effort":"high"},)"
     R"({"description":"Fast","effort":"low"}]})"},
    {R"("supported_reasoning_levels":[])", R"({"supported_reasoning_levels":[]})"},
    {R"("supported_reasoning_levels":["High"," low","extreme"])", "{}"},
    {R"("supported_reasoning_levels":"high","reasoning_effort_levels":["low"])", "{}"},
    {R"("reasoning_effort_levels":["low"])",
     R"({"supported_reasoning_levels":[{"description":"low","effort":"low"}]})"},
};

}  // namespace tessary::testing
