// A small X client for the stop tests: one top-level window that names its
// process and host, says "ready" once it is shown, and exits when it gets
// the close request (WM_DELETE_WINDOW). "--machine NAME" and "--pid N" make
// the window claim another host or process.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
  char title[] = "tessary test client";
  char* titles[] = {title};
  XTextProperty name;
  XStringListToTextProperty(titles, 1, &name);
  // Sets WM_CLIENT_MACHINE to this host as well.
  XSetWMProperties(d, w, &name, &name, argv, argc, nullptr, nullptr, nullptr);
  long pid = getpid();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pid") == 0) pid = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--machine") == 0) {
      char* machines[] = {argv[i + 1]};
      XTextProperty machine;
      XStringListToTextProperty(machines, 1, &machine);
      XSetWMClientMachine(d, w, &machine);
    }
  }
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &delete_window, 1);
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
    if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == delete_window) return 0;
  }
}
