// Start-up to the console on screen, and memory once it has settled, for our host against two peers
// showing the same console: WebKitGTK's MiniBrowser (the same engine with nothing around it) and
// Chromium in app mode (what a bundled-browser desktop app costs). The peers load the console from
// the preview tool, which serves the same packed table over loopback HTTP; our host serves itself.
//
// Every contender is the same black box under a private Xvfb: the clock starts just before fork and
// stops when the screen shows the console's sidebar. The bench hears of every change on screen from
// X damage events on the root window and reads only the rows that changed, so it costs nothing while
// nothing is drawn. It is also the display's window manager, so a window that cannot size itself
// (MiniBrowser) gets its size before it is mapped.
//
// Contenders come in like modes:
//   no GL compositing (the headline: what users without a GPU get): our host as it starts by default,
//     MiniBrowser with WEBKIT_DISABLE_COMPOSITING_MODE=1, Chromium with --disable-gpu;
//   software GL compositing: our host with WEBKIT_FORCE_COMPOSITING_MODE=1, Chromium with
//     --ignore-gpu-blocklist (ANGLE on Mesa's llvmpipe, the GL that WebKit gets here).
// Each starts two ways, interleaved round by round: a usual start, in a home of its own that its
// warm-up run and its earlier usual starts filled (Mesa's shader cache, GStreamer's registry,
// fontconfig's cache, Chromium's profile all live under it), and a first start ever, in a fresh
// empty home. Each peer's window is sized so that its page area is our host's.
//
//   startup_bench --report=FILE [--runs=N] [--settle-ms=N] [--shots=DIR] [--only=NAME,...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "x11_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr int kWindowWidth = 1280, kWindowHeight = 820;  // our main window's size: the peers start from it
// Rows read for the sidebar: every 9th. A painted console shows it in about 65 of them, all starting
// at the same x; 40 there (most of its height) rules out a few rows of a half-painted page that happen
// to match.
constexpr int kRowStride = 9, kFirstRow = 3, kRowsShown = 40;
// Other processes' CPU while a run lasts, in cores, above which the run is flagged as loaded.
constexpr double kLoadedCores = 0.25;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
    explicit operator bool() const { return width > 0 && height > 0; }
};

std::string text(Size s) { return s ? std::to_string(s.width) + "×" + std::to_string(s.height) : "—"; }

enum class Sizing {
    Itself,  // our host: its window size is its own setting
    Flag,    // Chromium: --window-size
    Manager  // MiniBrowser has no size option: the bench, as window manager, sizes it before it maps
};

struct Contender {
    std::string name;     // short, for files and the per-run list
    std::string label;    // for the report
    std::string pair;     // which like-mode pair it belongs to
    std::string exe;
    std::function<std::vector<std::string>(const std::string& home, const std::string& url, Size window)> args;
    std::vector<std::pair<std::string, std::string>> env = {};
    Sizing sizing = Sizing::Itself;
    bool served = false;  // loads the console from the preview server
    bool policy = false;  // Chromium: the bench's policy folder stands at /etc/chromium (see spawn)
};

enum class Start { Usual, First };
const char* start_name(Start s) { return s == Start::Usual ? "usual" : "first"; }

struct Sample {
    bool shown = false;
    double start_ms = 0;
    double window_ms = 0;  // its top-level window mapped (before anything is painted in it)
    Size page;             // the page area on screen when the console was detected
    double pss_mib = 0, root_pss_mib = 0, uss_mib = 0, server_pss_mib = 0, server_uss_mib = 0;
    int processes = 0;
    bool gl = false;          // it rendered with GL (Mesa's llvmpipe)
    double others_cores = 0;  // other processes' CPU while it started
    double load1 = 0;         // one-minute load average as it began
    bool loaded = false;
};

// ---- processes ---------------------------------------------------------------------------------

struct Proc {
    pid_t ppid = 0;
    long ticks = 0;  // user + system time of the process and of its reaped children
};

std::map<pid_t, Proc> processes() {
    std::map<pid_t, Proc> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::vector<std::string> f;
        for (std::string w; rest >> w && f.size() < 15;) f.push_back(w);
        if (f.size() < 15) continue;
        // Fields from the state on: 4 ppid, 14–17 utime stime cutime cstime.
        Proc p;
        p.ppid = std::stoi(f[1]);
        p.ticks = std::stol(f[11]) + std::stol(f[12]) + std::stol(f[13]) + std::stol(f[14]);
        out[std::stoi(name)] = p;
    }
    return out;
}

std::set<pid_t> descendants(const std::map<pid_t, Proc>& procs, std::set<pid_t> tree) {
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, p] : procs)
            if (tree.count(p.ppid) && !tree.count(pid)) {
                tree.insert(pid);
                grew = true;
            }
    }
    return tree;
}

// The contender's processes: its descendants, and whatever left them and was handed to us (we are
// the subreaper), apart from the processes we had before it started.
std::set<pid_t> process_tree(pid_t root, const std::set<pid_t>& ours_before) {
    const auto procs = processes();
    std::set<pid_t> tree{root};
    for (const auto& [pid, p] : procs)
        if (p.ppid == getpid() && !ours_before.count(pid)) tree.insert(pid);
    return descendants(procs, tree);
}

std::set<pid_t> our_children() {
    std::set<pid_t> out;
    for (const auto& [pid, p] : processes())
        if (p.ppid == getpid()) out.insert(pid);
    return out;
}

// CPU time of the whole machine (all cores, busy), in clock ticks.
long busy_ticks() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return user + nice + system + irq + softirq + steal;
}

// CPU time of the bench and everything it started (Xvfb, the preview server, the contender), their
// reaped children included.
long our_ticks(const std::map<pid_t, Proc>& procs) {
    long sum = 0;
    for (pid_t p : descendants(procs, {getpid()})) sum += procs.at(p).ticks;
    return sum;
}

// A field of smaps_rollup, in KiB.
long rollup_kib(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return 0;
}
long pss_kib(pid_t pid) { return rollup_kib(pid, "Pss"); }
// Pages no other process maps: unlike PSS, not lowered by other programs sharing the same libraries.
long uss_kib(pid_t pid) { return rollup_kib(pid, "Private_Clean") + rollup_kib(pid, "Private_Dirty"); }

