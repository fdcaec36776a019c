#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Viewer.h"

namespace {

// Posted to the main window when no thread could be started to draw the
// file: the box comes once the window is on the screen, above it.
const UINT WM_CANNOT_DRAW = WM_USER + 1;
std::string cannotDraw;
int exitCode = 0;
// The loader that runs, or ran last: the next one starts once it has ended.
HANDLE loader = nullptr;

bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool ClosesTheViewer(WPARAM key) {
    if (key == VK_ESCAPE) return true;
    if (Held(VK_MENU) || Held(VK_SHIFT)) return false;
    if (key == 'W') return Held(VK_CONTROL);
    if (key == 'Q') return !Held(VK_CONTROL);
    return false;
}

// The window's title: the system's own, after the name of a file given on
// the command line or dropped on the window.
std::string Title(const char* file) {
    const std::string own = " Graphics Library 1.0";
    if (file == imageFileName) return own;
    const char* slash = std::strrchr(file, '/');
    return std::string(slash && slash[1] ? slash + 1 : file) + " -" + own;
}

// A file dropped on the window, drawn after the loader before it.
struct Load {
    HANDLE after;
    HWND window;
    std::string file;
};

void OpenDropped(HWND hWnd, HDROP drop);

}  // namespace

DWORD WINAPI LoaderThread(LPVOID mainWindow);

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CANNOT_DRAW:
        MessageBoxA(hWnd, cannotDraw.c_str(), "pixshow", MB_OK | MB_ICONERROR);
        exitCode = 1;
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(exitCode);
        break;
    case WM_DROPFILES:
        OpenDropped(hWnd, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_PAINT:
        if (theSurface) theSurface->Show();
        break;
    case WM_KEYDOWN:
        // A viewer's keys for closing: Escape, Ctrl+W and Q, as the close box.
        if (ClosesTheViewer(wParam)) PostMessageA(hWnd, WM_CLOSE, 0, 0);
        break;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

DWORD WINAPI LoaderThread(LPVOID mainWindow) {
    int width = theSurface->GetWidth();
    int height = theSurface->GetHeight();
    theSurface->SetViewSize(width, height);
    DrawBitmapFile();
    // The back buffer is the screen's size: what lies beyond it is not shown.
    const int pictureHeight = Graph::viewHeight - 1;  // the view's top row is not the picture's
    if (!DrawRefusal() && !DrawFailure() &&
        (Graph::viewWidth > theSurface->screenWidth || pictureHeight > theSurface->screenHeight))
        std::fprintf(stderr,
                     "pixshow: %s: the picture is %d x %d pixels, larger than the %d x %d screen; only the part that "
                     "fits the screen is shown\n",
                     imageFile, Graph::viewWidth, pictureHeight, theSurface->screenWidth, theSurface->screenHeight);
    theSurface->Show();
    // Started from a menu nobody reads standard error: a file that could not
    // be drawn at all is told in a box too.
    const char* why = DrawRefusal();
    if (!why) why = DrawFailure();
    if (why) MessageBoxA(static_cast<HWND>(mainWindow), why, "pixshow", MB_OK | MB_ICONERROR);
    return 0;
}

namespace {

DWORD WINAPI DroppedLoaderThread(LPVOID param) {
    std::unique_ptr<Load> load(static_cast<Load*>(param));
    if (load->after) {
        WaitForSingleObject(load->after, INFINITE);
        CloseHandle(load->after);
    }
    // Read by no other thread: each loader starts after the last one ended.
    static std::string current;
    current = load->file;
    imageFile = current.c_str();
    theSurface->Clear();
    return LoaderThread(load->window);
}

// The first file dropped is opened as if named on the command line.
void OpenDropped(HWND hWnd, HDROP drop) {
    std::string file;
    if (DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        std::vector<char> name(std::size_t(DragQueryFileA(drop, 0, nullptr, 0)) + 1);
        const UINT length = DragQueryFileA(drop, 0, name.data(), UINT(name.size()));
        file.assign(name.data(), length);
    }
    DragFinish(drop);
    if (file.empty() || !theSurface) return;

    Load* load = new (std::nothrow) Load{loader, hWnd, file};
    HANDLE next = load ? CreateThread(nullptr, 0, DroppedLoaderThread, load, 0, nullptr) : nullptr;
    if (!next) {
        delete load;
        const std::string why = "pixshow: cannot draw " + file + ": no thread could be started to draw it";
        std::fprintf(stderr, "%s\n", why.c_str());
        MessageBoxA(hWnd, why.c_str(), "pixshow", MB_OK | MB_ICONERROR);
        return;
    }
    loader = next;
    SetWindowTextA(hWnd, Title(file.c_str()).c_str());
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "Usage: %s [FILE]\n"
                 "Shows a BMP image in a window, drawn pixel by pixel.\n"
                 "Without FILE it shows %s from the current folder.\n"
                 "\n"
                 "  -h, --help  show this help and exit\n"
                 "  --version   show the version and exit\n",
                 PIXSHOW_PROGRAM, imageFileName);
}

// Takes the optional file from the command line. Returns -1 to go on, or
// the exit code when the command line was answered or wrong.
int ReadCommandLine(int argc, char** argv) {
    bool options = true;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            Usage(stdout);
            return 0;
        } else if (options && std::strcmp(arg, "--version") == 0) {
            std::printf("%s (pixgraph) %s\n", PIXSHOW_PROGRAM, PIXSHOW_VERSION);
            return 0;
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "%s: unknown option %s\n", PIXSHOW_PROGRAM, arg);
            Usage(stderr);
            return 2;
        } else if (file || arg[0] == '\0') {
            std::fprintf(stderr, file ? "%s: only one file can be shown\n" : "%s: the file name is empty\n",
                         PIXSHOW_PROGRAM);
            Usage(stderr);
            return 2;
        } else {
            file = arg;
        }
    }
    if (file) imageFile = file;
    return -1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    const int answered = ReadCommandLine(__argc, __argv);
    if (answered >= 0) return answered;

    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = "Menu_one";
    wc.lpszClassName = "NAME";
    if (!RegisterClassA(&wc)) return 0;

    const std::string title = Title(imageFile);
    HWND hWnd = CreateWindowExA(0, "NAME", title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    if (!hWnd) {
        std::fprintf(stderr, "pixshow: cannot create the main window\n");
        return 1;
    }
    // Before the surface shows the window: a file manager offers drops only
    // to windows that said so.
    DragAcceptFiles(hWnd, TRUE);

    WinGr* surface = nullptr;
    try {
        surface = new (std::nothrow) WinGr(hWnd, hInstance, 2);
    } catch (...) {
        surface = nullptr;
    }
    theSurface = surface;

    if (theSurface) {
        loader = CreateThread(nullptr, 0, LoaderThread, hWnd, 0, nullptr);
        if (!loader) {
            // A process or memory limit: nothing can ever be drawn. Told as a
            // refused file is, and the program ends with the box.
            cannotDraw = std::string("pixshow: cannot draw ") + imageFile + ": no thread could be started to draw it";
            std::fprintf(stderr, "%s\n", cannotDraw.c_str());
            PostMessageA(hWnd, WM_CANNOT_DRAW, 0, 0);
        }
    } else {
        // The window still works and closes; it just stays empty.
        std::fprintf(stderr, "pixshow: cannot create the drawing surface\n");
    }

    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return int(msg.wParam);
}
