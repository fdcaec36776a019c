// Process start-up for programs written against <windows.h>.
#include <windows.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "backend.h"
#include "pixel_store.h"
#include "signals.h"
#include "text.h"
#include "user_internal.h"

extern "C" {
int __argc = 0;
char** __argv = nullptr;
}

int main(int argc, char** argv) {
    __argc = argc;
    __argv = argv;
    win32::prepare_display_environment();
    // Meanwhile the program opens the display and makes its first window.
    win32::start_opening_caption_font();
    win32::close_on_signals();
    // The command line without the program name, as WinMain receives it.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        std::string arg = argv[i];
        if (arg.empty() || arg.find(' ') != std::string::npos) line += '"' + arg + '"';
        else line += arg;
    }
    int code = WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
    // A program whose windows could not be shown has not succeeded.
    if (code == 0 && win32::native_window_failed()) code = 1;
    // Worker threads may still run: end the process without static
    // destruction, the layer's own helpers joined first.
    win32::PixelStore::get().stop();
    std::fflush(nullptr);
    _exit(code);
}
