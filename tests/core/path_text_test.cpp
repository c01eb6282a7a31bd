#include <gtest/gtest.h>

#include <string>

#include "core/path_text.hpp"

namespace tessary {
namespace {

// On Linux a path is its bytes: text from the environment or a file, valid
// UTF-8 or not, must reach the file system and come back unchanged.
TEST(PathText, KeepsTheBytesBothWays) {
  for (std::string text : {std::string("/home/user/.codex"), std::string("/홈/설정 폴더/config.toml"),
                           std::string("/tmp/\xff\xfe-not-utf8"), std::string("relative/\xc3"), std::string()}) {
    SCOPED_TRACE(text);
    std::filesystem::path path = path_from_utf8(text);
    EXPECT_EQ(path.native(), text);
    EXPECT_EQ(path_to_utf8(path), text);
  }
}

}  // namespace
}  // namespace tessary
