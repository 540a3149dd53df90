// Key-to-pixel latency of a window under a real X server: presses a key
// through XTest, then grabs the window's contents until a pixel differs from
// the picture before the key, and reports mean and worst over the keys.
//
//   vemlo-key-latency WINDOW_ID [KEYS]
//
// Typed are letters, with a Backspace after every eighth so that the line
// never wraps; every key (the Backspaces too) is one measurement. Between
// keys it waits until the picture has been still for 150 ms.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char> Grab(Display* display, Window window, int width, int height) {
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<char> bytes;
    if (!image) return bytes;
    bytes.assign(image->data, image->data + size_t(image->bytes_per_line) * size_t(height));
    XDestroyImage(image);
    return bytes;
}

// The picture once it has not changed for the given time.
std::vector<char> StillPicture(Display* display, Window window, int width, int height,
                               std::chrono::milliseconds still) {
    std::vector<char> last = Grab(display, window, width, height);
    Clock::time_point since = Clock::now();
    while (Clock::now() - since < still) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<char> now = Grab(display, window, width, height);
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        }
    }
    return last;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID [KEYS]\n", argv[0]);
        return 1;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const int keys = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    Display* display = XOpenDisplay(nullptr);
    int event, error, major, minor;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "no X display with XTest\n");
        return 1;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "no window %s\n", argv[1]);
        return 1;
    }
    std::vector<double> latencies;
    for (int i = 0; i < keys; ++i) {
        const KeySym symbol = i % 9 == 8 ? XK_BackSpace : KeySym(XK_a + i % 26);
        const KeyCode code = XKeysymToKeycode(display, symbol);
        const std::vector<char> before = StillPicture(
            display, window, attributes.width, attributes.height, std::chrono::milliseconds(150));
        const Clock::time_point pressed = Clock::now();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        bool changed = false;
        while (Clock::now() - pressed < std::chrono::seconds(2)) {
            if (Grab(display, window, attributes.width, attributes.height) != before) {
                changed = true;
                break;
            }
        }
        if (!changed) {
            std::fprintf(stderr, "key %d: no change on screen within 2 s\n", i + 1);
            return 1;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
    }
    double sum = 0;
    for (double l : latencies)
        sum += l;
    std::printf("key-to-pixel over %d keys: mean %.1f ms, worst %.1f ms, best %.1f ms\n", keys,
                sum / keys, *std::max_element(latencies.begin(), latencies.end()),
                *std::min_element(latencies.begin(), latencies.end()));
    XCloseDisplay(display);
    return 0;
}
