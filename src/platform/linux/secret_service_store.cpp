// The credential store on Linux: the Secret Service (gnome-keyring, KWallet)
// through libsecret, one item per (service, user) in the default collection.
#include <libsecret/secret.h>

#include <algorithm>

#include "core/product.hpp"
#include "platform/credential_store.hpp"

namespace tessary {
namespace {

const SecretSchema* schema() {
  // clang-format off
  static const SecretSchema s = {
      kAppId,
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // clang-format on
  return &s;
}

// Takes the error's text and frees it.
std::string take_message(GError* error) {
  std::string text = error->message ? error->message : "unknown Secret Service error";
  g_error_free(error);
  return text;
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view service, std::string_view user) override {
    std::string s(service), u(user);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "username", u.c_str(),
                                                nullptr);
    if (error) {
      if (secret) secret_password_free(secret);
      return err(take_message(error));
    }
    if (!secret) return std::optional<std::string>();
    std::string text = secret;
    secret_password_free(secret);  // wipes the copy libsecret held
    return std::optional<std::string>(std::move(text));
  }

  Result<void> save(std::string_view service, std::string_view user, std::string_view secret) override {
    // The store keeps C strings: a NUL would cut the secret short.
    if (secret.find('\0') != std::string_view::npos) return err("The secret contains a NUL character");
    std::string s(service), u(user), label(user), value(secret);
    label += ".";
    label += s;
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                                 nullptr, &error, "service", s.c_str(), "username", u.c_str(), nullptr);
    std::fill(value.begin(), value.end(), '\0');
    if (error) return err(take_message(error));
    if (!stored) return err("The Secret Service did not store the secret");
    return Ok{};
  }

  Result<bool> remove(std::string_view service, std::string_view user) override {
    std::string s(service), u(user);
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "username",
                                                  u.c_str(), nullptr);
    if (error) return err(take_message(error));
    return removed == TRUE;
  }
};

}  // namespace

CredentialStore& system_credential_store() {
  static SecretServiceStore store;
  return store;
}

}  // namespace tessary
