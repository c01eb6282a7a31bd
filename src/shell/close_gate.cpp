#include "shell/close_gate.hpp"

#include <glib.h>

#include <thread>

#include "settings/settings_lock.hpp"

namespace tessary {
namespace {

gboolean run_quit(gpointer data) {
  auto* quit = static_cast<std::function<void()>*>(data);
  (*quit)();
  delete quit;
  return G_SOURCE_REMOVE;
}

}  // namespace

void close_when_settings_free(std::function<void()> hide, std::function<void()> quit) {
  if (!settings_lock_held()) {
    quit();
    return;
  }
  hide();
  std::thread([quit = std::move(quit)]() mutable {
    wait_for_settings_lock_free();
    g_main_context_invoke(nullptr, run_quit, new std::function<void()>(std::move(quit)));
  }).detach();
}

}  // namespace tessary
