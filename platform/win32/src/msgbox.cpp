// MessageBoxA: a modal popup centred on the screen with the caption, the
// text (wrapped when long) and an OK button. The owner is disabled while the
// box runs its own message loop (with MB_TASKMODAL and no owner, every
// top-level window of the thread); Enter, Escape, Space or a click on OK ends
// it.
#include <win32/button.h>
#include "msgbox.h"
#include "user_internal.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {
namespace {

// Lays out, shows and runs one box per MessageBoxA call. The text is wrapped and measured in the
// box's font, the window is sized from the result, and a nested message loop runs until Box::done
// is set, by box_proc or by the loop itself. The Box lives on the stack of MessageBoxA, and
// box_proc finds it through a per-thread map, so its entry has to go before the call returns.
// Windows disabled for the time of the box are enabled again before it is destroyed.
constexpr int margin = 12;
constexpr int line_gap = 2;
constexpr int max_text_width = 420;
constexpr int ok_width = 75;
constexpr int ok_height = 23;

struct Box {
    std::vector<std::string> lines;
    HFONT font = nullptr;
    // Stays in use when the font's metrics cannot be read.
    int line_height = 13;
    bool done = false;
};

// A map, because a message handled in one box's loop may open another box on the same thread.
thread_local std::map<HWND, Box*> boxes;
thread_local Box* creating = nullptr;

// Creating a window sends it messages before CreateWindowExA has returned the handle. An unknown
// window seen in that time is therefore taken to be the one being created and is entered here.
Box* box_of(HWND hwnd) {
    auto it = boxes.find(hwnd);
    if (it != boxes.end()) return it->second;
    if (creating) {
        boxes[hwnd] = creating;
        return creating;
    }
    return nullptr;
}

int text_width(HDC dc, const std::string& s) {
    if (s.empty()) return 0;
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz);
    return sz.cx;
}

// Breaks the text at its line ends, then at blanks so that no line is wider
// than `limit` (a single word wider than that is broken by characters).
// Beyond `max_lines` the rest is left out, marked by "...".
std::vector<std::string> wrap(HDC dc, const std::string& text, int limit, std::size_t max_lines) {
    // May grow past max_lines; that is the sign that text was left over, and the loops below stop
    // on it.
    std::vector<std::string> out;
    std::string para;
    auto flush_para = [&](const std::string& p) {
        if (out.size() > max_lines) return;
        std::string line;
        std::size_t i = 0;
        // An empty paragraph still takes a line, so "a\n\nb" gives three.
        if (p.empty()) {
            out.push_back("");
            return;
        }
        while (i < p.size() && out.size() <= max_lines) {
            std::size_t j = p.find(' ', i);
            std::string word = p.substr(i, j == std::string::npos ? std::string::npos : j - i);
            i = j == std::string::npos ? p.size() : j + 1;
            // Two blanks in a row give an empty word, which keeps the extra blank inside a line;
            // at the start of a line it is lost.
            std::string candidate = line.empty() ? word : line + " " + word;
            if (text_width(dc, candidate) <= limit) {
                line = candidate;
                continue;
            }
            if (!line.empty()) out.push_back(line);
            line.clear();
            // Too wide on its own: cut it where it stops fitting (measuring
            // prefixes only, so that a huge word costs no more than its lines).
            while (word.size() > 1 && out.size() <= max_lines) {
                // Starts at 1 so that every cut takes a character and the loop advances even if
                // one alone is too wide. With a limit of 20 and characters 6 wide, "abcdefgh"
                // gives "abc" and "def", and "gh" remains.
                std::size_t n = 1;
                while (n < word.size() && text_width(dc, word.substr(0, n + 1)) <= limit) ++n;
                if (n >= word.size()) break;
                out.push_back(word.substr(0, n));
                word.erase(0, n);
            }
            // The remainder opens the next line, where following words can still join it.
            line = word;
        }
        out.push_back(line);
    };
    // The end of the text counts as a line end: the last paragraph is flushed there, and an empty
    // text gives one blank line.
    for (std::size_t i = 0; i <= text.size() && out.size() <= max_lines; ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (!para.empty() && para.back() == '\r') para.pop_back();
            flush_para(para);
            para.clear();
        } else {
            para += text[i];
        }
    }
    // With max_lines at 10 a longer text ends up as 11 entries, the last being "...".
    if (out.size() > max_lines) {
        out.resize(max_lines);
        out.push_back("...");
    }
    return out;
}

LRESULT CALLBACK box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Box* box = box_of(hwnd);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc && box) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
            HGDIOBJ old = SelectObject(dc, box->font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            int y = margin;
            for (const auto& line : box->lines) {
                // Blank lines are not drawn but still move y down.
                if (!line.empty()) TextOutA(dc, margin, y, line.c_str(), int(line.size()));
                y += box->line_height + line_gap;
            }
            SelectObject(dc, old);
        }
        if (dc) EndPaint(hwnd, &ps);
        return 0;
    }
    // Reports the background as erased; WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
        // Only the flag is set here; the loop in MessageBoxA sees it after this message and does
        // the cleaning up.
        if (LOWORD(wp) == IDOK && box) box->done = true;
        return 0;
    case WM_CLOSE:
        if (box) box->done = true;
        return 0;  // the box is destroyed when its loop ends
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void ensure_box_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = box_proc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "LayerMessageBox";
        register_system_class(wc);
    });
}

