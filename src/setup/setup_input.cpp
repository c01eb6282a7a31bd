#include "setup/setup_input.hpp"

namespace tessary {

Result<SetupInput> decode_setup_input(const ArgValue& v) {
  using S = SetupInput;
  static const std::vector<RecordField<S>> fields = {
      field("tool", &S::tool, decode_string),
      field("endpoint", &S::endpoint, decode_string),
      field("apiKey", &S::apiKey, decode_string),
      field("model", &S::model, decode_string),
      field("requiresOpenaiAuth", &S::requiresOpenaiAuth, decode_bool),
      field("modelIds", &S::modelIds, decode_optional_string_list, /*has_default=*/true),
  };
  return decode_record<S>(v, "SetupInput", fields);
}

}  // namespace tessary
