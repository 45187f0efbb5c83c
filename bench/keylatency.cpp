// Key-to-screen latency: the time from a key sent to a window to the first change of its pixels in
// a given rectangle. For each key: a monotonic timestamp, the press and the release sent through
// XTest, then the first DamageNotify on the window whose rectangle meets the one watched, and a
// second timestamp. Keys alternate ↑ and ↓ (the first ↑), one every PAUSE_MS, so that none queues
// behind the last and the side really changes at each.
//
// A damage counts only if it is a real repaint of the figure: damage outside the rectangle (a
// caret's blink, a field's text) is ignored; every damage that was pending before the key is
// dropped with it; and after each key's pause the rectangle's pixels are read back and must differ
// from what they were before the key. Before the first key a key that changes nothing (Shift)
// must bring no damage into the rectangle and leave its pixels as they were. A key that brings no
// damage within a second, or whose pixels did not change, fails the run.
//
// Prints the latencies' median and 90th percentile in ms, and with --samples every latency with
// the monotonic clock's time (s) at which its key was sent.
// Usage: bench_keylatency [--samples] WINDOW X,Y,W,H [KEYS [PAUSE_MS]]
//   WINDOW   the X window (decimal or 0x hex, as xdotool prints it); the rectangle is in its
//            coordinates. KEYS default 200, PAUSE_MS 40.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 1000;
constexpr int kQuietCheckMs = 200;

struct Rect
{
    int x, y, width, height;
    bool meets(const XRectangle &r) const
    {
        return r.x < x + width && x < r.x + r.width && r.y < y + height && y < r.y + r.height;
    }
};

std::optional<long> parseLong(const char *text, int base = 10)
{
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, base);
    if (errno != 0 || end == text || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<Rect> parseRect(const char *text)
{
    Rect r{};
    char tail = 0;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &r.x, &r.y, &r.width, &r.height, &tail) != 4 || r.width <= 0 ||
        r.height <= 0)
        return std::nullopt;
    return r;
}

class Session
{
public:
    Session(Display *display, Window window, Rect watched) : m_display(display), m_window(window), m_watched(watched)
    {
        m_damage = XDamageCreate(m_display, m_window, XDamageReportRawRectangles);
        XSync(m_display, False);
    }
    ~Session() { XDamageDestroy(m_display, m_damage); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void setDamageBase(int base) { m_damageNotify = base + XDamageNotify; }

    // Drops every event the server has sent so far.
    void drain()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // Waits up to timeoutMs for a damage that meets the watched rectangle; gives when it was read.
    std::optional<Clock::time_point> waitForDamage(int timeoutMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != m_damageNotify)
                    continue;
                const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
                if (damage.drawable == m_window && m_watched.meets(damage.area))
                    return Clock::now();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, int(left) + 1);
        }
    }

    void sendKey(KeyCode code)
    {
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }

    // The watched rectangle's pixels as the window shows them.
    std::vector<unsigned long> pixels()
    {
        std::vector<unsigned long> out;
        XImage *image = XGetImage(m_display, m_window, m_watched.x, m_watched.y, unsigned(m_watched.width),
                                  unsigned(m_watched.height), AllPlanes, ZPixmap);
        if (!image)
            return out;
        out.reserve(std::size_t(m_watched.width) * std::size_t(m_watched.height));
        for (int y = 0; y < m_watched.height; ++y)
            for (int x = 0; x < m_watched.width; ++x)
                out.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return out;
    }

private:
    Display *m_display;
    Window m_window;
    Rect m_watched;
    Damage m_damage = 0;
    int m_damageNotify = -1;
};

double percentile(std::vector<double> sorted, double p)
{
    // Nearest rank.
    const std::size_t rank = std::size_t(std::max(1.0, std::ceil(p * double(sorted.size()))));
    return sorted[std::min(rank, sorted.size()) - 1];
}

