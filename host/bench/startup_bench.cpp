// Cold start to the console on screen, and memory once it has settled, for our host against two peers
// showing the same console: WebKitGTK's MiniBrowser (the same engine with nothing around it) and
// Chromium in app mode (what a bundled-browser desktop app costs). Both peers load it from the
// preview tool, which serves the same packed table over loopback HTTP.
//
// The measurement is the same black box for every contender: the clock starts just before fork, and
// stops when the screen shows the console's sidebar (polled with XGetImage). Runs interleave, each in
// a fresh profile folder; one discarded warm-up run each first puts the programs in the page cache.
// Memory is the summed PSS of the contender's whole process tree a few seconds after the console shows.
//
//   startup_bench --report=FILE [--runs=N] [--settle-ms=N] [--shots=DIR]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x11_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr int kWindowWidth = 1280, kWindowHeight = 820;  // our main window's size; the peers get the same

struct Contender {
    std::string name;   // short, for files
    std::string label;  // for the report
    std::string exe;
    std::function<std::vector<std::string>(const std::string& profile, const std::string& preview_url)> args;
    std::vector<std::pair<std::string, std::string>> env = {};
    bool resize = false;  // it has no size option: brought to our window's size as soon as it maps
};

struct Sample {
    bool shown = false;
    double start_ms = 0;
    double window_ms = 0;  // its first top-level window mapped (before anything is painted in it)
    double pss_mib = 0;
    double root_pss_mib = 0;  // the process started (the UI or browser process) alone
    double uss_mib = 0;
    int processes = 0;
};

// ---- processes ---------------------------------------------------------------------------------

// The GL shader cache belongs to the machine's user, not to an application profile: it is shared by
// all runs (and warmed by the warm-up runs), as on a desktop where it persists across programs.
std::string g_shader_cache;

pid_t spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& profile,
            const std::string& display, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& extra_env) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        // The same environment for every contender: a fresh home, no session bus, X11.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("HOME", profile.c_str(), 1);
        setenv("XDG_DATA_HOME", (profile + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (profile + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (profile + "/config").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("MESA_SHADER_CACHE_DIR", g_shader_cache.c_str(), 1);
        for (const auto& [k, v] : extra_env) setenv(k.c_str(), v.c_str(), 1);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

std::map<pid_t, pid_t> parents() {
    std::map<pid_t, pid_t> ppid;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        ppid[std::stoi(name)] = parent;
    }
    return ppid;
}

// The contender's processes: its descendants, and whatever left them and was handed to us (we are
// the subreaper), apart from the processes we had before it started.
std::set<pid_t> process_tree(pid_t root, const std::set<pid_t>& ours_before) {
    const auto ppid = parents();
    std::set<pid_t> tree{root};
    for (const auto& [pid, parent] : ppid)
        if (parent == getpid() && !ours_before.count(pid)) tree.insert(pid);
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : ppid)
            if (tree.count(parent) && !tree.count(pid)) {
                tree.insert(pid);
                grew = true;
            }
    }
    return tree;
}

