/*
 * Starts programs and a private Xvfb server as child processes, drives the programs through
 * xdotool and Xlib, and compares what the screen shows with expected pictures. Desktop owns the
 * server and one Xlib connection to it; Program owns one child and the files that take its output.
 * Waiting goes through poll_until, and children are collected by reap, whose result Program keeps
 * so that a finished pid is not asked about again. Window lookups and screen grabs come from
 * xshot, and the picture helpers at the end work on plain Image values. Setup and tool failures
 * throw through fail, while a wait that runs out reports it in its return value.
 */
#include "harness.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

// Must not be reached in a forked child: throwing there would unwind a second copy of the test.
// The children leave through _exit instead.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("e2e: " + what); }

// A file that cannot be opened gives empty text, not an error, so callers have to cope with an
// empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment for a child: ours, with these variables replaced or removed.
std::vector<std::string> child_env(const EnvChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        bool replaced = false;
        // The comparison includes the "=", so a change to DISPLAY leaves a variable such as
        // DISPLAY_X alone. Inherited entries for a changed name are dropped here, which keeps
        // duplicates out of the result.
        for (const auto& [k, v] : changes)
            if (kv.compare(0, k.size() + 1, k + "=") == 0) replaced = true;
        if (!replaced) env.push_back(kv);
    }
    // A change without a value adds nothing back, and that is how a variable gets removed.
    for (const auto& [k, v] : changes)
        if (v) env.push_back(k + "=" + *v);
    return env;
}

// Builds the null-terminated pointer array that the exec calls expect. The pointers lead into the
// strings of `v`, so `v` must outlive the result and stay unmodified.
std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A window of a program that just crashed is no reason to end the test
// process, which is what Xlib's default error handler does.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// An exit and a death by signal are the two ways to be finished; another status gives an empty
// result, which reap takes as still running.
std::optional<ExitStatus> decode(int status) {
    if (WIFEXITED(status)) return ExitStatus{true, WEXITSTATUS(status), 0};
    if (WIFSIGNALED(status)) return ExitStatus{false, 0, WTERMSIG(status)};
    return std::nullopt;
}

// Waits for a child up to `timeout`; empty if it still runs.
std::optional<ExitStatus> reap(pid_t pid, std::chrono::milliseconds timeout) {
    std::optional<ExitStatus> out;
    // poll_until looks before it checks the time, so a timeout of 0ms makes this a single look
    // that does not block.
    poll_until(
        [&] {
            int status = 0;
            // With WNOHANG the call returns 0 while the child runs, which leaves `out` empty and
            // the polling going.
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) out = decode(status);
            else if (r < 0) out = ExitStatus{false, 0, 0};  // not ours any more
            return out.has_value();
        },
        timeout, 2ms);
    return out;
}

}  // namespace

// The environment variable wins over the path compiled in, so built tests can be pointed at other
// binaries without a rebuild.
std::string bin_dir() {
    if (const char* d = std::getenv("E2E_BIN_DIR")) return d;
    return E2E_BIN_DIR;
}

std::string samples_dir() {
    if (const char* d = std::getenv("E2E_SAMPLES_DIR")) return d;
    return E2E_SAMPLES_DIR;
}

std::string source_dir() { return E2E_SOURCE_DIR; }

// The condition is tested before the clock, so it runs at least once and gets a last chance after
// the final sleep. With a timeout of 50ms, a step of 20ms and a quick condition, the looks come at
// about 0, 20, 40 and 60ms, and then it gives up. The wait can thus overshoot by a step plus the
// time the condition itself takes.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout, std::chrono::milliseconds step) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

// Finds a display name that nobody answers on. The number is not reserved, so the answer describes
// the moment of the check.
std::string unused_display() {
    // High numbers, away from the ones Xvfb -displayfd hands out first.
    for (int n = 4242; n < 4342; ++n) {
        const std::string name = ":" + std::to_string(n);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
        // A server need not have a socket file under /tmp, so a number without one is also tried
        // with a real connection.
        if (Display* d = XOpenDisplay(name.c_str())) {
            XCloseDisplay(d);
            continue;
        }
        return name;
    }
    fail("every display number tried has a server");
}

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable string, and
    // it holds the final name afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) fail("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor; the error is dropped.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string describe(const ExitStatus& s) {
    if (s.exited) return "exit code " + std::to_string(s.code);
    return "killed by signal " + std::to_string(s.signal) + " (" + strsignal(s.signal) + ")";
}

// ---------------------------------------------------------------- Program