// Whether the tree renders with GL: Mesa's llvmpipe runs threads named llvmpipe-N once a context
// draws. Loaded libraries would not tell: WebKit maps Mesa's driver with compositing off too.
bool gl_at_work(const std::set<pid_t>& tree) {
    std::error_code ec;
    for (pid_t p : tree)
        for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
            std::ifstream in(t.path() / "comm");
            std::string name;
            std::getline(in, name);
            if (name.rfind("llvmpipe-", 0) == 0) return true;
        }
    return false;
}

double loadavg1() {
    std::ifstream in("/proc/loadavg");
    double a = 0;
    in >> a;
    return a;
}

std::string loadavg() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

bool gone(pid_t pid) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void reap() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// The folder that stands at /etc/chromium for Chromium: Debian's initial preferences as they are,
// and a managed policy. Chromium runs as root here, which needs --no-sandbox, and that flag brings an
// infobar that takes page area; the documented policy CommandLineFlagSecurityWarningsEnabled=false
// keeps it away. TranslateEnabled=false keeps the Translate bubble off the Chinese page.
void write_policy_folder(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/etc/chromium", ec))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir + "/" + e.path().filename().string(), ec);
    fs::create_directories(dir + "/policies/managed");
    std::ofstream(dir + "/policies/managed/xiuhe-bench.json")
        << "{\"CommandLineFlagSecurityWarningsEnabled\": false, \"TranslateEnabled\": false}\n";
}

