// The watchdog, seen from outside: a program whose test hangs is ended with a
// failure status, the test's name and the stacks of its threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run_hangs copies the list to build the child's
// environment.
extern char** environ;

namespace {

// The defaults are also what a failed pipe2 returns: not ended, status -1.
struct Outcome {
    bool ended = false;  // before the deadline
    int status = -1;  // exit status; -1: killed by a signal
    std::string output;  // stdout and stderr
};

// Starts the hanging program with one test and a watchdog limit, and waits
// for it to end, long past the limit.
Outcome run_hangs(const std::string& filter, const std::string& limit) {
    // The inherited limit and all GTEST_ settings are dropped, so that a filter or shard given to
    // this test cannot change what the child runs.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("PIX_WATCHDOG_SECONDS=", 0) != 0 && s.rfind("GTEST_", 0) != 0) env_strings.push_back(s);
    }
    env_strings.push_back("PIX_WATCHDOG_SECONDS=" + limit);
    std::vector<char*> envp;
    // envp points into the strings, so it is filled only after the last push_back; growing the
    // vector could move them.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = HANGS, filter_arg = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filter_arg.data(), nullptr};

    Outcome run;
    int fds[2];
    // Close-on-exec shuts both original descriptors in the started program. The dup2 copies do not
    // inherit the flag, so its stdout and stderr stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        // If this test is itself killed, the hanging child is killed with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execve(argv[0], argv, envp.data());
        // Reached only when execve fails; no case expects 127, so that shows as a wrong status.
        _exit(127);
    }
    // With this write end still open, read would never report the end of the output.
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buf[4096];
    for (;;) {
        // The time left is worked out anew on each pass, so a child that keeps printing cannot
        // stretch the 30 seconds.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of output stands for the end of the program: it comes once the last write end is
            // closed.
            run.ended = true;
            break;
        }
        run.output.append(buf, std::size_t(n));
    }
    close(fds[0]);
    // Must come before waitpid, which would otherwise block on a child that still hangs.
    if (!run.ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The lines of one thread's stack, from its heading to the next thread's.
std::string stack_of(const std::string& output, const std::string& heading_part) {
    // The text given may be the tail of a heading, such as ", the main thread:". The last thread's
    // part runs to the end of the output, and a heading that is not found gives an empty string.
    std::size_t at = output.find(heading_part);
    if (at == std::string::npos) return {};
    std::size_t end = output.find("\nThread ", at);
    return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// An empty main_thread_in marks a case in which the watchdog must stay silent.
struct Case {
    const char* test;
    const char* limit;
    int status;
    std::vector<std::string> shown;  // in the output
    std::string main_thread_in;  // a function on the main thread's stack
};

TEST(Watchdog, EndsWhatHangsWithItsNameAndStacks) {
    // Status 1 is the watchdog's own exit. Hangs.AtExit must first be reported OK, since its hang
    // starts after the last test. The final limit of 60 s lies beyond the 30 s run_hangs waits, so
    // that child has to end by itself.
    const Case cases[] = {
        {"Hangs.InTheBody",
         "1",
         1,
         {"[ WATCHDOG ] Hangs.InTheBody: still running after 1 s", "stuck_on_a_helper_thread", "wait_for_ever",
          "[  FAILED  ] Hangs.InTheBody (ended by the watchdog"},
         "stuck_in_the_test_body"},
        {"Hangs.WithSignalsBlockedOnAThread",
         "1",
         1,
         {"[ WATCHDOG ] Hangs.WithSignalsBlockedOnAThread: still running",
          "no stack: the thread did not take the signal",
          "[  FAILED  ] Hangs.WithSignalsBlockedOnAThread (ended by the watchdog"},
         "stuck_in_the_test_body"},
        {"Hangs.AtExit",
         "1",
         1,
         {"[       OK ] Hangs.AtExit", "[ WATCHDOG ] after the last test: still running",
          "[  FAILED  ] after the last test (ended by the watchdog"},
         "stuck_at_exit"},
        {"Hangs.NotAtAll", "60", 0, {"[  PASSED  ] 1 test"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        Outcome run = run_hangs(c.test, c.limit);
        ASSERT_TRUE(run.ended) << "still running long after its watchdog's limit:\n" << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const auto& s : c.shown) EXPECT_NE(run.output.find(s), std::string::npos) << s << " in:\n" << run.output;
        if (!c.main_thread_in.empty()) {
            // Searching only the main thread's part keeps a match on a helper thread's stack from
            // passing.
            std::string main_stack = stack_of(run.output, ", the main thread:");
            EXPECT_NE(main_stack.find(c.main_thread_in), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output.find("[ WATCHDOG ]"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
