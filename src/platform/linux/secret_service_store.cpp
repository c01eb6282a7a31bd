// The credential store on Linux: the Secret Service (gnome-keyring, KWallet)
// through libsecret, one item per (service, user) in the default collection.
//
// libsecret's calls wait for the service without a limit of their own (a
// stopped daemon costs 25 s per D-Bus call, several per call), and one that
// meets a locked collection shows the unlock prompt and waits for the person.
// Each call here runs on a thread of its own under a deadline, and only
// `unlock` (and the reads and removals, which need the item) may show a
// prompt.
#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

constexpr std::string_view kNoAnswer = "The Secret Service did not answer in time";
constexpr std::string_view kNotUnlocked = "The keyring was not unlocked in time";
constexpr std::string_view kDismissed = "The keyring was not unlocked";
constexpr std::string_view kLocked = "The keyring is locked";

// Runs `job` on a thread of its own and waits at most `wait` for it. At the
// deadline the job's cancellable is cancelled; a job that still does not end
// (libsecret waits for a prompt's answer even after it was cancelled) is
// left to end on its own, and the caller gets `late_text`. The job owns
// everything it uses.
template <class T, class Job>
Result<T> run_bounded(std::chrono::milliseconds wait, std::string_view late_text, Job job) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::optional<Result<T>> result;
    GCancellable* cancellable = g_cancellable_new();
    ~Shared() { g_object_unref(cancellable); }
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, job = std::move(job)]() mutable {
    Result<T> result = job(shared->cancellable);
    std::lock_guard lock(shared->mutex);
    shared->result.emplace(std::move(result));
    shared->done_cv.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  if (shared->done_cv.wait_for(lock, wait, [&] { return shared->result.has_value(); }))
    return std::move(*shared->result);
  g_cancellable_cancel(shared->cancellable);
  // A D-Bus call ends at once when cancelled; give it that moment.
  shared->done_cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return shared->result.has_value(); });
  return err(std::string(late_text));
}

// The error's text, freed.
std::string take_message(GError* error) {
  std::string text = error->message ? error->message : "unknown Secret Service error";
  g_error_free(error);
  return text;
}

// Owns a GObject reference.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* object) : p(object) {}
  Ref(Ref&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  Ref& operator=(Ref&&) = delete;
  ~Ref() {
    if (p) g_object_unref(p);
  }
};

struct DefaultCollection {
  Ref<SecretService> service;
  Ref<SecretCollection> collection;  // none: the service has no default collection yet
};

// On the job's thread.
Result<DefaultCollection> default_collection(GCancellable* cancellable) {
  GError* error = nullptr;
  DefaultCollection found;
  found.service.p = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
  if (error) return err(take_message(error));
  found.collection.p = secret_collection_for_alias_sync(found.service.p, SECRET_COLLECTION_DEFAULT,
                                                        SECRET_COLLECTION_NONE, cancellable, &error);
  if (error) return err(take_message(error));
  return found;
}

bool locked(const DefaultCollection& found) {
  return found.collection.p && secret_collection_get_locked(found.collection.p);
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(CredentialStoreWaits waits) : waits_(waits) {}

  Result<std::optional<std::string>> read(std::string_view service, std::string_view user) override {
    // An item in a locked collection would read as none: the person is asked first.
    if (auto open = unlock(); !open) return std::move(open).take_error();
    return run_bounded<std::optional<std::string>>(
        waits_.answer, kNoAnswer,
        [s = std::string(service), u = std::string(user)](GCancellable* c) -> Result<std::optional<std::string>> {
          GError* error = nullptr;
          gchar* secret = secret_password_lookup_sync(schema(), c, &error, "service", s.c_str(), "username", u.c_str(),
                                                      nullptr);
          if (error) {
            if (secret) secret_password_free(secret);
            return err(take_message(error));
          }
          if (!secret) return std::optional<std::string>();
          std::string text = secret;
          secret_password_free(secret);  // wipes the copy libsecret held
          return std::optional<std::string>(std::move(text));
        });
  }

  Result<void> save(std::string_view service, std::string_view user, std::string_view secret) override {
    // The store keeps C strings: a NUL would cut the secret short.
    if (secret.find('\0') != std::string_view::npos) return err("The secret contains a NUL character");
    return run_bounded<void>(waits_.answer, kNoAnswer,
                             [s = std::string(service), u = std::string(user),
                              value = std::string(secret)](GCancellable* c) mutable -> Result<void> {
                               struct Wipe {
                                 std::string& text;
                                 ~Wipe() { std::fill(text.begin(), text.end(), '\0'); }
                               } wipe{value};
                               auto found = default_collection(c);
                               if (!found) return std::move(found).take_error();
                               // Storing into a locked collection would show the prompt.
                               if (locked(*found)) return err(std::string(kLocked));
                               std::string label = u + "." + s;
                               GError* error = nullptr;
                               gboolean stored = secret_password_store_sync(
                                   schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), c, &error,
                                   "service", s.c_str(), "username", u.c_str(), nullptr);
                               if (error) return err(take_message(error));
                               if (!stored) return err("The Secret Service did not store the secret");
                               return Ok{};
                             });
  }

  Result<bool> remove(std::string_view service, std::string_view user) override {
    if (auto open = unlock(); !open) return std::move(open).take_error();
    return run_bounded<bool>(waits_.answer, kNoAnswer,
                             [s = std::string(service), u = std::string(user)](GCancellable* c) -> Result<bool> {
                               GError* error = nullptr;
                               gboolean removed = secret_password_clear_sync(schema(), c, &error, "service", s.c_str(),
                                                                             "username", u.c_str(), nullptr);
                               if (error) return err(take_message(error));
                               return removed == TRUE;
                             });
  }

  Result<void> unlock() override {
    auto is_locked = run_bounded<bool>(waits_.answer, kNoAnswer, [](GCancellable* c) -> Result<bool> {
      auto found = default_collection(c);
      if (!found) return std::move(found).take_error();
      return locked(*found);
    });
    if (!is_locked) return std::move(is_locked).take_error();
    if (!*is_locked) return Ok{};
    return run_bounded<void>(waits_.user, kNotUnlocked, [](GCancellable* c) -> Result<void> {
      auto found = default_collection(c);
      if (!found) return std::move(found).take_error();
      if (!locked(*found)) return Ok{};
      GError* error = nullptr;
      GList* unlocked = nullptr;
      GList objects{found->collection.p, nullptr, nullptr};
      // Not cancelled at the deadline: libsecret would dismiss the prompt,
      // which gnome-keyring 42 can meet with an assertion that ends the
      // daemon (a prompt that was not yet shown). The prompt stays for the
      // person; the caller stops waiting.
      gint count = secret_service_unlock_sync(found->service.p, &objects, nullptr, &unlocked, &error);
      g_list_free_full(unlocked, g_object_unref);
      if (error) return err(take_message(error));
      if (count < 1) return err(std::string(kDismissed));
      return Ok{};
    });
  }

 private:
  CredentialStoreWaits waits_;
};

}  // namespace

CredentialStore& system_credential_store() {
  static SecretServiceStore store{CredentialStoreWaits{}};
  return store;
}

std::unique_ptr<CredentialStore> make_system_credential_store(CredentialStoreWaits waits) {
  return std::make_unique<SecretServiceStore>(waits);
}

}  // namespace tessary