std::set<pid_t> our_children() {
    std::set<pid_t> out;
    for (const auto& [pid, parent] : parents())
        if (parent == getpid()) out.insert(pid);
    return out;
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

void reap() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void end_tree(pid_t root, const std::set<pid_t>& ours_before) {
    auto tree = process_tree(root, ours_before);
    ::kill(-root, SIGTERM);
    for (pid_t p : tree) ::kill(p, SIGTERM);
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline) {
        reap();
        tree = process_tree(root, ours_before);
        std::erase_if(tree, [](pid_t p) { return !fs::exists("/proc/" + std::to_string(p)); });
        if (tree.empty() || (tree.size() == 1 && !fs::exists("/proc/" + std::to_string(root)))) break;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(-root, SIGKILL);
    for (pid_t p : process_tree(root, ours_before)) ::kill(p, SIGKILL);
    waitpid(root, nullptr, 0);
    std::this_thread::sleep_for(100ms);
    reap();
}

// ---- the screen ----------------------------------------------------------------------------------

// The console's sidebar: a 220 px column whose vertical gradient (#0e122e to #06091a over #050715)
// gives each screen row one colour across the column. A row shows it as a run of ~219 equal pixels
// of that dark blue; several such rows mean the console is painted.
class SidebarProbe {
public:
    explicit SidebarProbe(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (!d_) throw std::runtime_error("cannot open " + display);
        root_ = DefaultRootWindow(d_);
    }
    ~SidebarProbe() { XCloseDisplay(d_); }

    bool shown() {
        int rows = 0;
        for (int y = 3; y < kScreenHeight; y += 9) {
            XImage* img = XGetImage(d_, root_, 0, y, kScreenWidth, 1, AllPlanes, ZPixmap);
            if (!img) continue;
            if (row_has_sidebar(img)) ++rows;
            XDestroyImage(img);
            if (rows >= 4) return true;
        }
        return false;
    }

    // A viewable top-level window whose _NET_WM_PID is `pid`, or 0.
    Window window_mapped(pid_t pid) {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (!XQueryTree(d_, root_, &root, &parent, &children, &n)) return 0;
        const Atom wm_pid = XInternAtom(d_, "_NET_WM_PID", False);
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(d_, children[i], &attrs) || attrs.map_state != IsViewable) continue;
            Atom type;
            int format;
            unsigned long items, left;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, children[i], wm_pid, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                   &left, &data) == Success && data) {
                if (items == 1 && format == 32 && *reinterpret_cast<long*>(data) == pid) found = children[i];
                XFree(data);
            }
        }
        if (children) XFree(children);
        return found;
    }

    void resize(Window w, int width, int height) {
        XResizeWindow(d_, w, width, height);
        XSync(d_, False);
    }

private:
    Display* d_;
    Window root_;

    static bool sidebar_colour(unsigned long px) {
        const int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
        return r >= 4 && r <= 16 && g >= 6 && g <= 20 && b >= 24 && b <= 50 && b - r >= 16;
    }
    static bool near(unsigned long a, unsigned long b) {
        for (int s = 0; s <= 16; s += 8)
            if (std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff)) > 1) return false;
        return true;
    }
    static bool row_has_sidebar(XImage* img) {
        int run = 0;
        unsigned long first = 0;
        for (int x = 0; x <= img->width; ++x) {
            const unsigned long px = x < img->width ? XGetPixel(img, x, 0) : ~0ul;
            if (run > 0 && near(px, first)) {
                ++run;
                continue;
            }
            if (run >= 205 && run <= 222 && sidebar_colour(first)) return true;
            run = sidebar_colour(px) ? 1 : 0;
            first = px;
        }
        return false;
    }
};

// ---- one run ------------------------------------------------------------------------------------