pid_t spawn(const Contender& c, const std::vector<std::string>& args, const std::string& home,
            const std::string& display, const std::string& log, const std::string& policy_dir) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        // The same environment for every contender: its own home and XDG folders, which hold every
        // user-level cache (the variables that would move one elsewhere are cleared), no session
        // bus, X11, and no compositing choice but the contender's own.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        setenv("GDK_BACKEND", "x11", 1);
        for (const char* v : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE", "GST_REGISTRY",
                              "GST_REGISTRY_1_0", "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE"})
            unsetenv(v);
        for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
        if (c.policy) {
            // In a mount namespace of its own, so the machine's /etc is never touched.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(policy_dir.c_str(), "/etc/chromium", nullptr, MS_BIND, nullptr) != 0) {
                std::fprintf(stderr, "startup_bench: cannot place Chromium's policy folder: %s\n", std::strerror(errno));
                _exit(126);
            }
        }
        std::vector<char*> argv{const_cast<char*>(c.exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(c.exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// ---- the display: damage, the sidebar, and window management ----------------------------------

int g_x_error = 0;
int record_x_error(Display*, XErrorEvent* e) {
    g_x_error = e->error_code;
    return 0;
}

class Desk {
public:
    explicit Desk(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (!d_) throw std::runtime_error("cannot open " + display);
        root_ = DefaultRootWindow(d_);
        int error_base = 0;
        if (!XDamageQueryExtension(d_, &damage_event_, &error_base))
            throw std::runtime_error("the X server has no DAMAGE extension");
        XSetErrorHandler(&record_x_error);
        g_x_error = 0;
        XSelectInput(d_, root_, SubstructureRedirectMask);
        XSync(d_, False);
        if (g_x_error) throw std::runtime_error("another window manager holds " + display);
        damage_ = XDamageCreate(d_, root_, XDamageReportNonEmpty);
        region_ = XFixesCreateRegion(d_, nullptr, 0);
        pid_atom_ = XInternAtom(d_, "_NET_WM_PID", False);
        rows_.assign((kScreenHeight - kFirstRow + kRowStride - 1) / kRowStride, -1);
    }
    ~Desk() {
        XFixesDestroyRegion(d_, region_);
        XDamageDestroy(d_, damage_);
        XCloseDisplay(d_);
    }

    // Before a run: forgets the last one, and reads the whole screen once (not timed).
    void begin(std::optional<Size> managed_size) {
        managed_size_ = managed_size;
        managed_.clear();
        window_ = 0;
        pid_ = 0;
        mapped_at.reset();
        shown_at.reset();
        drain();
        XDamageSubtract(d_, damage_, None, None);
        for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i] = probe_row(row_y(i));
    }
    void follow(pid_t pid) { pid_ = pid; }
    bool showing() const {
        std::map<int, int> at;
        for (int x : rows_)
            if (x >= 0 && ++at[x] >= kRowsShown) return true;
        return false;
    }

    enum class Outcome { Shown, Exited, TimedOut };
    // Serves the display until the console shows, `pid` exits or `until` passes.
    Outcome watch(Clock::time_point until) {
        for (;;) {
            const bool damaged = drain();
            const auto at = Clock::now();  // the screen as of this batch of events
            if (damaged && probe_damage()) {
                shown_at = at;
                return Outcome::Shown;
            }
            if (gone(pid_)) return Outcome::Exited;
            if (at >= until) return Outcome::TimedOut;
            wait(std::min(until, at + 50ms));
        }
    }
    // Window manager duty only, until `until`.
    void serve(Clock::time_point until) {
        for (auto at = Clock::now(); at < until; at = Clock::now()) {
            drain();
            wait(until);
        }
    }

    // The page area: from the sidebar's left edge to the window's right edge, and the sidebar's
    // height (it is the console's full-height left column, 100vh tall), followed up and down a column
    // of its left padding, where only its gradient is.
    Size page_area() {
        XWindowAttributes a;
        if (!window_ || !XGetWindowAttributes(d_, window_, &a) || a.map_state != IsViewable) return {};
        const int x0 = std::max(0, a.x), y0 = std::max(0, a.y);
        const int w = std::min(kScreenWidth, a.x + a.width) - x0, h = std::min(kScreenHeight, a.y + a.height) - y0;
        if (w <= 0 || h <= 0) return {};
        XImage* img = XGetImage(d_, root_, x0, y0, w, h, AllPlanes, ZPixmap);
        if (!img) return {};
        std::map<int, std::vector<int>> rows_at;  // where a row's sidebar run starts: the rows
        for (int y = 0; y < h; ++y)
            if (const int x = sidebar_start(img, y); x >= 0) rows_at[x].push_back(y);
        Size out;
        const auto most = std::max_element(rows_at.begin(), rows_at.end(),
                                           [](const auto& p, const auto& q) { return p.second.size() < q.second.size(); });
        if (most != rows_at.end() && most->first + 4 < w) {
            const int left = most->first, column = left + 4;
            const int seed = most->second[most->second.size() / 2];
            const auto same = [&](int y, int from) {
                const unsigned long px = XGetPixel(img, column, y);
                return sidebar_colour(px) && near(px, XGetPixel(img, column, from), 3);
            };
            int top = seed, bottom = seed;
            while (top > 0 && same(top - 1, top)) --top;
            while (bottom + 1 < h && same(bottom + 1, bottom)) ++bottom;
            out = {a.x + a.width - (x0 + left), bottom - top + 1};
        }
        XDestroyImage(img);
        return out;
    }
    bool save_screen(const std::string& path) {
        XImage* img = XGetImage(d_, root_, 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
        std::FILE* f = img ? std::fopen(path.c_str(), "wb") : nullptr;
        if (f) {
            std::fprintf(f, "P6\n%d %d\n255\n", kScreenWidth, kScreenHeight);
            std::vector<unsigned char> row(kScreenWidth * 3);
            for (int y = 0; y < kScreenHeight; ++y) {
                for (int x = 0; x < kScreenWidth; ++x) {
                    const unsigned long px = XGetPixel(img, x, y);
                    row[x * 3] = static_cast<unsigned char>(px >> 16);
                    row[x * 3 + 1] = static_cast<unsigned char>(px >> 8);
                    row[x * 3 + 2] = static_cast<unsigned char>(px);
                }
                std::fwrite(row.data(), 1, row.size(), f);
            }
            std::fclose(f);
        }
        if (img) XDestroyImage(img);
        return f != nullptr;
    }

    std::optional<Clock::time_point> mapped_at, shown_at;

private:
    Display* d_;
    Window root_;
    int damage_event_ = 0;
    Damage damage_;
    XserverRegion region_;
    Atom pid_atom_;
    std::vector<int> rows_;  // for each row read: where the sidebar starts in it now, or -1
    std::optional<Size> managed_size_;
    std::set<Window> managed_;
    Window window_ = 0;
    pid_t pid_ = 0;

    static int row_y(std::size_t i) { return kFirstRow + static_cast<int>(i) * kRowStride; }

    void wait(Clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::clamp<long long>(left + 1, 0, 1000)));
    }

    // Handles every queued event; true when something was drawn.
    bool drain() {
        bool damaged = false;
        while (XPending(d_)) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == damage_event_ + XDamageNotify) damaged = true;
            else if (ev.type == MapRequest) map(ev.xmaprequest.window);
            else if (ev.type == ConfigureRequest) configure(ev.xconfigurerequest);
            else if (ev.type == CirculateRequest) {
                if (ev.xcirculaterequest.place == PlaceOnTop) XRaiseWindow(d_, ev.xcirculaterequest.window);
                else XLowerWindow(d_, ev.xcirculaterequest.window);
            }
        }
        return damaged;
    }

    pid_t window_pid(Window w) {
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(d_, w, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left, &data) ==
                Success &&
            data) {
            if (items == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
            XFree(data);
        }
        return pid;
    }

    void map(Window w) {
        const bool ours = pid_ > 0 && window_pid(w) == pid_;
        if (ours && managed_size_) {
            XResizeWindow(d_, w, managed_size_->width, managed_size_->height);
            managed_.insert(w);
        }
        XMapWindow(d_, w);
        XFlush(d_);
        if (ours && !window_) {
            window_ = w;
            mapped_at = Clock::now();
        }
    }

    void configure(const XConfigureRequestEvent& r) {
        XWindowChanges ch{};
        ch.x = r.x;
        ch.y = r.y;
        ch.width = r.width;
        ch.height = r.height;
        ch.border_width = r.border_width;
        ch.sibling = r.above;
        ch.stack_mode = r.detail;
        unsigned long mask = r.value_mask;
        if (managed_.count(r.window)) {
            ch.width = managed_size_->width;
            ch.height = managed_size_->height;
            mask |= CWWidth | CWHeight;
        }
        XConfigureWindow(d_, r.window, static_cast<unsigned>(mask), &ch);
    }

    // Reads the rows that changed since the last look; true once enough rows show the sidebar.
    bool probe_damage() {
        XDamageSubtract(d_, damage_, None, region_);
        int n = 0;
        XRectangle* rects = XFixesFetchRegion(d_, region_, &n);
        std::vector<char> look(rows_.size(), 0);
        for (int i = 0; i < n; ++i) {
            const int y0 = rects[i].y, y1 = rects[i].y + rects[i].height;  // [y0, y1)
            for (int k = std::max(0, (y0 - kFirstRow + kRowStride - 1) / kRowStride);
                 k < static_cast<int>(rows_.size()) && row_y(k) < y1; ++k)
                look[k] = 1;
        }
        if (rects) XFree(rects);
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (look[i]) rows_[i] = probe_row(row_y(i));
        return showing();
    }

    int probe_row(int y) {
        XImage* img = XGetImage(d_, root_, 0, y, kScreenWidth, 1, AllPlanes, ZPixmap);
        if (!img) return -1;
        const int x = sidebar_start(img, 0);
        XDestroyImage(img);
        return x;
    }

    // The console's sidebar: a 220 px column whose vertical gradient (#0e122e to #06091a over #050715)
    // gives each screen row one colour across the column. A row shows it as a run of ~219 equal
    // pixels of that dark blue (its right border differs); returns where the run starts, or -1.
    static bool sidebar_colour(unsigned long px) {
        const int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
        return r >= 4 && r <= 16 && g >= 6 && g <= 20 && b >= 24 && b <= 50 && b - r >= 16;
    }
    static bool near(unsigned long a, unsigned long b, int by = 1) {
        for (int s = 0; s <= 16; s += 8)
            if (std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff)) > by) return false;
        return true;
    }
    static int sidebar_start(XImage* img, int y) {
        int run = 0, start = 0;
        unsigned long first = 0;
        for (int x = 0; x <= img->width; ++x) {
            const unsigned long px = x < img->width ? XGetPixel(img, x, y) : ~0ul;
            if (run > 0 && near(px, first)) {
                ++run;
                continue;
            }
            if (run >= 205 && run <= 222 && sidebar_colour(first)) return start;
            run = sidebar_colour(px) ? 1 : 0;
            first = px;
            start = x;
        }
        return -1;
    }
};

