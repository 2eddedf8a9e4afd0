// The floor of start-up: a window of the main window's size made, mapped and
// filled with Xlib alone, no toolkit. Runs until it is ended.
#include <X11/Xlib.h>
#include <cstdio>

int main() {
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(x);
    const Window window = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, 1088, 751, 0,
                                              BlackPixel(x, screen), WhitePixel(x, screen));
    XSelectInput(x, window, ExposureMask);
    XMapWindow(x, window);
    const GC gc = XCreateGC(x, window, 0, nullptr);
    XSetForeground(x, gc, WhitePixel(x, screen));
    for (;;) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == Expose) {
            XFillRectangle(x, window, gc, 0, 0, 1088, 751);
            XFlush(x);
        }
    }
}