Sample run_once(const Contender& c, const std::string& display, const std::string& preview_url,
                std::chrono::milliseconds settle, const std::string& shot) {
    testing_x11::TempDir profile;
    const auto ours_before = our_children();
    SidebarProbe probe(display);
    Sample s;
    const auto t0 = Clock::now();
    const pid_t pid = spawn(c.exe, c.args(profile.path(), preview_url), profile.path(), display,
                            profile.path() + "/log.txt", c.env);
    if (pid < 0) return s;
    const auto since_start = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
    while (Clock::now() - t0 < 30s) {
        if (s.window_ms == 0)
            if (const Window w = probe.window_mapped(pid)) {
                s.window_ms = since_start();
                if (c.resize) probe.resize(w, kWindowWidth, kWindowHeight);
            }
        if (probe.shown()) {
            s.shown = true;
            s.start_ms = since_start();
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(3ms);
    }
    if (s.shown) {
        std::this_thread::sleep_for(settle);
        long kib = 0, uss = 0;
        const auto tree = process_tree(pid, ours_before);
        for (pid_t p : tree) {
            kib += pss_kib(p);
            uss += uss_kib(p);
        }
        s.pss_mib = kib / 1024.0;
        s.uss_mib = uss / 1024.0;
        s.root_pss_mib = pss_kib(pid) / 1024.0;
        s.processes = static_cast<int>(tree.size());
        if (!shot.empty()) {
            // What the probe saw, for a person to check (xwd would do; one frame from X is enough).
            Display* d = XOpenDisplay(display.c_str());
            if (d) {
                XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
                if (std::FILE* f = img ? std::fopen(shot.c_str(), "wb") : nullptr) {
                    std::fprintf(f, "P6\n%d %d\n255\n", kScreenWidth, kScreenHeight);
                    for (int y = 0; y < kScreenHeight; ++y)
                        for (int x = 0; x < kScreenWidth; ++x) {
                            const unsigned long px = XGetPixel(img, x, y);
                            const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                                          static_cast<unsigned char>(px >> 8),
                                                          static_cast<unsigned char>(px)};
                            std::fwrite(rgb, 1, 3, f);
                        }
                    std::fclose(f);
                }
                if (img) XDestroyImage(img);
                XCloseDisplay(d);
            }
        }
    } else {
        std::ifstream log(profile.path() + "/log.txt");
        std::string text((std::istreambuf_iterator<char>(log)), {});
        std::fprintf(stderr, "startup_bench: %s did not show the console in 30 s; its log:\n%s\n", c.label.c_str(),
                     text.substr(0, 4000).c_str());
    }
    end_tree(pid, ours_before);
    return s;
}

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

