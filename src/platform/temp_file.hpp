// Unnamed temporary files for a child's captured output: no name exists that
// another process could open or replace, and the file is gone once closed.
#pragma once

#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "platform/unique_handle.hpp"

namespace tessary {

// A new empty file in the system's temporary folder, open for reading and
// writing; a child gets it only as one of its standard streams.
Result<UniqueHandle> create_unnamed_temp_file();

// At most `max_bytes` from the start of the file.
Result<std::string> read_from_start(NativeHandle file, size_t max_bytes);

}  // namespace tessary