double median(const std::vector<double> &sorted)
{
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_keylatency [--samples] WINDOW X,Y,W,H [KEYS [PAUSE_MS]]\n");
    return 2;
}

// Rejects X errors (a window that went away, a rectangle outside it) with a line, not a crash.
int onXError(Display *display, XErrorEvent *error)
{
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "bench_keylatency: X error: %s (request %d)\n", text, int(error->request_code));
    std::exit(1);
}

// Sends the keys and prints what they took; 1 when a key was not seen on the screen.
int measure(Display *display, Window window, Rect watched, int damageBase, int keys, int pauseMs, bool samples)
{
    const KeyCode up = XKeysymToKeycode(display, XK_Up);
    const KeyCode down = XKeysymToKeycode(display, XK_Down);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    Session session(display, window, watched);
    session.setDamageBase(damageBase);
    const auto pause = std::chrono::milliseconds(pauseMs);

    // A key that changes nothing must bring no damage and no change.
    session.drain();
    std::vector<unsigned long> before = session.pixels();
    session.sendKey(shift);
    if (session.waitForDamage(kQuietCheckMs)) {
        std::fprintf(stderr, "bench_keylatency: a key that changes nothing damaged the rectangle\n");
        return 1;
    }
    if (session.pixels() != before) {
        std::fprintf(stderr, "bench_keylatency: a key that changes nothing changed the rectangle\n");
        return 1;
    }

    std::vector<double> latencies, sentAt;
    latencies.reserve(std::size_t(keys));
    int missed = 0, unchanged = 0;
    for (int k = 0; k < keys; ++k) {
        session.drain();
        const Clock::time_point sent = Clock::now();
        session.sendKey(k % 2 == 0 ? up : down);
        const std::optional<Clock::time_point> shown = session.waitForDamage(kTimeoutMs);
        std::this_thread::sleep_for(pause);
        std::vector<unsigned long> after = session.pixels();
        if (!shown) {
            ++missed;
        } else if (after == before) {
            ++unchanged;
        } else {
            latencies.push_back(std::chrono::duration<double, std::milli>(*shown - sent).count());
            sentAt.push_back(std::chrono::duration<double>(sent.time_since_epoch()).count());
        }
        before = std::move(after);
    }

    if (samples)
        for (std::size_t k = 0; k < latencies.size(); ++k)
            std::printf("sample %.4f %.6f\n", latencies[k], sentAt[k]);
    if (missed || unchanged || latencies.empty()) {
        std::fprintf(stderr, "bench_keylatency: of %d keys, %d brought no damage and %d left the pixels as they were\n",
                     keys, missed, unchanged);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("keys %zu\nmedian_ms %.4f\np90_ms %.4f\n", latencies.size(), median(latencies),
                percentile(latencies, 0.9));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<const char *> args(argv + 1, argv + argc);
    bool samples = false;
    if (!args.empty() && std::strcmp(args.front(), "--samples") == 0) {
        samples = true;
        args.erase(args.begin());
    }
    if (args.size() < 2 || args.size() > 4)
        return usage();
    const std::optional<long> window = parseLong(args[0], 0);
    const std::optional<Rect> watched = parseRect(args[1]);
    const std::optional<long> keys = args.size() > 2 ? parseLong(args[2]) : 200;
    const std::optional<long> pauseMs = args.size() > 3 ? parseLong(args[3]) : 40;
    if (!window || *window <= 0 || !watched || !keys || *keys < 1 || *keys > 100000 || !pauseMs || *pauseMs < 0 ||
        *pauseMs > 10000)
        return usage();

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_keylatency: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(onXError);
    int damageBase = 0, damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display, &damageBase, &damageError) ||
        !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "bench_keylatency: the X server has no DAMAGE or XTEST extension\n");
        return 1;
    }
    const int status = measure(display, Window(*window), *watched, damageBase, int(*keys), int(*pauseMs), samples);
    XCloseDisplay(display);
    return status;
}