// The enabled top-level windows of the calling thread.
std::vector<HWND> enabled_thread_windows() {
    // Held only while the list is gathered; the caller disables the windows without it.
    std::lock_guard<std::mutex> lock(user().mutex);
    std::vector<HWND> out;
    const DWORD tid = current_thread_id();
    for (HWND h : user().z_order)
        if (Window* w = find_window(h); w && w->enabled && !w->destroying && w->queue->tid == tid) out.push_back(h);
    return out;
}

HWND top_level(HWND hwnd) {
    while (hwnd) {
        HWND p = GetParent(hwnd);
        if (!p) break;
        hwnd = p;
    }
    return hwnd;
}

}  // namespace

}  // namespace win32

// Gives IDOK however the loop ended, and 0 when the box could not be created. MB_TASKMODAL is the
// only part of uType that is looked at.
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    using namespace win32;
    ensure_button_class();
    ensure_box_class();
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "Error";

    Box box;
    box.font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
    int text_w = 0;
    {
        HDC mdc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mdc, box.font);
        TEXTMETRICA tm{};
        if (GetTextMetricsA(mdc, &tm) && tm.tmHeight > 0) box.line_height = tm.tmHeight;
        // No taller than the screen leaves room for.
        int room = GetSystemMetrics(SM_CYSCREEN) - 3 * margin - ok_height - 60;
        // On a screen 768 high, room is 768 - 36 - 23 - 60 = 649, which holds 43 lines of 13 + 2.
        // At least one line is kept on a tiny screen.
        std::size_t max_lines = std::size_t(std::max(1, room / (box.line_height + line_gap)));
        box.lines = wrap(mdc, text, max_text_width, max_lines);
        for (const auto& l : box.lines) text_w = std::max(text_w, text_width(mdc, l));
        text_w = std::max(text_w, text_width(mdc, caption) + 40);
        SelectObject(mdc, old);
        DeleteDC(mdc);
    }
    int client_w = std::max(text_w, ok_width) + 2 * margin;
    int text_h = int(box.lines.size()) * (box.line_height + line_gap);
    // Two lines of 13 + 2 give 12 + 30 + 12 + 23 + 12 = 89, and the button's top at 89 - 12 - 23 =
    // 54, one margin below the text.
    int client_h = margin + text_h + margin + ok_height + margin;

    HWND owner = top_level(hWnd);
    HWND previous_focus = GetFocus();
    // The outer rectangle for the wanted client area, centred on the screen.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex_style = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    RECT outer{0, 0, client_w, client_h};
    AdjustWindowRectEx(&outer, style, FALSE, ex_style);
    // The adjusted rectangle can start at negative coordinates, so the size is the difference of
    // its edges.
    int outer_w = outer.right - outer.left, outer_h = outer.bottom - outer.top;
    int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    creating = &box;
    HWND hwnd = CreateWindowExA(ex_style, "LayerMessageBox", caption.c_str(), style, (sx - outer_w) / 2,
                                (sy - outer_h) / 2, outer_w, outer_h, owner, nullptr, layer_module(), nullptr);
    // Cleared at once, or box_of would give this box to the next unknown window.
    creating = nullptr;
    if (!hwnd) {
        DeleteObject(box.font);
        return 0;
    }
    boxes[hwnd] = &box;

    // For a child window the menu argument is its id, which comes back in WM_COMMAND as
    // LOWORD(wp).
    HWND ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                              (client_w - ok_width) / 2, client_h - margin - ok_height, ok_width, ok_height, hwnd,
                              reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(IDOK)), layer_module(), nullptr);
    SendMessageA(ok, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), 0);

    // Disabled while the box is up, and enabled again after.
    std::vector<HWND> disabled;
    // Only windows that are enabled now are listed, so one the program had disabled itself stays
    // disabled afterwards.
    if (owner && IsWindowEnabled(owner)) disabled.push_back(owner);
    if (!owner && (uType & MB_TASKMODAL)) {
        for (HWND h : enabled_thread_windows())
            if (h != hwnd) disabled.push_back(h);
    }
    for (HWND h : disabled) EnableWindow(h, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(ok);
    UpdateWindow(hwnd);

    if (testing::message_box_shown) testing::message_box_shown(hwnd, ok, owner, text.c_str(), caption.c_str());

    bool quit = false;
    int quit_code = 0;
    while (!box.done) {
        MSG msg;
        BOOL r = GetMessageA(&msg, nullptr, 0, 0);
        // WM_QUIT is meant for the program's outer loop. It is remembered here and posted again
        // once the box is gone.
        if (r == 0) {
            quit = true;
            quit_code = int(msg.wParam);
            break;
        }
        if (r < 0) break;
        bool ours = msg.hwnd == hwnd || (msg.hwnd && GetParent(msg.hwnd) == hwnd);
        // Keys go to the focused button, not the box, so they are caught before dispatch.
        if (ours && msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
            box.done = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    // Done before the box is destroyed, so that activation can return to the owner; a disabled
    // window could not take it. A listed window may have been destroyed during the loop, hence
    // IsWindow.
    for (HWND h : disabled)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    DestroyWindow(hwnd);
    // After DestroyWindow, so that box_proc still finds its Box for the messages sent during
    // destruction.
    boxes.erase(hwnd);
    DeleteObject(box.font);
    if (previous_focus && IsWindow(previous_focus)) SetFocus(previous_focus);
    if (quit) PostQuitMessage(quit_code);
    return IDOK;
}
