// SIGTERM and SIGINT before a program has made any window: there is nothing
// to close and nothing of the user's to lose, so the program ends by the
// signal, as it would without the layer. Once its window exists, the same
// signal closes the window and the program ends with 0.
#include "harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace e2e;

struct Case {
    const char* name;
    int sig;
    bool window_first;  // told to open its window before the signal
};

const Case kCases[] = {
    {"TerminatedBeforeAnyWindow", SIGTERM, false},
    {"InterruptedBeforeAnyWindow", SIGINT, false},
    {"TerminatedWithItsWindow", SIGTERM, true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Opens the FIFO for writing once its reader has it open, and sends one byte.
bool tell(const std::string& fifo) {
    int fd = -1;
    // Without a reader a non-blocking open fails (ENXIO) instead of waiting.
    poll_until(
        [&] {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0 || errno != ENXIO;
        },
        kStartTimeout);
    if (fd < 0) return false;
    const char byte = 1;
    const bool sent = ::write(fd, &byte, 1) == 1;
    ::close(fd);
    return sent;
}

class SignalBeforeWindow : public testing::TestWithParam<Case> {};

TEST_P(SignalBeforeWindow, EndsByTheSignalOnlyWithNothingToClose) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string fifo = dir.file("go");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    Desktop desk;
    auto prog = desk.start(bin("waits_to_open"), dir.path(), {fifo});
    ASSERT_TRUE(poll_until([&] { return prog->stdout_text().find("waiting") != std::string::npos; }, kStartTimeout))
        << "the program did not start: " << prog->stderr_text();
    if (c.window_first) {
        ASSERT_TRUE(tell(fifo)) << "the program never read its FIFO";
        ASSERT_NE(desk.wait_for_window(*prog), 0u) << "no window; " << prog->stderr_text();
    } else {
        EXPECT_TRUE(desk.windows_of(*prog).empty());
    }
    ASSERT_EQ(::kill(prog->pid(), c.sig), 0);

    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after the signal";
    if (c.window_first) {
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; " << prog->stderr_text();
    } else {
        EXPECT_TRUE(!end->exited && end->signal == c.sig) << describe(*end) << "; " << prog->stderr_text();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalBeforeWindow, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
