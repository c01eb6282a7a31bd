// A name on the D-Bus session bus whose owner takes every call and never
// answers: a Secret Service or a keyring prompter that hangs. Link gio.
#pragma once

#include <gio/gio.h>

#include <cstdlib>
#include <string>

namespace tessary::testing {

class SilentBusName {
 public:
  // Owns `name` on the bus of DBUS_SESSION_BUS_ADDRESS until destroyed.
  explicit SilentBusName(const std::string& name) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) return;
    g_dbus_connection_add_filter(connection_, drop_calls, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name.c_str(), 4u),  // DO_NOT_QUEUE
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return;
    guint32 code = 0;
    g_variant_get(reply, "(u)", &code);
    g_variant_unref(reply);
    owned_ = code == 1;  // PRIMARY_OWNER
  }
  SilentBusName(const SilentBusName&) = delete;
  SilentBusName& operator=(const SilentBusName&) = delete;
  ~SilentBusName() {
    if (!connection_) return;
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  bool owned() const { return owned_; }

 private:
  // Incoming calls are taken off the connection before GDBus could answer
  // them (with "no such object").
  static GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }

  GDBusConnection* connection_ = nullptr;
  bool owned_ = false;
};

}  // namespace tessary::testing
