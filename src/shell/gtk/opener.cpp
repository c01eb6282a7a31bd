/*
 * Launches the desktop's default handler for an address through GIO. A failure becomes an error
 * carrying GIO's message, or a fixed text when GIO gives no error.
 */
#include "shell/gtk/opener.hpp"

#include <gio/gio.h>

namespace tessary {

Result<void> open_in_default_browser(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return Ok{};
  std::string text = error ? error->message : "no application could open the address";
  if (error) g_error_free(error);
  return err("Could not open the address: " + text);
}

}  // namespace tessary