Program::Program(const std::string& exe, const std::string& workdir, const std::string& display,
                 const std::vector<std::string>& args)
    : Program(exe, workdir,
              EnvChanges{{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}}, args) {}

Program::Program(const std::string& exe, const std::string& workdir, const EnvChanges& env,
                 const std::vector<std::string>& args) {
    // Strings and pointer arrays are built before the fork, because allocating memory in the child
    // could deadlock on a lock that another thread held at that moment.
    std::vector<std::string> argv_s{exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s = child_env(env);
    std::vector<char*> argv = c_strings(argv_s);
    std::vector<char*> envp = c_strings(env_s);
    const std::string out_path = io_.file("stdout"), err_path = io_.file("stderr");

    // From here two processes run this code: the child gets 0 and ends in execve or _exit, the
    // parent gets the child's pid.
    pid_ = fork();
    if (pid_ < 0) fail("fork: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on. A test killed on its
        // timeout takes its children with it.
        setpgid(0, 0);
        // The setting survives execve of an ordinary program, so it still holds once the tested
        // program runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // As a desktop starts it, whatever the test ignores.
        signal(SIGPIPE, SIG_DFL);
        // Output goes to files and not to pipes, so a talkative program cannot block on a full
        // pipe, and the text can be read during the run and after it.
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // As in a shell, 126 stands for a failed setup and 127 for a program that could not be
        // executed.
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        // Standard input is at its end from the start, so a program that reads it does not wait
        // for a terminal.
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        if (chdir(workdir.c_str()) != 0) {
            // Standard error is redirected by now, so this message turns up in stderr_text().
            static const char msg[] = "e2e: cannot enter the working directory\n";
            (void)!write(2, msg, sizeof msg - 1);
            _exit(126);
        }
        // There is no PATH search, and a relative `exe` is resolved against `workdir`, since chdir
        // has already happened. Execution continues below only if the call fails.
        execve(argv[0], argv.data(), envp.data());
        static const char msg[] = "e2e: cannot execute the program\n";
        (void)!write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever of them runs first. If the child
    // has already executed its program, this call fails harmlessly because the child did the same
    // itself.
    setpgid(pid_, pid_);
}

Program::~Program() { kill(); }

// Asking also collects a child that has ended and stores its status, so the call changes the
// object and a zombie does not count as running.
bool Program::running() {
    if (status_) return false;
    status_ = reap(pid_, 0ms);
    return !status_;
}

// An empty result means the program still runs. Once a status is stored, later calls return it at
// once.
std::optional<ExitStatus> Program::wait_exit(std::chrono::milliseconds timeout) {
    if (!status_) status_ = reap(pid_, timeout);
    return status_;
}

void Program::kill() {
    // After the child has been collected its pid may belong to another process, so no signal may
    // be sent. Otherwise the negative pid below reaches the whole group, including helpers the
    // program started in it, and the plain pid covers a group that does not exist yet.
    if (pid_ <= 0 || status_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Storing the status lets a later wait_exit report the death by signal and keeps a second
    // kill() from doing anything.
    status_ = reap(pid_, kExitTimeout);
}

std::string Program::stderr_text() const { return read_file(io_.file("stderr")); }
std::string Program::stdout_text() const { return read_file(io_.file("stdout")); }

// User plus system time in clock ticks, or -1 once the exit has been recorded or when the stat
// file cannot be read.
long Program::cpu_ticks() const {
    if (status_) return -1;
    const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one. For "42 (my app) S 1 ..." the stream below starts at "S",
    // which is field 3.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd field of the line, utime the 14th.
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// The largest resident size so far, or -1 if the exit is recorded or the line is absent. atol
// skips the blanks after the label and stops at the unit.
long Program::peak_kib() const {
    if (status_) return -1;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Counts the entries of the process's task directory, leaving out threads named close-on-signal.
// The kernel ends the name with a newline, hence the one in the comparison. A directory that
// cannot be read gives 0.
int Program::threads() const {
    if (status_) return 0;
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid_) + "/task", ec), end; !ec && it != end;
         it.increment(ec))
        if (read_file(it->path().string() + "/comm") != "close-on-signal\n") ++n;
    return n;
}

// ---------------------------------------------------------------- Desktop

XServer::XServer(int width, int height, bool resets, const std::vector<std::string>& args) {
    // The pipe brings back the display number: the server inherits the write end, and its number
    // is passed as the -displayfd argument.
    int fds[2];
    if (pipe(fds) != 0) fail("pipe: " + std::string(std::strerror(errno)));
    // Only the read end is closed on exec; the write end must stay open in the server.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> argv_s{
        "Xvfb",      "-displayfd", std::to_string(fds[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp"};
    // Without this flag an X server resets when its last client disconnects, losing state between
    // programs. Desktop asks for no resets.
    if (!resets) argv_s.push_back("-noreset");
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv = c_strings(argv_s);
    pid_ = fork();
    if (pid_ < 0) fail("fork: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // With the parent's copy of the write end closed, a server that dies early shows up as end of
    // file in the loop below, not as a wait for the whole timeout.
    close(fds[1]);

    // Xvfb writes its display number once it accepts connections.
    std::string number;
    const auto end = Clock::now() + kStartTimeout;
    // The number may arrive in pieces, and the newline marks it as complete. The time left is
    // worked out anew for each poll, so several short reads share one deadline.
    while (number.find('\n') == std::string::npos && Clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, std::size_t(n));
    }
    close(fds[0]);
    // An exception from a constructor means the destructor will not run, so the child has to be
    // killed and collected here.
    if (number.empty() || number.find('\n') == std::string::npos) {
        ::kill(pid_, SIGKILL);
        reap(pid_, kExitTimeout);
        fail("Xvfb did not start");
    }
    name_ = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() { stop(); }

// SIGTERM lets the server remove its socket and lock file; SIGKILL follows if it is still there
// after five seconds. Resetting pid_ makes a repeated call harmless, as when ~XServer follows
// Desktop::stop_server.
void XServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!reap(pid_, 5s)) {
            ::kill(pid_, SIGKILL);
            reap(pid_, kExitTimeout);
        }
    }
    pid_ = -1;
}

Desktop::Desktop(int width, int height, const std::vector<std::string>& server_args)
    : server_(width, height, false, server_args), width_(width), height_(height) {
    // The handler applies to the whole process, not just this connection, and makes a request on a
    // vanished window a failed call instead of the end of the test.
    XSetErrorHandler(ignore_x_error);
    dpy_ = XOpenDisplay(display_name().c_str());
    if (!dpy_) fail("cannot connect to Xvfb on " + display_name());
}

Desktop::~Desktop() { stop_server(); }

// The connection is closed first, because Xlib ends the process when it finds its server gone, and
// the error handler set above does not cover that. A second call finds nothing left to do.
void Desktop::stop_server() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    server_.stop();
}

std::unique_ptr<Program> Desktop::start(const std::string& exe, const std::string& workdir,
                                        const std::vector<std::string>& args) {
    return std::make_unique<Program>(exe, workdir, display_name(), args);
}

// Returns 0 both when the time runs out and when the program ends first; ending the wait on exit
// spares a crashed program the full timeout.
Window wait_for_viewable_window(Display* dpy, Program& p, std::chrono::milliseconds timeout) {
    Window found = 0;
    poll_until(
        [&] {
            for (Window w : xshot::windows_of_pid(dpy, p.pid())) {
                const auto g = xshot::geometry(dpy, w);
                if (g && g->viewable) {
                    found = w;
                    return true;
                }
            }
            return !p.running();
        },
        timeout, 20ms);
    return found;
}

Window Desktop::wait_for_window(Program& p, std::chrono::milliseconds timeout) {
    return wait_for_viewable_window(dpy_, p, timeout);
}

// No program is known here, so a crash goes unnoticed and the wait lasts its full time before it
// returns 0.
Window Desktop::wait_for_window_named(const std::string& name, std::chrono::milliseconds timeout) {
    Window found = 0;
    poll_until(
        [&] {
            for (Window w : xshot::windows_named(dpy_, name)) {
                const auto g = xshot::geometry(dpy_, w);
                if (g && g->viewable) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout, 20ms);
    return found;
}

// A window without a title is treated as having an empty one. Like wait_for_viewable_window, it
// gives up early with 0 when the program ends.
Window Desktop::wait_for_window_of(Program& p, const std::string& title, std::chrono::milliseconds timeout) {
    Window found = 0;
    poll_until(
        [&] {
            for (Window w : windows_of(p))
                if (xshot::title(dpy_, w).value_or("") == title) {
                    found = w;
                    return true;
                }
            return !p.running();
        },
        timeout, 20ms);
    return found;
}

std::vector<Window> Desktop::windows_of(Program& p) {
    std::vector<Window> out;
    for (Window w : xshot::windows_of_pid(dpy_, p.pid())) {
        const auto g = xshot::geometry(dpy_, w);
        if (g && g->viewable) out.push_back(w);
    }
    return out;
}

std::optional<Geometry> Desktop::geometry(Window w) { return xshot::geometry(dpy_, w); }
std::optional<std::string> Desktop::title(Window w) { return xshot::title(dpy_, w); }

// A window that is gone has an empty geometry, which equals no wanted value, so the wait simply
// goes on to its timeout.
bool Desktop::wait_geometry(Window w, const Geometry& want, std::chrono::milliseconds timeout) {
    return poll_until([&] { return xshot::geometry(dpy_, w) == want; }, timeout);
}

bool Desktop::wait_gone(Window w, std::chrono::milliseconds timeout) {
    // One look per round: a window can go between two of them.
    return poll_until(
        [&] {
            const auto g = xshot::geometry(dpy_, w);
            // A window that still exists but is not viewable also counts as gone, so hiding it is
            // enough.
            return !g || !g->viewable;
        },
        timeout);
}

Image Desktop::shot(int x, int y, int w, int h) { return xshot::grab(dpy_, x, y, w, h); }
Image Desktop::shot() { return xshot::grab_screen(dpy_); }

Image Desktop::wait_shot(int x, int y, int w, int h, const std::function<bool(const Image&)>& good,
                         std::chrono::milliseconds timeout, bool& ok) {
    // The last picture is returned even when `ok` is false, so a failing test can show what was on
    // the screen.
    Image last;
    ok = poll_until(
        [&] {
            last = shot(x, y, w, h);
            return good(last);
        },
        timeout, 20ms);
    return last;
}

void Desktop::save_png(const Image& img, const std::string& path) { xshot::write_png(path, img); }

// Runs xdotool against this display and returns its exit code, or 128 plus the signal number as
// shells do: death by signal 9 gives 137. A missing xdotool gives 127 from the child's _exit.
int Desktop::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv_s{"xdotool"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s = child_env({{"DISPLAY", display_name()}});
    std::vector<char*> argv = c_strings(argv_s);
    std::vector<char*> envp = c_strings(env_s);
    const pid_t pid = fork();
    if (pid < 0) fail("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_RDWR);
        // Only standard input is redirected, so xdotool's own complaints appear in the test's
        // output.
        if (null >= 0) dup2(null, 0);
        execvpe("xdotool", argv.data(), envp.data());
        _exit(127);
    }
    auto st = reap(pid, kExitTimeout);
    if (!st) {
        ::kill(pid, SIGKILL);
        reap(pid, kExitTimeout);
        fail("xdotool did not finish");
    }
    return st->exited ? st->code : 128 + st->signal;
}

void Desktop::mouse_move(int x, int y) {
    if (xdotool({"mousemove", std::to_string(x), std::to_string(y)}) != 0) fail("xdotool mousemove failed");
}

void Desktop::click(int x, int y, int button) {
    // Press and release by hand: xdotool's own click pauses between them.
    const std::string b = std::to_string(button);
    // One run sends all three steps in order, so the press lands where the pointer has just been
    // moved.
    if (xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", b, "mouseup", b}) != 0)
        fail("xdotool click failed");
}

// Half a click: a press holds until a later call with `down` false, so moves in between become a
// drag.
void Desktop::button(int button, bool down) {
    if (xdotool({down ? "mousedown" : "mouseup", std::to_string(button)}) != 0) fail("xdotool mousedown failed");
}

void Desktop::key(const std::string& keysym) {
    if (xdotool({"key", keysym}) != 0) fail("xdotool key failed");
}

void Desktop::type(const std::string& text) {
    if (xdotool({"type", "--delay", "20", text}) != 0) fail("xdotool type failed");
}

// The XSync makes the server handle the request before the call returns. Without it, keys sent by
// xdotool over its own connection could arrive before the focus has changed. The window must be
// viewable, or the server refuses and the error is ignored.
void Desktop::focus(Window w) {
    XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

void Desktop::close_request(Window w) { xshot::send_close_request(dpy_, w); }

void Desktop::move(Window w, int x, int y) {
    XMoveWindow(dpy_, w, x, y);
    XSync(dpy_, False);
}

void Desktop::resize(Window w, int width, int height) {
    XResizeWindow(dpy_, w, unsigned(width), unsigned(height));
    XSync(dpy_, False);
}

void Desktop::expose(Window w) {
    // A width and height of 0 reach to the window's far edges, and True asks for Expose events, so
    // the program has to repaint everything.
    XClearArea(dpy_, w, 0, 0, 0, 0, True);
    XSync(dpy_, False);
}

// ---------------------------------------------------------------- images

std::string diff(const Image& got, const Image& want, int max_reported) {
    // An empty result means the pictures are equal. Different sizes are reported alone, as pixels
    // could not be paired up.
    std::ostringstream out;
    if (got.width != want.width || got.height != want.height) {
        out << "size " << got.width << "x" << got.height << ", want " << want.width << "x" << want.height;
        return out.str();
    }
    long bad = 0;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            if (got.at(x, y) == want.at(x, y)) continue;
            if (bad < max_reported) {
                char buf[96];
                std::snprintf(buf, sizeof buf, " (%d,%d)=%06X want %06X", x, y, unsigned(got.at(x, y)),
                              unsigned(want.at(x, y)));
                out << buf;
            }
            // Counting goes on past `max_reported`, so the total is right even though just the
            // first differences are listed.
            ++bad;
        }
    }
    if (bad == 0) return {};
    return std::to_string(bad) + " pixels differ:" + out.str();
}

Image crop(const Image& img, int x, int y, int w, int h) {
    Image out;
    out.width = w;
    out.height = h;
    // Parts of the wanted area outside the source keep the off-screen value. A crop at x = -2 that
    // is 4 wide has two such columns, then source columns 0 and 1.
    out.px.assign(std::size_t(w) * std::size_t(h), xshot::kOffScreen);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (x + i >= 0 && x + i < img.width && y + j >= 0 && y + j < img.height)
                out.px[std::size_t(j) * std::size_t(w) + std::size_t(i)] = img.at(x + i, y + j);
    return out;
}

Image solid(int w, int h, std::uint32_t rgb) {
    Image out;
    out.width = w;
    out.height = h;
    out.px.assign(std::size_t(w) * std::size_t(h), rgb);
    return out;
}

long count_not(const Image& img, std::uint32_t rgb) {
    long n = 0;
    for (std::uint32_t p : img.px) n += p != rgb;
    return n;
}

// The position is worked out from the view's size, not the window's, and the width has a floor of
// 100. A 40 by 40 view gives x 663, y 364, width 100 and height 67; from a view width of 93 on,
// the width is the view's plus 8.
Geometry window_for_view(int w, int h) {
    return {1366 / 2 - w / 2, 768 / 2 - h / 2, std::max(w + 8, 100), h + 27, true};
}

Image view_of(const Image& picture) {
    Image v = solid(picture.width, picture.height + 1, 0xFFFFFF);
    // The copy starts one row in, so the top row stays white and picture row y becomes view row y
    // + 1.
    std::copy(picture.px.begin(), picture.px.end(), v.px.begin() + picture.width);
    return v;
}

Image load_bmp(const std::string& path) {
    SDL_Surface* raw = SDL_LoadBMP(path.c_str());
    if (!raw) fail("cannot load " + path + ": " + SDL_GetError());
    // Converting to one 32-bit format lets the loop below read any bitmap depth SDL can load in
    // the same way.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(raw);
    if (!s) fail("cannot convert " + path + ": " + SDL_GetError());
    Image out;
    out.width = s->w;
    out.height = s->h;
    out.px.resize(std::size_t(s->w) * std::size_t(s->h));
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // Rows are found through the pitch in bytes, since a surface row may be longer than its
        // pixels. The mask then clears the unused top byte, so pixels compare equal to plain
        // 0xRRGGBB values.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(s->pixels) +
                                                                 std::size_t(y) * std::size_t(s->pitch));
        for (int x = 0; x < s->w; ++x) out.px[std::size_t(y) * std::size_t(s->w) + std::size_t(x)] = row[x] & 0xFFFFFF;
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return out;
}

void write_bmp24(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& rgb) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 4 takes exactly 12.
    const std::uint32_t stride = (std::uint32_t(w) * 3 + 3) & ~3u;
    const std::uint32_t body = stride * std::uint32_t(h);
    std::vector<unsigned char> f(54 + body, 0);
    // Header fields are little-endian and written byte by byte, so the result does not depend on
    // the machine's byte order.
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        f[at] = static_cast<unsigned char>(v);
        f[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, std::uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, body);
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < h; ++y) {
        // A positive height means the bottom row is stored first, while `rgb` counts y from the
        // top. With h = 3, y = 0 goes into the third stored row. Padding bytes stay 0 from the
        // vector's start value.
        unsigned char* row = &f[54 + std::size_t(h - 1 - y) * stride];
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = rgb(x, y);
            row[x * 3 + 0] = static_cast<unsigned char>(p);
            row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(p >> 16);
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    // A file that could not be opened is caught here too, because writing to it leaves the stream
    // failed.
    if (!out) fail("cannot write " + path);
}

}  // namespace e2e
