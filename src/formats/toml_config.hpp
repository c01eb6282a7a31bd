// toml++ as this project builds it: header-only, without exceptions, and with
// the TOML 1.1 forms Codex accepts. Include this, never <toml++/toml.h>
// directly, so every translation unit sees the same configuration.
#pragma once

#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_UNRELEASED_FEATURES 1
#include <toml++/toml.h>