// ---- figures --------------------------------------------------------------------------------------

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadavg() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::string goal(double ratio, double limit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "≤ %.2fx: %s", limit, ratio <= limit ? "met" : "MISSED");
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::string report, shots;
    int runs = 7;
    int settle_ms = 3000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--report=", 0) == 0) report = a.substr(9);
        else if (a.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--settle-ms=", 0) == 0) settle_ms = std::atoi(a.c_str() + 12);
        else if (a.rfind("--shots=", 0) == 0) shots = a.substr(8);
        else {
            std::fprintf(stderr, "usage: %s --report=FILE [--runs=N] [--settle-ms=N] [--shots=DIR]\n", argv[0]);
            return 2;
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    signal(SIGPIPE, SIG_IGN);

    const std::vector<Contender> contenders{
        {"host", "our host (`xiuhe-ai-bench`, local origin)", XIUHE_BENCH_HOST,
         [](const std::string&, const std::string&) { return std::vector<std::string>{}; }},
        {"host-nogl", "our host, GL compositing off (`WEBKIT_DISABLE_COMPOSITING_MODE=1`; for comparison)",
         XIUHE_BENCH_HOST, [](const std::string&, const std::string&) { return std::vector<std::string>{}; },
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}},
        {"minibrowser", "WebKitGTK MiniBrowser, preview server", MINIBROWSER,
         [](const std::string&, const std::string& url) { return std::vector<std::string>{url}; }, {}, true},
        {"chromium", "Chromium `--app`, preview server", CHROMIUM,
         [](const std::string& profile, const std::string& url) {
             return std::vector<std::string>{"--app=" + url,
                                             "--user-data-dir=" + profile + "/chromium",
                                             "--window-size=" + std::to_string(kWindowWidth) + "," + std::to_string(kWindowHeight),
                                             "--no-first-run",
                                             "--no-default-browser-check",
                                             "--disable-background-networking",
                                             "--disable-component-update",
                                             "--disable-sync",
                                             "--password-store=basic",
                                             "--disable-features=Translate",
                                             "--disable-gpu",
                                             "--no-sandbox"};  // we run as root here
         }},
    };
    for (const auto& c : contenders)
        if (access(c.exe.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "startup_bench: %s is missing (%s)\n", c.label.c_str(), c.exe.c_str());
            return 1;
        }

    const std::string load_before = loadavg();
    testing_x11::XServer x(kScreenWidth, kScreenHeight);
    const testing_x11::TempDir shader_cache;
    g_shader_cache = shader_cache.path();
    const Preview preview = start_preview(XIUHE_PREVIEW);
    const auto settle = std::chrono::milliseconds(settle_ms);
    if (!shots.empty()) fs::create_directories(shots);

    std::map<std::string, std::vector<Sample>> samples;
    std::map<std::string, Sample> first_runs;  // empty shader cache
    for (int r = -1; r < runs; ++r) {  // run -1: warm-up, discarded
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            const auto& c = contenders[(i + static_cast<std::size_t>(r + 1)) % contenders.size()];
            const std::string shot = (r == 0 && !shots.empty()) ? shots + "/" + c.name + ".ppm" : "";
            const Sample s = run_once(c, x.display(), preview.url, r < 0 ? 500ms : settle, shot);
            std::fprintf(stderr, "startup_bench: run %d %-12s %s %8.1f ms %8.1f MiB PSS in %d processes\n", r,
                         c.name.c_str(), s.shown ? "shown" : "FAILED", s.start_ms, s.pss_mib, s.processes);
            if (r >= 0) samples[c.name].push_back(s);
            else first_runs[c.name] = s;
            std::this_thread::sleep_for(500ms);
        }
    }
    ::kill(preview.pid, SIGTERM);
    waitpid(preview.pid, nullptr, 0);
    const std::string load_after = loadavg();

    struct Figures {
        double start_med = 0, start_min = 0, start_max = 0, pss_med = 0, pss_min = 0, pss_max = 0;
        double window_med = 0, root_pss_med = 0, uss_med = 0;
        int ok = 0, processes = 0;
        std::string starts;
    };
    std::map<std::string, Figures> fig;
    for (const auto& c : contenders) {
        std::vector<double> t, m, w, rm, um;
        Figures f;
        for (const auto& s : samples[c.name]) {
            if (!s.shown) continue;
            t.push_back(s.start_ms);
            m.push_back(s.pss_mib);
            if (s.window_ms > 0) w.push_back(s.window_ms);
            rm.push_back(s.root_pss_mib);
            um.push_back(s.uss_mib);
            f.processes = std::max(f.processes, s.processes);
            f.starts += (f.starts.empty() ? "" : ", ") + std::to_string(static_cast<int>(s.start_ms + 0.5));
        }
        f.ok = static_cast<int>(t.size());
        if (!t.empty()) {
            f.start_med = median(t);
            f.start_min = *std::min_element(t.begin(), t.end());
            f.start_max = *std::max_element(t.begin(), t.end());
            f.pss_med = median(m);
            f.window_med = median(w);
            f.root_pss_med = median(rm);
            f.uss_med = median(um);
            f.pss_min = *std::min_element(m.begin(), m.end());
            f.pss_max = *std::max_element(m.begin(), m.end());
        }
        fig[c.name] = f;
    }
    if (report.empty()) return 0;

    std::FILE* out = std::fopen(report.c_str(), "w");
    if (!out) return 1;
    const auto& host = fig["host"];
    std::fprintf(out,
                 "## Cold start and memory (startup_bench)\n\n"
                 "Time from fork to the console's sidebar on screen (XGetImage polling of a private %dx%d Xvfb),\n"
                 "%d interleaved runs per contender after one discarded warm-up each, a fresh profile folder per run;\n"
                 "memory is the summed PSS (`smaps_rollup`) of the contender's whole process tree %.1f s after the\n"
                 "console showed. The peers load the console from `xiuhe-preview` (same packed table over loopback\n"
                 "HTTP; the server's own memory is not counted). Every window is %dx%d (Chromium by `--window-size`,\n"
                 "MiniBrowser resized as it maps). No GPU here: WebKit composites with Mesa's llvmpipe, Chromium runs\n"
                 "`--disable-gpu`; the GL shader cache is shared by all runs. Load average before/after: %s / %s.\n\n"
                 "| contender | shown | start-up median (min–max) ms | ours ÷ it | PSS median (min–max) MiB | ours ÷ it | processes |\n"
                 "|---|---:|---:|---:|---:|---:|---:|\n",
                 kScreenWidth, kScreenHeight, runs, settle_ms / 1000.0, kWindowWidth, kWindowHeight,
                 load_before.c_str(), load_after.c_str());
    for (const auto& c : contenders) {
        const auto& f = fig[c.name];
        const double rt = f.start_med > 0 ? host.start_med / f.start_med : 0;
        const double rm = f.pss_med > 0 ? host.pss_med / f.pss_med : 0;
        std::fprintf(out, "| %s | %d/%d | %.0f (%.0f–%.0f) | %.2fx | %.1f (%.1f–%.1f) | %.2fx | %d |\n",
                     c.label.c_str(), f.ok, runs, f.start_med, f.start_min, f.start_max, rt, f.pss_med, f.pss_min,
                     f.pss_max, rm, f.processes);
    }
    const auto& mb = fig["minibrowser"];
    const auto& cr = fig["chromium"];
    const auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 1e9; };
    std::fprintf(out, "\nEvery run's start-up (ms): ");
    for (const auto& c : contenders) std::fprintf(out, "%s %s; ", c.name.c_str(), fig[c.name].starts.c_str());
    std::fprintf(out,
                 "\n\nWhere it goes (medians). PSS splits a shared library's pages among every process on the "
                 "machine that maps them, so other programs running the same engine lower it; USS (pages no other "
                 "process maps) does not move with them, but leaves out what a tree's own processes share (Chromium's "
                 "zygote children):\n\n"
                 "| contender | window mapped (ms) | window → console (ms) | PSS, process started (MiB) | "
                 "PSS, its helpers (MiB) | USS, whole tree (MiB) |\n|---|---:|---:|---:|---:|---:|\n");
    for (const auto& c : contenders) {
        const auto& f = fig[c.name];
        std::fprintf(out, "| %s | %.0f | %.0f | %.1f | %.1f | %.1f |\n", c.name.c_str(), f.window_med,
                     f.window_med > 0 ? f.start_med - f.window_med : 0.0, f.root_pss_med, f.pss_med - f.root_pss_med,
                     f.uss_med);
    }
    std::fprintf(out, "\nWarm-up runs (empty GL shader cache, not in the figures above; ms): ");
    for (const auto& c : contenders)
        std::fprintf(out, "%s %.0f; ", c.name.c_str(), first_runs[c.name].shown ? first_runs[c.name].start_ms : 0.0);
    std::fprintf(out,
                 "\n\n| goal | figure | result |\n|---|---:|---|\n"
                 "| start-up vs MiniBrowser | %.2fx | %s |\n"
                 "| start-up vs Chromium app mode | %.2fx | %s |\n"
                 "| memory vs MiniBrowser | %.2fx | %s |\n"
                 "| memory vs Chromium app mode | %.2fx | %s |\n\n",
                 ratio(host.start_med, mb.start_med), goal(ratio(host.start_med, mb.start_med), 1.05).c_str(),
                 ratio(host.start_med, cr.start_med), goal(ratio(host.start_med, cr.start_med), 0.6).c_str(),
                 ratio(host.pss_med, mb.pss_med), goal(ratio(host.pss_med, mb.pss_med), 1.05).c_str(),
                 ratio(host.pss_med, cr.pss_med), goal(ratio(host.pss_med, cr.pss_med), 0.5).c_str());
    std::fclose(out);
    return 0;  // a contender that never showed the console is in the table (shown 0/N) and on stderr
}
