// A program that makes no window until it is told to: it says "waiting" on
// standard output, then waits for a byte through the FIFO named as its
// argument before it opens its one window.
#include "one_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    if (__argc != 2) return 2;
    std::printf("waiting\n");
    std::fflush(stdout);
    // Opening a FIFO for reading waits for its writer.
    const int fd = ::open(__argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 2;
    char byte = 0;
    ssize_t n;
    do n = ::read(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n != 1) return 2;
    return run_one_window(instance, show, "WaitsToOpen", "waits to open", WndProc, 100, 100);
}
