// Asks a top-level X window whether its program answers, the way a window
// manager does before it calls a window not responding (_NET_WM_PING): the
// toolkit answers from its main loop, so a window whose loop is stuck does
// not. `tessary_x_ping WINDOW MILLISECONDS` exits 0 on an answer within the
// time, 1 without one, 2 when the window cannot be asked (no display, no
// such window, or a window that does not take the ping).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstdlib>

namespace {

int error_code = 0;
int remember_error(Display*, XErrorEvent* e) {
  error_code = e->error_code;
  return 0;
}

bool takes_ping(Display* d, Window w, Atom ping) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(d, w, &protocols, &count)) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == ping;
  XFree(protocols);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  XSetErrorHandler(remember_error);
  Window w = std::strtoul(argv[1], nullptr, 0);
  auto limit = std::chrono::milliseconds(std::atol(argv[2]));
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  Window root = DefaultRootWindow(d);
  if (!takes_ping(d, w, ping) || error_code) return 2;

  // The answer comes back to the root window.
  XSelectInput(d, root, SubstructureNotifyMask);
  long stamp = static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(w);
  XSendEvent(d, w, False, NoEventMask, &event);
  XSync(d, False);
  if (error_code) return 2;

  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == protocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == stamp &&
          static_cast<Window>(e.xclient.data.l[2]) == w)
        return 0;
    }
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 1;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    timeval tv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
  }
}