// ---- the preview server -----------------------------------------------------------------------

struct Preview {
    pid_t pid = -1;
    std::string url;
};

Preview start_preview(const std::string& exe) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    Preview p;
    p.pid = fork();
    if (p.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(exe.c_str(), exe.c_str(), "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') p.url += c;
    close(fds[0]);
    if (p.url.rfind("http://", 0) != 0) throw std::runtime_error("xiuhe-preview printed no address");
    return p;
}

// ---- one run ------------------------------------------------------------------------------------

struct Bench {
    std::string display;
    Preview preview;
    std::string policy_dir;
    std::string logs;
    std::chrono::milliseconds settle{2500};
    Desk* desk = nullptr;
};

// Ends the tree: the started process is asked first and given time to close as a user would close
// it (a usual start then finds its profile as it would), then whatever is left is killed.
void end_tree(Desk& desk, pid_t root, const std::set<pid_t>& ours_before, bool root_gone) {
    if (!root_gone) ::kill(root, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        root_gone = root_gone || gone(root);
        reap();
        if (root_gone) {
            auto tree = process_tree(root, ours_before);
            std::erase_if(tree, [](pid_t p) { return !fs::exists("/proc/" + std::to_string(p)); });
            if (tree.empty()) break;
        }
        desk.serve(Clock::now() + 20ms);
    }
    ::kill(-root, SIGKILL);
    for (pid_t p : process_tree(root, ours_before)) ::kill(p, SIGKILL);
    if (!root_gone) waitpid(root, nullptr, 0);
    desk.serve(Clock::now() + 100ms);
    reap();
}

Sample run_once(Bench& b, const Contender& c, Start start, const std::string& usual_home, Size window,
                bool warm_up, const std::string& shot) {
    std::optional<testing_x11::TempDir> fresh;
    if (start == Start::First) fresh.emplace();
    const std::string home = fresh ? fresh->path() : usual_home;
    const std::string log = b.logs + "/" + c.name + ".log";
    Desk& desk = *b.desk;
    desk.begin(c.sizing == Sizing::Manager ? std::optional<Size>(window) : std::nullopt);
    const auto ours_before = our_children();
    const long busy_before = busy_ticks(), ours_ticks_before = our_ticks(processes());
    Sample s;
    s.load1 = loadavg1();

    const auto t0 = Clock::now();
    const pid_t pid = spawn(c, c.args(home, b.preview.url, window), home, b.display, log, b.policy_dir);
    if (pid < 0) return s;
    desk.follow(pid);
    const auto outcome = desk.watch(t0 + 30s);
    const long others = (busy_ticks() - busy_before) - (our_ticks(processes()) - ours_ticks_before);
    if (outcome == Desk::Outcome::Shown) {
        s.shown = true;
        s.start_ms = ms_between(t0, *desk.shown_at);
        if (desk.mapped_at) s.window_ms = ms_between(t0, *desk.mapped_at);
        const double seconds = s.start_ms / 1000.0;
        s.others_cores = seconds > 0 ? std::max(0L, others) / double(sysconf(_SC_CLK_TCK)) / seconds : 0;
        s.loaded = s.others_cores > kLoadedCores;
        s.page = desk.page_area();
        if (!shot.empty()) desk.save_screen(shot);
        // Memory once it has settled, for usual starts (and warm-ups, which also fill the usual
        // home's caches: they need the time to write them).
        if (start == Start::Usual) {
            desk.serve(Clock::now() + (warm_up ? std::max(b.settle, 3000ms) : b.settle));
            const auto tree = process_tree(pid, ours_before);
            long pss = 0, uss = 0;
            for (pid_t p : tree) {
                pss += pss_kib(p);
                uss += uss_kib(p);
            }
            s.pss_mib = pss / 1024.0;
            s.uss_mib = uss / 1024.0;
            s.root_pss_mib = pss_kib(pid) / 1024.0;
            s.processes = static_cast<int>(tree.size());
            s.gl = gl_at_work(tree);
            if (c.served) {
                s.server_pss_mib = pss_kib(b.preview.pid) / 1024.0;
                s.server_uss_mib = uss_kib(b.preview.pid) / 1024.0;
            }
        }
    } else {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::fprintf(stderr, "startup_bench: %s (%s start) %s; its log:\n%s\n", c.name.c_str(), start_name(start),
                     outcome == Desk::Outcome::Exited ? "exited before the console showed"
                                                      : "did not show the console in 30 s",
                     text.substr(0, 4000).c_str());
    }
    end_tree(desk, pid, ours_before, outcome == Desk::Outcome::Exited);
    return s;
}

// ---- figures --------------------------------------------------------------------------------------

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const auto i = static_cast<std::size_t>(at);
    return i + 1 < v.size() ? v[i] + (at - double(i)) * (v[i + 1] - v[i]) : v[i];
}
double median(const std::vector<double>& v) { return quantile(v, 0.5); }

struct Interval {
    bool ok = false;
    double ratio = 0, lo = 0, hi = 0;
};

