// Test helper for the window tests: acts on the top-level X window of a given
// title the way a window manager or a user would.
//
//   xwin resize TITLE W H   wait for the window's first frame, then resize it
//   xwin close TITLE        ask the window to close (WM_DELETE_WINDOW)
//   xwin focus TITLE        wait for the window, then give it the keyboard
//   xwin drawn TITLE        wait until the window's centre pixel is not black
//                           (the program draws its frames)
//   xwin grab TITLE FILE    write what the window shows as a binary PPM
//   xwin exists TITLE       exit code 0 when such a window is shown
//   xwin hide TITLE         wait for the window, then unmap it (hidden, as
//                           when minimised)
//   xwin show TITLE         map a hidden window of that title again
//
// Waiting gives up after 30 s (exit code 1).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Windows come and go while we look at them (the program creates and
// destroys helper windows while it starts): a failed request on one of them
// is not an error of ours.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The top-level window of that title; only a shown one unless `hidden_too`.
Window find_window(Display* dpy, const char* title, bool hidden_too = false) {
  Window root = DefaultRootWindow(dpy);
  Window parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) != 0 && name != nullptr) {
      XWindowAttributes attrs;
      if (std::strcmp(name, title) == 0 && XGetWindowAttributes(dpy, children[i], &attrs) != 0 &&
          (hidden_too || attrs.map_state == IsViewable)) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

Window wait_for_window(Display* dpy, const char* title) {
  for (int i = 0; i < 30000; ++i) {
    if (Window w = find_window(dpy, title)) return w;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

// The program sets its window up (SDL resizes it to its own size when it sets
// the minimum size) before it draws the first frame.
bool wait_until_drawn(Display* dpy, Window w) {
  for (int i = 0; w != 0 && i < 3000; ++i) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(dpy, w, &attrs) != 0) {
      XImage* image = XGetImage(dpy, w, attrs.width / 2, attrs.height / 2, 1, 1, AllPlanes, ZPixmap);
      if (image != nullptr) {
        const bool drawn = XGetPixel(image, 0, 0) != 0;
        XDestroyImage(image);
        if (drawn) return true;
      }
    }
    const timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: xwin resize TITLE W H | drawn TITLE | grab TITLE FILE | focus TITLE | close TITLE | "
                 "exists TITLE | hide TITLE | show TITLE\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "xwin: no display\n");
    return 1;
  }
  const std::string command = argv[1];
  const char* title = argv[2];
  int rc = 0;
  if (command == "exists") {
    rc = find_window(dpy, title) != 0 ? 0 : 1;
  } else if (command == "resize" && argc == 5) {
    const Window w = wait_for_window(dpy, title);
    if (!wait_until_drawn(dpy, w)) {
      rc = 1;
    } else {
      XResizeWindow(dpy, w, static_cast<unsigned>(std::atoi(argv[3])), static_cast<unsigned>(std::atoi(argv[4])));
      XSync(dpy, False);
    }
  } else if (command == "hide") {
    const Window w = wait_for_window(dpy, title);
    rc = w != 0 ? 0 : 1;
    if (w != 0) {
      XUnmapWindow(dpy, w);
      XSync(dpy, False);
    }
  } else if (command == "show") {
    const Window w = find_window(dpy, title, true);
    rc = w != 0 ? 0 : 1;
    if (w != 0) {
      XMapWindow(dpy, w);
      XSync(dpy, False);
    }
  } else if (command == "drawn") {
    rc = wait_until_drawn(dpy, wait_for_window(dpy, title)) ? 0 : 1;
  } else if (command == "grab" && argc == 4) {
    const Window w = wait_for_window(dpy, title);
    XWindowAttributes attrs;
    XImage* image = nullptr;
    if (w != 0 && XGetWindowAttributes(dpy, w, &attrs) != 0) {
      image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                        AllPlanes, ZPixmap);
    }
    std::FILE* out = image != nullptr ? std::fopen(argv[3], "wb") : nullptr;
    rc = out != nullptr ? 0 : 1;
    if (out != nullptr) {
      std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
      for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          const unsigned char rgb[3] = {static_cast<unsigned char>((p & image->red_mask) >> 16),
                                        static_cast<unsigned char>((p & image->green_mask) >> 8),
                                        static_cast<unsigned char>(p & image->blue_mask)};
          std::fwrite(rgb, 1, 3, out);
        }
      }
      std::fclose(out);
    }
    if (image != nullptr) XDestroyImage(image);
  } else if (command == "focus") {
    const Window w = wait_for_window(dpy, title);
    if (w == 0) {
      rc = 1;
    } else {
      XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
      XSync(dpy, False);
    }
  } else if (command == "close") {
    const Window w = wait_for_window(dpy, title);
    if (w == 0) {
      rc = 1;
    } else {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
      ev.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy, w, False, NoEventMask, &ev);
      XSync(dpy, False);
    }
  } else {
    std::fprintf(stderr, "xwin: unknown command %s\n", command.c_str());
    rc = 2;
  }
  XCloseDisplay(dpy);
  return rc;
}
