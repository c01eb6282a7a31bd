// What a Codex apply must do besides the two requests and Codex's own
// listing, done the plainest way: the saved key looked up and stored again in
// the Secret Service (the app's item), and each FILE written into DIR
// durably, as the app's writer does: a temporary file beside it, written,
// flushed and renamed over it. Part of the floor that scripts/bench-native
// holds the apply against.
// Usage: store-and-write KEY DIR FILE...
#include <fcntl.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The app's Secret Service item (src/platform/linux/secret_service_store.cpp,
// src/settings/saved_key.hpp).
const SecretSchema kSchema = {"kr.dalvoren.tessary.tool",
                              SECRET_SCHEMA_NONE,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};
constexpr const char* kService = "kr.dalvoren.tessary.tool";
constexpr const char* kUser = "api-key";

bool durable_write(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".floor-tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: store-and-write KEY DIR FILE...\n");
    return 2;
  }
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", kService, "username", kUser, nullptr);
  if (error) {
    std::fprintf(stderr, "store-and-write: lookup: %s\n", error->message);
    return 1;
  }
  if (found) secret_password_free(found);
  std::string label = std::string(kUser) + "." + kService;
  if (!secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), argv[1], nullptr, &error,
                                  "service", kService, "username", kUser, nullptr)) {
    std::fprintf(stderr, "store-and-write: store: %s\n", error ? error->message : "refused");
    return 1;
  }
  std::string dir = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string from = argv[i];
    std::ifstream in(from, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::string name = from.substr(from.find_last_of('/') + 1);
    if (!in.good() && !in.eof()) return 1;
    if (!durable_write(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "store-and-write: cannot write %s\n", name.c_str());
      return 1;
    }
  }
}
