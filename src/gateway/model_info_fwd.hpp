// ModelInfo by name only, for headers that pass it along without the
// listing's reader and the JSON library it needs.
#pragma once

namespace tessary {

struct ModelInfo;

// What is kept of a listing.
enum class ModelDetail {
  records,  // a ModelInfo for each usable chat model
  names,    // only which models those are: the records' ids, without them
};

}  // namespace tessary