// The ratio of medians a ÷ b and its 95 % percentile bootstrap interval, each side resampled from
// its own runs. A fixed seed: the same runs give the same interval.
Interval ratio_interval(const std::vector<double>& a, const std::vector<double>& b) {
    Interval out;
    if (a.size() < 2 || b.size() < 2 || median(b) <= 0) return out;
    std::mt19937_64 rng(0x5eed);
    constexpr int kResamples = 10000;
    std::vector<double> ratios;
    ratios.reserve(kResamples);
    std::vector<double> ra(a.size()), rb(b.size());
    for (int i = 0; i < kResamples; ++i) {
        for (auto& x : ra) x = a[std::uniform_int_distribution<std::size_t>(0, a.size() - 1)(rng)];
        for (auto& x : rb) x = b[std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng)];
        const double mb = median(rb);
        if (mb > 0) ratios.push_back(median(ra) / mb);
    }
    out.ok = true;
    out.ratio = median(a) / median(b);
    out.lo = quantile(ratios, 0.025);
    out.hi = quantile(ratios, 0.975);
    return out;
}

std::string show(const Interval& i) {
    if (!i.ok) return "—";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2fx [%.2f–%.2f]", i.ratio, i.lo, i.hi);
    return buf;
}

// Met only when the whole interval meets the goal.
std::string verdict(const Interval& i, double limit) {
    if (!i.ok) return "no figures";
    if (i.hi <= limit) return "met";
    if (i.lo > limit) return "MISSED";
    return "not met (the interval spans the goal)";
}

}  // namespace

