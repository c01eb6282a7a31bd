// The polite close on X11: the window manager's close request
// (_NET_CLOSE_WINDOW) where it offers one, else the client's own
// WM_DELETE_WINDOW protocol, for every top-level window whose _NET_WM_PID is
// the process and whose WM_CLIENT_MACHINE is this host (a process id means
// nothing on another machine).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_stop.hpp"

namespace tessary {

namespace {

// Xlib's error handler is process-wide and its default ends the process (a
// window may vanish while we read it): ours notes errors on our own
// connection and hands any other display's to the handler it replaced.
thread_local Display* t_display = nullptr;
thread_local bool t_failed = false;
XErrorHandler g_previous = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
  if (display == t_display) {
    t_failed = true;
    return 0;
  }
  return g_previous ? g_previous(display, event) : 0;
}

void init_xlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    g_previous = XSetErrorHandler(on_x_error);
  });
}

class Connection {
 public:
  Connection() : display_(XOpenDisplay(nullptr)) { t_display = display_; }
  ~Connection() {
    if (display_) XCloseDisplay(display_);
    t_display = nullptr;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

// A property's 32-bit items (as longs, Xlib's form), or nothing.
std::optional<std::vector<unsigned long>> property_items(Display* d, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  t_failed = false;
  int rc = XGetWindowProperty(d, w, property, 0, 65536, False, type, &actual_type, &actual_format, &count, &after,
                              &data);
  std::optional<std::vector<unsigned long>> items;
  if (rc == Success && !t_failed && actual_type == type && actual_format == 32 && data) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    items.emplace(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

std::optional<std::string> text_property(Display* d, Window w, Atom property) {
  XTextProperty text{};
  t_failed = false;
  if (!XGetTextProperty(d, w, &text, property) || t_failed) return std::nullopt;
  std::optional<std::string> out;
  if (text.value && text.format == 8) out.emplace(reinterpret_cast<char*>(text.value), text.nitems);
  if (text.value) XFree(text.value);
  return out;
}

// A running window manager that says it offers _NET_CLOSE_WINDOW.
bool manager_closes_windows(Display* d, Window root, Atom check, Atom supported, Atom close) {
  auto wm = property_items(d, root, check, XA_WINDOW);
  if (!wm || wm->empty()) return false;
  // A manager that died leaves the root's property behind: its own window
  // must still be there and point to itself.
  auto self = property_items(d, static_cast<Window>(wm->front()), check, XA_WINDOW);
  if (!self || self->empty() || self->front() != wm->front()) return false;
  auto atoms = property_items(d, root, supported, XA_ATOM);
  return atoms && std::find(atoms->begin(), atoms->end(), close) != atoms->end();
}

bool has_delete_protocol(Display* d, Window w, Atom delete_window) {
  Atom* protocols = nullptr;
  int count = 0;
  t_failed = false;
  if (!XGetWMProtocols(d, w, &protocols, &count) || t_failed) return false;
  bool found = std::find(protocols, protocols + count, delete_window) != protocols + count;
  XFree(protocols);
  return found;
}

bool send_client_message(Display* d, Window target, Window about, Atom type, long mask, long data0, long data1) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = about;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = data0;
  event.xclient.data.l[1] = data1;
  t_failed = false;
  Status sent = XSendEvent(d, target, False, mask, &event);
  XSync(d, False);
  return sent != 0 && !t_failed;
}

}  // namespace

bool request_window_close(uint32_t pid) {
  const char* display_name = std::getenv("DISPLAY");
  if (!display_name || !*display_name) return false;
  init_xlib();
  Connection connection;
  Display* d = connection.get();
  if (!d) return false;

  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;

  const char* names[] = {"_NET_WM_PID",       "WM_CLIENT_MACHINE", "WM_PROTOCOLS",   "WM_DELETE_WINDOW",
                         "_NET_CLOSE_WINDOW", "_NET_CLIENT_LIST",  "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"};
  Atom atoms[8];
  if (!XInternAtoms(d, const_cast<char**>(names), 8, False, atoms)) return false;
  Atom net_wm_pid = atoms[0], client_machine = atoms[1], wm_protocols = atoms[2], delete_window = atoms[3],
       net_close = atoms[4], client_list = atoms[5], supported = atoms[6], wm_check = atoms[7];

  Window root = DefaultRootWindow(d);
  // The manager's client list holds the reparented top-level windows; the
  // root's children hold those of a display without a manager (and hidden ones).
  std::vector<Window> windows;
  if (auto clients = property_items(d, root, client_list, XA_WINDOW))
    for (auto w : *clients) windows.push_back(static_cast<Window>(w));
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, root, &root_back, &parent, &children, &count)) {
    windows.insert(windows.end(), children, children + count);
    if (children) XFree(children);
  }
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

  bool through_manager = manager_closes_windows(d, root, wm_check, supported, net_close);
  bool posted = false;
  for (Window w : windows) {
    auto owner = property_items(d, w, net_wm_pid, XA_CARDINAL);
    if (!owner || owner->empty() || owner->front() != pid) continue;
    if (text_property(d, w, client_machine) != std::string(host)) continue;
    bool sent = false;
    // The manager's request: the time, then the source 2 (a pager or the
    // like, acting for the user).
    if (through_manager)
      sent = send_client_message(d, root, w, net_close, SubstructureRedirectMask | SubstructureNotifyMask, CurrentTime,
                                 2);
    else if (has_delete_protocol(d, w, delete_window))
      sent = send_client_message(d, w, w, wm_protocols, NoEventMask, static_cast<long>(delete_window), CurrentTime);
    posted = posted || sent;
  }
  return posted;
}

}  // namespace tessary
