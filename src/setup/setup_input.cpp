/*
 * Decodes the page's apply arguments into a SetupInput through the generic record decoder. Each
 * registered tool option becomes one boolean field, stored in the options map under its name. The
 * field list is built on the first decode and reused after that.
 */
#include "setup/setup_input.hpp"

namespace tessary {

namespace {

using S = SetupInput;

RecordField<S> option_field(const ToolOption& option) {
  // The lambda captures its own copy of the name, so the decoder does not depend on the option's
  // storage; a non-boolean value passes decode_bool's error on unchanged.
  return {option.name, [name = std::string(option.name)](const ArgValue& v, S& out) -> Result<void> {
            auto value = decode_bool(v);
            if (!value) return std::move(value).take_error();
            out.options[name] = *value;
            return Ok{};
          }};
}

std::vector<RecordField<S>> setup_input_fields() {
  std::vector<RecordField<S>> fields = {
      field("tool", &S::tool, decode_string),
      field("endpoint", &S::endpoint, decode_string),
      field("apiKey", &S::apiKey, decode_string),
      field("model", &S::model, decode_string),
  };
  for_each_tool_option([&](const ToolOption& option) { fields.push_back(option_field(option)); });
  // Only modelIds may be absent; each field before it must be present.
  fields.push_back(field("modelIds", &S::modelIds, decode_optional_string_list, /*has_default=*/true));
  return fields;
}

}  // namespace

Result<SetupInput> decode_setup_input(const ArgValue& v) {
  static const std::vector<RecordField<S>> fields = setup_input_fields();
  return decode_record<S>(v, "SetupInput", fields);
}

}  // namespace tessary