int main(int argc, char** argv) {
    std::string report, shots, only;
    int runs = 15;
    int settle_ms = 2500;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--report=", 0) == 0) report = a.substr(9);
        else if (a.rfind("--runs=", 0) == 0) runs = std::max(2, std::atoi(a.c_str() + 7));
        else if (a.rfind("--settle-ms=", 0) == 0) settle_ms = std::max(0, std::atoi(a.c_str() + 12));
        else if (a.rfind("--shots=", 0) == 0) shots = a.substr(8);
        else if (a.rfind("--only=", 0) == 0) only = "," + a.substr(7) + ",";
        else {
            std::fprintf(stderr, "usage: %s --report=FILE [--runs=N] [--settle-ms=N] [--shots=DIR] [--only=NAME,...]\n",
                         argv[0]);
            return 2;
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    signal(SIGPIPE, SIG_IGN);
    const auto bench_start = Clock::now();

    const auto host_args = [](const std::string&, const std::string&, Size) { return std::vector<std::string>{}; };
    const auto chromium_args = [](const std::string& mode) {
        return [mode](const std::string& home, const std::string& url, Size window) {
            return std::vector<std::string>{"--app=" + url,
                                            "--user-data-dir=" + home + "/chromium",
                                            "--window-size=" + std::to_string(window.width) + "," +
                                                std::to_string(window.height),
                                            "--no-first-run",
                                            "--no-default-browser-check",
                                            "--disable-background-networking",
                                            "--disable-component-update",
                                            "--disable-sync",
                                            "--password-store=basic",
                                            "--no-sandbox",  // we run as root here
                                            mode};
        };
    };
    const std::string no_gl = "no GL compositing", soft_gl = "software GL compositing";
    std::vector<Contender> contenders{
        {"host", "our host as it starts by default (`xiuhe-ai-bench`, local origin)", no_gl, XIUHE_BENCH_HOST,
         host_args},
        {"minibrowser", "MiniBrowser, `WEBKIT_DISABLE_COMPOSITING_MODE=1`", no_gl, MINIBROWSER,
         [](const std::string&, const std::string& url, Size) { return std::vector<std::string>{url}; },
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, Sizing::Manager, true},
        {"chromium", "Chromium `--app`, `--disable-gpu`", no_gl, CHROMIUM, chromium_args("--disable-gpu"), {},
         Sizing::Flag, true, true},
        {"host-gl", "our host, `WEBKIT_FORCE_COMPOSITING_MODE=1`", soft_gl, XIUHE_BENCH_HOST, host_args,
         {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}},
        {"chromium-gl", "Chromium `--app`, `--ignore-gpu-blocklist` (ANGLE on Mesa)", soft_gl, CHROMIUM,
         chromium_args("--ignore-gpu-blocklist"), {}, Sizing::Flag, true, true},
    };
    if (!only.empty())
        std::erase_if(contenders, [&](const Contender& c) { return only.find("," + c.name + ",") == std::string::npos; });
    if (contenders.empty()) {
        std::fprintf(stderr, "startup_bench: --only names no contender\n");
        return 2;
    }
    for (const auto& c : contenders)
        if (access(c.exe.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "startup_bench: %s is missing (%s)\n", c.label.c_str(), c.exe.c_str());
            return 1;
        }

    const std::string load_before = loadavg();
    testing_x11::XServer x(kScreenWidth, kScreenHeight);
    Desk desk(x.display());
    const testing_x11::TempDir policy, logs;
    write_policy_folder(policy.path());
    Bench b;
    b.display = x.display();
    b.preview = start_preview(XIUHE_PREVIEW);
    b.policy_dir = policy.path();
    b.logs = logs.path();
    b.settle = std::chrono::milliseconds(settle_ms);
    b.desk = &desk;
    if (!shots.empty()) fs::create_directories(shots);

    // Each contender's usual home, and the window size it is given (learnt in its warm-up).
    std::map<std::string, std::unique_ptr<testing_x11::TempDir>> homes;
    std::map<std::string, Size> window;
    for (const auto& c : contenders) {
        homes[c.name] = std::make_unique<testing_x11::TempDir>();
        window[c.name] = {kWindowWidth, kWindowHeight};
    }

    // Warm-up: one discarded usual start each puts the programs in the page cache and fills the
    // usual home. Our host's comes first: its page area is the one every peer is then sized to.
    Size target{kWindowWidth, kWindowHeight};
    std::map<std::string, Sample> warm_ups;
    for (const auto& c : contenders) {
        const Sample s = run_once(b, c, Start::Usual, homes[c.name]->path(), window[c.name], true, "");
        warm_ups[c.name] = s;
        if (c.name == "host" && s.page) target = s.page;
        if (c.sizing != Sizing::Itself && s.page)
            window[c.name] = {window[c.name].width + target.width - s.page.width,
                              window[c.name].height + target.height - s.page.height};
        std::fprintf(stderr, "startup_bench: warm-up %-12s %s %8.1f ms, page %s, window now %s\n", c.name.c_str(),
                     s.shown ? "shown" : "FAILED", s.start_ms, text(s.page).c_str(), text(window[c.name]).c_str());
        desk.serve(Clock::now() + 300ms);
    }

    // Interleaved: every round runs each contender's usual and first start, in an order that turns.
    struct Cell {
        const Contender* c;
        Start start;
    };
    std::vector<Cell> cells;
    for (const auto& c : contenders)
        for (Start st : {Start::Usual, Start::First}) cells.push_back({&c, st});
    std::map<std::pair<std::string, Start>, std::vector<Sample>> samples;
    for (int r = 0; r < runs; ++r)
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell& cell = cells[(i + static_cast<std::size_t>(r)) % cells.size()];
            const Contender& c = *cell.c;
            const std::string shot =
                (r == 0 && !shots.empty()) ? shots + "/" + c.name + "-" + start_name(cell.start) + ".ppm" : "";
            const auto began = Clock::now();
            const Sample s = run_once(b, c, cell.start, homes[c.name]->path(), window[c.name], false, shot);
            std::fprintf(stderr,
                         "startup_bench: run %2d %-12s %-5s %s %8.1f ms (mapped at %6.1f)  page %s  %6.1f MiB PSS  "
                         "others %.2f cores%s  (%.1f s in all)\n",
                         r, c.name.c_str(), start_name(cell.start), s.shown ? "shown" : "FAILED", s.start_ms,
                         s.window_ms, text(s.page).c_str(), s.pss_mib, s.others_cores, s.loaded ? "  LOADED" : "",
                         ms_between(began, Clock::now()) / 1000.0);
            samples[{c.name, cell.start}].push_back(s);
            desk.serve(Clock::now() + 300ms);
        }
    ::kill(b.preview.pid, SIGTERM);
    waitpid(b.preview.pid, nullptr, 0);
    const std::string load_after = loadavg();
    const double minutes = ms_between(bench_start, Clock::now()) / 60000.0;
    if (report.empty()) return 0;

    // ---- the report ----
    const auto shown = [&](const std::string& name, Start st) {
        std::vector<Sample> out;
        for (const auto& s : samples[{name, st}])
            if (s.shown) out.push_back(s);
        return out;
    };
    const auto values = [&](const std::string& name, Start st, double Sample::*field, bool unloaded_only = false) {
        std::vector<double> out;
        for (const auto& s : shown(name, st))
            if (!unloaded_only || !s.loaded) out.push_back(s.*field);
        return out;
    };
    const auto has = [&](const std::string& name) {
        return std::any_of(contenders.begin(), contenders.end(), [&](const Contender& c) { return c.name == name; });
    };
    const auto range = [](const std::vector<double>& v, const char* fmt) {
        if (v.empty()) return std::string("—");
        char buf[96];
        const std::string f = std::string(fmt) + " (" + fmt + "–" + fmt + ")";
        std::snprintf(buf, sizeof buf, f.c_str(), median(v), *std::min_element(v.begin(), v.end()),
                      *std::max_element(v.begin(), v.end()));
        return std::string(buf);
    };
    // The page areas seen in a cell's runs, most frequent first, with how many runs showed each.
    const auto pages = [&](const std::string& name, Start st) {
        std::map<std::pair<int, int>, int> count;
        for (const auto& s : shown(name, st)) ++count[{s.page.width, s.page.height}];
        std::vector<std::pair<int, std::pair<int, int>>> order;
        for (const auto& [size, n] : count) order.push_back({n, size});
        std::sort(order.rbegin(), order.rend());
        std::string out;
        for (const auto& [n, size] : order)
            out += (out.empty() ? "" : ", ") + text(Size{size.first, size.second}) + (order.size() > 1 ? " (" + std::to_string(n) + ")" : "");
        return out.empty() ? std::string("—") : out;
    };
    // In how many of its usual starts it rendered with GL.
    const auto gl = [&](const std::string& name) {
        const auto v = shown(name, Start::Usual);
        const auto n = std::count_if(v.begin(), v.end(), [](const Sample& s) { return s.gl; });
        return v.empty() ? std::string("—") : std::to_string(n) + "/" + std::to_string(v.size());
    };
    const auto flagged = [&](const std::string& name, Start st) {
        int n = 0;
        for (const auto& s : shown(name, st)) n += s.loaded;
        return n;
    };

    std::FILE* out = std::fopen(report.c_str(), "w");
    if (!out) return 1;
    int total = 0, total_loaded = 0, failed = 0;
    std::vector<double> others, load1;
    for (const auto& [key, v] : samples)
        for (const auto& s : v) {
            ++total;
            failed += !s.shown;
            total_loaded += s.shown && s.loaded;
            if (s.shown) others.push_back(s.others_cores);
            load1.push_back(s.load1);
        }
    std::fprintf(out,
                 "## Start-up and memory (startup_bench)\n\n"
                 "Time from fork to the console's sidebar on screen, under a private %d×%d Xvfb: the bench reads the "
                 "rows that X damage events on the root window report as changed, and is the display's window "
                 "manager (MiniBrowser, which has no size option, gets its window size before it is mapped). "
                 "%d runs per contender and start, interleaved round by round after one discarded warm-up each. "
                 "A *usual start* runs in a home of the contender's own, kept across its usual starts and warmed "
                 "by its warm-up (Mesa's shader cache, GStreamer's registry, fontconfig's cache, WebKit's and "
                 "Chromium's profiles all live in `HOME`/`XDG_*_HOME` there); a *first start ever* gets a fresh "
                 "empty home each run. Memory is the summed PSS (`smaps_rollup`) of the contender's whole process "
                 "tree %.1f s after the console showed (usual starts). The peers load the console from "
                 "`xiuhe-preview` (the same packed table over loopback HTTP), whose own memory is shown beside "
                 "theirs. Chromium is its real binary (`%s`, not Debian's wrapper script) with a managed policy "
                 "in a mount namespace of its own (`CommandLineFlagSecurityWarningsEnabled` off: no `--no-sandbox` "
                 "infobar; `TranslateEnabled` off: no Translate bubble). Every peer is sized so that its page "
                 "area (measured on screen from the console's full-height sidebar to the window's right edge) is "
                 "our host's. Ratios are ours ÷ the peer's medians with a 95 %% bootstrap interval (each side's "
                 "runs resampled, 10000 times); a goal is met only when the whole interval meets it.\n\n"
                 "**Headline pair: no GL compositing**, what users on machines without a GPU get: our host as "
                 "it starts by default (no compositing variable set), MiniBrowser with "
                 "`WEBKIT_DISABLE_COMPOSITING_MODE=1`, Chromium with `--disable-gpu`. Second pair, **software GL "
                 "compositing** on Mesa's llvmpipe: our host with `WEBKIT_FORCE_COMPOSITING_MODE=1` against "
                 "Chromium with `--ignore-gpu-blocklist` (ANGLE on Mesa's desktop GL; without it Chromium "
                 "blocklists llvmpipe and falls back to software compositing; `--use-angle=swiftshader` would "
                 "composite on SwiftShader instead).\n\n",
                 kScreenWidth, kScreenHeight, runs, settle_ms / 1000.0, CHROMIUM);

    // Usual start.
    std::fprintf(out,
                 "### Usual start (each contender's own caches warm)\n\n"
                 "| contender | pair | shown | start-up median (min–max) ms | PSS median (min–max) MiB | "
                 "preview server PSS MiB | processes | page area | GL at work | loaded runs |\n"
                 "|---|---|---:|---:|---:|---:|---:|---|---|---:|\n");
    for (const auto& c : contenders) {
        const auto v = shown(c.name, Start::Usual);
        int processes = 0;
        for (const auto& s : v) processes = std::max(processes, s.processes);
        std::fprintf(out, "| %s | %s | %zu/%d | %s | %s | %s | %d | %s | %s | %d |\n", c.label.c_str(), c.pair.c_str(),
                     v.size(), runs, range(values(c.name, Start::Usual, &Sample::start_ms), "%.0f").c_str(),
                     range(values(c.name, Start::Usual, &Sample::pss_mib), "%.1f").c_str(),
                     c.served ? range(values(c.name, Start::Usual, &Sample::server_pss_mib), "%.1f").c_str() : "—",
                     processes, pages(c.name, Start::Usual).c_str(), gl(c.name).c_str(), flagged(c.name, Start::Usual));
    }
    std::fprintf(out, "\nTarget page area (our host's, from its warm-up): %s. Window sizes given: ", text(target).c_str());
    for (const auto& c : contenders)
        if (c.sizing != Sizing::Itself)
            std::fprintf(out, "%s %s (%s); ", c.name.c_str(), text(window[c.name]).c_str(),
                         c.sizing == Sizing::Flag ? "`--window-size`" : "by the bench as window manager, before mapping");
    std::fprintf(out, "our host sizes its own window.\n");
    std::fprintf(out,
                 "\n*GL at work*: in how many usual starts the tree had Mesa's llvmpipe threads running (they start "
                 "when a GL context draws; WebKit maps Mesa's driver even with compositing off, so loaded libraries "
                 "would not tell).\n");
    if (has("host")) {
        const auto v = shown("host", Start::Usual);
        if (std::any_of(v.begin(), v.end(), [](const Sample& s) { return s.gl; }))
            std::fprintf(out,
                         "\n**Note:** our host's default start rendered with GL here (llvmpipe), so in this run "
                         "the headline pair does not compare like with like.\n");
    }

    // First start.
    std::fprintf(out,
                 "\n### First start ever (a fresh empty home each run)\n\n"
                 "| contender | shown | start-up median (min–max) ms | ÷ its own usual start | page area | loaded runs |\n"
                 "|---|---:|---:|---:|---|---:|\n");
    for (const auto& c : contenders)
        std::fprintf(out, "| %s | %zu/%d | %s | %s | %s | %d |\n", c.label.c_str(), shown(c.name, Start::First).size(),
                     runs, range(values(c.name, Start::First, &Sample::start_ms), "%.0f").c_str(),
                     show(ratio_interval(values(c.name, Start::First, &Sample::start_ms),
                                         values(c.name, Start::Usual, &Sample::start_ms)))
                         .c_str(),
                     pages(c.name, Start::First).c_str(), flagged(c.name, Start::First));

    // Ratios.
    struct Versus {
        std::string ours, peer;
    };
    std::vector<Versus> pairs;
    for (const auto& [o, p] : std::vector<std::pair<std::string, std::string>>{{"host", "minibrowser"},
                                                                               {"host", "chromium"},
                                                                               {"host-gl", "chromium-gl"},
                                                                               {"host", "host-gl"}})
        if (has(o) && has(p)) pairs.push_back({o, p});
    std::fprintf(out,
                 "\n### Ratios, ours ÷ the peer's (medians, 95 %% interval)\n\n"
                 "| ours | against | start-up, usual | start-up, first start | PSS, usual | PSS, usual, peer + "
                 "preview server |\n|---|---|---:|---:|---:|---:|\n");
    for (const auto& v : pairs) {
        std::vector<double> with_server;
        for (const auto& s : shown(v.peer, Start::Usual)) with_server.push_back(s.pss_mib + s.server_pss_mib);
        const bool served = std::any_of(contenders.begin(), contenders.end(),
                                        [&](const Contender& c) { return c.name == v.peer && c.served; });
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", v.ours.c_str(), v.peer.c_str(),
                     show(ratio_interval(values(v.ours, Start::Usual, &Sample::start_ms),
                                         values(v.peer, Start::Usual, &Sample::start_ms)))
                         .c_str(),
                     show(ratio_interval(values(v.ours, Start::First, &Sample::start_ms),
                                         values(v.peer, Start::First, &Sample::start_ms)))
                         .c_str(),
                     show(ratio_interval(values(v.ours, Start::Usual, &Sample::pss_mib),
                                         values(v.peer, Start::Usual, &Sample::pss_mib)))
                         .c_str(),
                     served ? show(ratio_interval(values(v.ours, Start::Usual, &Sample::pss_mib), with_server)).c_str()
                            : "—");
    }

    // Goals.
    struct Goal {
        std::string what, ours, peer;
        Start ours_start, peer_start;
        double Sample::*field;
        double limit;
    };
    std::vector<Goal> goals{
        {"start-up ≤ 0.7× Chromium app mode (headline pair)", "host", "chromium", Start::Usual, Start::Usual,
         &Sample::start_ms, 0.7},
        {"start-up ≤ 1.0× MiniBrowser (headline pair)", "host", "minibrowser", Start::Usual, Start::Usual,
         &Sample::start_ms, 1.0},
        {"PSS of the whole tree ≤ 0.6× Chromium app mode (headline pair)", "host", "chromium", Start::Usual,
         Start::Usual, &Sample::pss_mib, 0.6},
        {"first start (empty caches) ≤ 1.5× our own usual start", "host", "host", Start::First, Start::Usual,
         &Sample::start_ms, 1.5},
        {"start-up ≤ 0.7× Chromium app mode (software GL pair)", "host-gl", "chromium-gl", Start::Usual,
         Start::Usual, &Sample::start_ms, 0.7},
        {"PSS of the whole tree ≤ 0.6× Chromium app mode (software GL pair)", "host-gl", "chromium-gl",
         Start::Usual, Start::Usual, &Sample::pss_mib, 0.6},
    };
    std::fprintf(out,
                 "\n### Goals\n\n| goal | ratio [95 %% interval] | result | without loaded runs |\n"
                 "|---|---:|---|---:|\n");
    for (const auto& g : goals) {
        if (!has(g.ours) || !has(g.peer)) continue;
        const auto all = ratio_interval(values(g.ours, g.ours_start, g.field), values(g.peer, g.peer_start, g.field));
        const auto a = values(g.ours, g.ours_start, g.field, true), p = values(g.peer, g.peer_start, g.field, true);
        // Only when enough runs are left on both sides to say anything.
        const std::string calm = a.size() >= 8 && p.size() >= 8
                                     ? show(ratio_interval(a, p)) + ", " + verdict(ratio_interval(a, p), g.limit)
                                     : "too few (" + std::to_string(a.size()) + " and " + std::to_string(p.size()) + ")";
        std::fprintf(out, "| %s | %s | %s | %s |\n", g.what.c_str(), show(all).c_str(), verdict(all, g.limit).c_str(),
                     calm.c_str());
    }

    // Where it goes.
    std::fprintf(out,
                 "\n### Where it goes (usual start, medians)\n\n"
                 "PSS splits a shared library's pages among every process on the machine that maps them, so other "
                 "programs running the same engine lower it; USS (pages no other process maps) does not move with "
                 "them, but leaves out what a tree's own processes share (Chromium's zygote children). The preview "
                 "server serves the peers only; our host serves itself.\n\n"
                 "| contender | window mapped (ms) | window → console (ms) | PSS, process started (MiB) | PSS, its "
                 "helpers (MiB) | USS, whole tree (MiB) | preview server PSS / USS (MiB) |\n"
                 "|---|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& c : contenders) {
        std::vector<double> mapped, rest, helpers, server_uss;
        for (const auto& s : shown(c.name, Start::Usual)) {
            if (s.window_ms > 0) {
                mapped.push_back(s.window_ms);
                rest.push_back(s.start_ms - s.window_ms);
            }
            helpers.push_back(s.pss_mib - s.root_pss_mib);
        }
        char server[64] = "—";
        if (c.served)
            std::snprintf(server, sizeof server, "%.1f / %.1f", median(values(c.name, Start::Usual, &Sample::server_pss_mib)),
                          median(values(c.name, Start::Usual, &Sample::server_uss_mib)));
        std::fprintf(out, "| %s | %.0f | %.0f | %.1f | %.1f | %.1f | %s |\n", c.name.c_str(), median(mapped),
                     median(rest), median(values(c.name, Start::Usual, &Sample::root_pss_mib)), median(helpers),
                     median(values(c.name, Start::Usual, &Sample::uss_mib)), server);
    }

    // Load.
    std::fprintf(out,
                 "\n### Load\n\n"
                 "A run is flagged as loaded when processes other than the bench and what it started used more "
                 "than %.2f of a core on average while it started (from `/proc/*/stat`; the machine has %ld "
                 "cores). %d of %d runs were flagged; %d failed. Other processes' CPU per run: median %.2f, "
                 "max %.2f cores. One-minute load average as runs began (the bench's own runs raise it too): "
                 "median %.2f, max %.2f; before / after the section: %s / %s. This section took %.1f min.\n\n",
                 kLoadedCores, sysconf(_SC_NPROCESSORS_ONLN), total_loaded, total, failed, median(others),
                 others.empty() ? 0.0 : *std::max_element(others.begin(), others.end()), median(load1),
                 load1.empty() ? 0.0 : *std::max_element(load1.begin(), load1.end()), load_before.c_str(),
                 load_after.c_str(), minutes);

    // Every run.
    std::fprintf(out, "Every run's start-up (ms; `*` loaded, `x` failed):\n\n");
    for (const auto& c : contenders)
        for (Start st : {Start::Usual, Start::First}) {
            std::fprintf(out, "- %s, %s start: ", c.name.c_str(), start_name(st));
            bool first = true;
            for (const auto& s : samples[{c.name, st}]) {
                if (s.shown) std::fprintf(out, "%s%.0f%s", first ? "" : ", ", s.start_ms, s.loaded ? "*" : "");
                else std::fprintf(out, "%sx", first ? "" : ", ");
                first = false;
            }
            std::fprintf(out, "\n");
        }
    std::fprintf(out, "\nWarm-up runs (discarded; ms): ");
    for (const auto& c : contenders)
        std::fprintf(out, "%s %.0f; ", c.name.c_str(), warm_ups[c.name].shown ? warm_ups[c.name].start_ms : 0.0);
    std::fprintf(out, "\n\n");
    std::fclose(out);
    return 0;  // a contender that never showed the console is in the tables (shown n/N) and on stderr
}
