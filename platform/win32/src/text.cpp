// Text: fonts found through fontconfig (font_lookup.cpp), rasterised with
// SDL_ttf, blended onto memory bitmaps and window surfaces.
#include "text.h"

#include "font_matches.h"
#include "gdi_internal.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps part of its parsed configuration unreachable until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace win32 {

namespace gdi {
namespace {

// The helpers below expect their caller to hold this and do not lock it themselves; it is not
// recursive, so locking again inside them would deadlock. It also guards the static maps and each
// Font's cached `face`.
std::mutex text_mutex;  // SDL_ttf and fontconfig are used from one thread at a time

struct Face {
    TTF_Font* font = nullptr;
    int em = 0;  // character height in pixels
};

// SDL_ttf, started once.
bool text_ready() {
    // Evaluated once, so a failed TTF_Init is remembered and not tried again. When SDL_ttf is
    // already running, TTF_Init is not called.
    static bool ok = [] { return TTF_WasInit() || TTF_Init() == 0; }();
    return ok;
}

// Whether the font of a file has one width for every character; asked once a file.
bool fixed_width(const FontFileMatch& file) {
    // Left allocated on purpose: the detached thread that opens the caption font may still be in
    // here while static objects are destroyed at exit.
    static auto& known = *new std::map<std::string, bool>;
    // The index is part of the key because one font collection file can hold several faces.
    const std::string key = file.path + "#" + std::to_string(file.index);
    if (auto it = known.find(key); it != known.end()) return it->second;
    // A file that cannot be opened is recorded as not fixed, which sends face_of to look for a
    // monospace one.
    bool fixed = false;
    if (TTF_Font* probe = TTF_OpenFontIndex(file.path.c_str(), 12, file.index)) {
        fixed = TTF_FontFaceIsFixedWidth(probe) != 0;
        TTF_CloseFont(probe);
    }
    known[key] = fixed;
    return fixed;
}

// Stands in for lfHeight 0, and is then fitted as a cell height like any positive one.
constexpr int default_cell = 13;
constexpr int max_pixels = 1000;

// Faces live for the whole process; a program uses a handful of sizes.
Face* face_of(Font* f) {
    // Only success is cached here; after a failure the next call searches again. Once set, later
    // changes to `lf` have no effect on the face used.
    if (f->face) return static_cast<Face*>(f->face);
    if (!text_ready()) return nullptr;
    const LOGFONTA& lf = f->lf;
    bool bold = lf.lfWeight >= 600;
    bool italic = lf.lfItalic != 0;
    FontFileMatch file = find_font_file(lf.lfFaceName, bold, italic);
    // A fixed pitch asked for is kept where the face named has none here.
    const bool wants_fixed = (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
    if (wants_fixed && !file.path.empty() && !fixed_width(file)) {
        // If no monospace file turns up either, the file already found is kept, so the text is
        // still drawn.
        FontFileMatch mono = find_font_file("monospace", bold, italic);
        if (!mono.path.empty()) file = mono;
    }
    if (file.path.empty()) return nullptr;
    // Widened so that negating the lowest LONG below cannot overflow.
    long long h = lf.lfHeight;
    bool cell = h >= 0;
    // For example -16 gives a character height of 16, 16 a cell of 16, 0 a cell of 13, and 5000 is
    // cut to 1000.
    int pixels = int(std::clamp<long long>(h == 0 ? default_cell : (h < 0 ? -h : h), 1, max_pixels));
    // Bold and italic are synthesised only where the file found lacks them; otherwise the effect
    // would be applied twice. Underline and strikeout come from SDL_ttf in every case.
    int style = (lf.lfUnderline ? TTF_STYLE_UNDERLINE : 0) | (lf.lfStrikeOut ? TTF_STYLE_STRIKETHROUGH : 0) |
        (bold && !file.bold ? TTF_STYLE_BOLD : 0) | (italic && !file.italic ? TTF_STYLE_ITALIC : 0);
    // Never destroyed: the faces stay open until the process ends.
    static auto& faces = *new std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<Face>>;
    // `cell` belongs in the key: a height of 16 and one of -16 share `pixels` but end at different
    // character sizes. Fonts with equal keys share one Face.
    auto key = std::make_tuple(file.path + "#" + std::to_string(file.index), pixels, cell, style);
    if (auto it = faces.find(key); it != faces.end()) {
        f->face = it->second.get();
        return it->second.get();
    }
    // Each key opens its own TTF_Font, since size and style are state of that object and changing
    // them would alter the text of every Font sharing it.
    TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), pixels, file.index);
    if (!font) return nullptr;
    int em = pixels;
    if (cell) {
        // A positive height is the cell (ascent + descent): find the largest
        // character height whose cell still fits.
        int height = TTF_FontHeight(font);
        // A first guess by proportion: if 16 pixels give a height of 19, then 16 * 16 / 19 = 13.
        // Rounding and hinting can put it off either way, so the loops step down until the cell
        // fits, then up while the next size still does.
        em = std::max(1, int((long long)pixels * pixels / std::max(1, height)));
        TTF_SetFontSize(font, em);
        while (em > 1 && TTF_FontHeight(font) > pixels) TTF_SetFontSize(font, --em);
        while (true) {
            TTF_SetFontSize(font, em + 1);
            if (TTF_FontHeight(font) > pixels) break;
            ++em;
        }
        // The loop above leaves the font at em + 1, the size that did not fit, so the last fitting
        // one is set again.
        TTF_SetFontSize(font, em);
    }
    TTF_SetFontStyle(font, style);
    auto owned = std::make_unique<Face>();
    owned->font = font;
    owned->em = em;
    Face* result = owned.get();
    // The map owns the Face and nothing erases from it, so the raw pointers kept in Font::face
    // stay valid.
    faces[key] = std::move(owned);
    f->face = result;
    return result;
}

Face* face_of(Dc* dc) { return face_of(dc->font ? dc->font : default_font()); }

// Measures with the size and style currently set on the font. A string SDL_ttf cannot measure
// counts as width 0.
int text_width(Face* face, const std::string& utf8) {
    if (utf8.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(face->font, utf8.c_str(), &w, &h) != 0) return 0;
    return w;
}

int line_height(Face* face) { return TTF_FontHeight(face->font); }

// Draws one line with its top-left corner at (x, y) in DC coordinates,
// clipped to `clip` (buffer coordinates, already within the canvas).
void draw_line(Canvas& c, Dc* dc, Face* face, const std::string& utf8, long long x, long long y, RECT clip) {
    int w = text_width(face, utf8);
    int h = line_height(face);
    // Adds the canvas origin to get buffer coordinates, in 64 bits so that extreme positions do
    // not wrap before they are clipped.
    long long bx = x + c.ox, by = y + c.oy;
    if (dc->bk_mode == OPAQUE) {
        std::uint32_t bk = to_pixel(dc->bk_color);
        if (c.mono) bk = mono_snap(bk);
        // Text wholly outside the clip leaves l >= r or t >= b, and the loops do nothing. What
        // remains lies within `clip`, so the narrowing to int is harmless.
        long long l = std::max<long long>(bx, clip.left), r = std::min<long long>(bx + w, clip.right);
        long long t = std::max<long long>(by, clip.top), b = std::min<long long>(by + h, clip.bottom);
        for (long long yy = t; yy < b; ++yy)
            for (long long xx = l; xx < r; ++xx) c.row(int(yy))[xx] = bk;
    }
    if (utf8.empty()) return;
    // Only the alpha of the rendered text is read below; the colour is taken from the DC when
    // blending.
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended(face->font, utf8.c_str(), white);
    if (!s) return;
    SDL_Surface* argb =
        s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb) {
        SDL_LockSurface(argb);
        const std::uint32_t ink = to_pixel(dc->text_color);
        const int ir = (ink >> 16) & 0xFF, ig = (ink >> 8) & 0xFF, ib = ink & 0xFF;
        // Bounded by the rendered bitmap's own size, not the measured w and h, so no read goes
        // past its pixels.
        long long l = std::max<long long>(bx, clip.left), r = std::min<long long>(bx + argb->w, clip.right);
        long long t = std::max<long long>(by, clip.top), b = std::min<long long>(by + argb->h, clip.bottom);
        for (long long yy = t; yy < b; ++yy) {
            // The pitch is in bytes and may include padding, hence the byte arithmetic.
            // Subtracting `by` skips the rows cut off above the clip.
            const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                     std::ptrdiff_t(yy - by) * argb->pitch);
            std::uint32_t* dst = c.row(int(yy));
            for (long long xx = l; xx < r; ++xx) {
                unsigned a = src[xx - bx] >> 24;
                if (!a) continue;
                std::uint32_t d = dst[xx];
                int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
                // Moves each channel towards the ink by a/255 of the distance: from 200 to ink 0
                // at alpha 128 is -25600 / 255 = -100, giving 100. Alpha 255 gives the ink
                // exactly. The differences can be negative, so the arithmetic must stay signed.
                dr += (ir - dr) * int(a) / 255;
                dg += (ig - dg) * int(a) / 255;
                db += (ib - db) * int(a) / 255;
                std::uint32_t v = std::uint32_t(dr) << 16 | std::uint32_t(dg) << 8 | std::uint32_t(db);
                dst[xx] = c.mono ? mono_snap(v) : v;
            }
        }
        SDL_UnlockSurface(argb);
        if (argb != s) SDL_FreeSurface(argb);
    }
    SDL_FreeSurface(s);
}

// Lines of DrawTextA's text with '&' prefixes resolved.
std::vector<std::string> split_lines(const char* text, std::size_t n, UINT format) {
    std::string plain;
    plain.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char ch = text[i];
        // A doubled '&' becomes one and a single one is dropped, even at the end: "Save && E&xit"
        // becomes "Save & Exit".
        if (ch == '&' && !(format & DT_NOPREFIX)) {
            if (i + 1 < n && text[i + 1] == '&') {
                plain += '&';
                ++i;
            }
            continue;
        }
        plain += ch;
    }
    std::vector<std::string> lines;
    // Line breaks are removed, not replaced by spaces: "a\r\nb" becomes "ab".
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char ch : plain)
            if (ch != '\r' && ch != '\n') one += ch;
        lines.push_back(one);
        return lines;
    }
    std::string cur;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        char ch = plain[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(cur);
            cur.clear();
            // CR LF is one break, while a lone CR or LF is one each, so "a\r\n\r\nb" gives "a", ""
            // and "b".
            if (ch == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
        } else {
            cur += ch;
        }
    }
    // Pushed even when empty, so the result has at least one line: empty text still measures one
    // line high, and "a\n" measures two.
    lines.push_back(cur);
    return lines;
}

// Any negative count means the text ends at its NUL. A count given is taken as it is, without
// looking for a NUL.
std::size_t length_of(LPCSTR s, int c) {
    if (!s) return 0;
    return c < 0 ? std::strlen(s) : std::size_t(c);
}

// The caption's font takes fontconfig's configuration and caches and
// FreeType a few milliseconds to open; none of that needs the display.
void open_caption_font() {
    std::lock_guard lock(text_mutex);
    // The result is not needed here: face_of stores the face in its map, where the first caption
    // finds it. A failure is simply met again by the next caller.
    face_of(default_font());
}

}  // namespace
}  // namespace gdi

// Returns at once. Text calls made while the thread is still opening the font wait on text_mutex
// rather than opening it a second time.
void start_opening_caption_font() {
    try {
        std::thread(gdi::open_caption_font).detach();
    } catch (const std::system_error&) {
        // No thread: the first caption opens it.
    }
}
}  // namespace win32

using namespace win32;
using namespace win32::gdi;

// A count of 0 is valid even with a null string, and gives width 0 and the full line height.
BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    Held<Dc> dc(hdc);
    if (!dc || !psizl || (c > 0 && !lpString) || c < 0) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::string utf8 = ansi_to_utf8(lpString, c);
    std::lock_guard lock(text_mutex);
    Face* face = face_of(dc);
    if (!face) return FALSE;
    psizl->cx = text_width(face, utf8);
    psizl->cy = line_height(face);
    return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
    Held<Dc> dc(hdc);
    if (!dc || !lptm) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(text_mutex);
    Face* face = face_of(dc);
    if (!face) return FALSE;
    TEXTMETRICA tm{};
    tm.tmHeight = TTF_FontHeight(face->font);
    // Capped at the height so that the descent derived from it cannot be negative.
    tm.tmAscent = std::min(TTF_FontAscent(face->font), int(tm.tmHeight));
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    // The part of the cell beyond the character height: a cell of 16 with em 13 reports 3.
    tm.tmInternalLeading = std::max(0, int(tm.tmHeight) - face->em);
    tm.tmExternalLeading = std::max(0, TTF_FontLineSkip(face->font) - int(tm.tmHeight));
    tm.tmAveCharWidth = text_width(face, "x");
    tm.tmMaxCharWidth = std::max(text_width(face, "W"), text_width(face, "\xD0\xA9"));  // W, Щ
    const LOGFONTA& lf = (dc->font ? dc->font : default_font())->lf;
    // Weight, italic, underline and strikeout are reported as the LOGFONT asked for them, not as
    // the file found provides them.
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    // The characters of code page 1251 the fonts have, from the space on.
    tm.tmFirstChar = 0x1E;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic ? 0xFF : 0;
    tm.tmUnderlined = lf.lfUnderline ? 0xFF : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 0xFF : 0;
    // Outline fonts; TMPF_FIXED_PITCH set means the pitch is variable.
    tm.tmPitchAndFamily = BYTE((lf.lfPitchAndFamily & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE |
                               (TTF_FontFaceIsFixedWidth(face->font) ? 0 : TMPF_FIXED_PITCH));
    // Text in the ANSI calls is code page 1251.
    tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? BYTE(RUSSIAN_CHARSET) : lf.lfCharSet;
    *lptm = tm;
    return TRUE;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    Held<Dc> dc(hdc);
    if (!dc || c < 0 || (c > 0 && !lpString)) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::string utf8 = ansi_to_utf8(lpString, c);
    std::lock_guard lock(text_mutex);
    Face* face = face_of(dc);
    if (!face) return FALSE;
    // The reference point, (x, y) or the current position, is the text's
    // left, right or centre and its top, bottom or baseline.
    const UINT align = dc->text_align;
    const bool update_cp = align & TA_UPDATECP;
    // With TA_UPDATECP the caller's x and y are ignored and the current position is used.
    long long rx = update_cp ? dc->pos.x : x, ry = update_cp ? dc->pos.y : y;
    const int w = text_width(face, utf8);
    long long left = rx;
    // TA_CENTER contains the TA_RIGHT bit, so it is compared whole and tested first; a plain bit
    // test would take right-aligned text for centred. TA_BASELINE and TA_BOTTOM below are related
    // in the same way.
    if ((align & TA_CENTER) == TA_CENTER) left = rx - w / 2;
    else if (align & TA_RIGHT) left = rx - w;
    long long top = ry;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = ry - std::min(TTF_FontAscent(face->font), TTF_FontHeight(face->font));
    else if (align & TA_BOTTOM) top = ry - TTF_FontHeight(face->font);
    if (update_cp && (align & TA_CENTER) != TA_CENTER) {
        // Moved past the text the way it was written; centred text leaves it.
        dc->pos.x = LONG(std::clamp<long long>((align & TA_RIGHT) ? left : left + w, INT32_MIN, INT32_MAX));
    }
    Access a;
    if (!a.open(dc)) return FALSE;
    Canvas& cv = a.first();
    draw_line(cv, dc, face, utf8, left, top, cv.clip);
    a.changed();
    return TRUE;
}

int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    Held<Dc> dc(hdc);
    if (!dc || !lprc || (cchText != 0 && !lpchText)) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    // Split while still in ANSI bytes, because the caller's count is in those bytes; each line is
    // converted to UTF-8 afterwards.
    std::vector<std::string> lines = split_lines(lpchText ? lpchText : "", length_of(lpchText, cchText), format);
    for (std::string& l : lines) l = ansi_to_utf8(l.data(), int(l.size()));
    std::lock_guard lock(text_mutex);
    Face* face = face_of(dc);
    if (!face) return 0;
    const int lh = line_height(face);
    std::vector<int> widths;
    int max_w = 0;
    for (const std::string& l : lines) {
        widths.push_back(text_width(face, l));
        max_w = std::max(max_w, widths.back());
    }
    const int total = lh * int(lines.size());
    // Measures only: left and top stay, right and bottom are set from the widest line and the
    // total height, stopping at INT32_MAX, and nothing is drawn.
    if (format & DT_CALCRECT) {
        lprc->right = LONG(std::min<long long>((long long)lprc->left + max_w, INT32_MAX));
        lprc->bottom = LONG(std::min<long long>((long long)lprc->top + total, INT32_MAX));
        return total;
    }
    const RECT r = *lprc;
    long long top = r.top;
    if (format & DT_SINGLELINE) {
        // With a rectangle from 0 to 40 and a line of 16, top is 12. A line taller than the
        // rectangle starts above it and sticks out on both sides.
        if (format & DT_VCENTER) top = r.top + ((long long)r.bottom - r.top - lh) / 2;
        else if (format & DT_BOTTOM) top = (long long)r.bottom - lh;
    }
    Access a;
    if (!a.open(dc)) return 0;
    Canvas& cv = a.first();
    // DT_NOCLIP lifts only the limit of the caller's rectangle; the canvas's own clip still holds,
    // as draw_line writes without further checks.
    RECT clip = (format & DT_NOCLIP) ? cv.clip : to_buffer(cv, r);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        long long x = r.left;
        // Each line is aligned by its own width, so lines of different lengths start at different
        // x.
        if (format & DT_CENTER) x = r.left + ((long long)r.right - r.left - widths[i]) / 2;
        else if (format & DT_RIGHT) x = (long long)r.right - widths[i];
        draw_line(cv, dc, face, lines[i], x, top + (long long)lh * (long long)i, clip);
    }
    a.changed();
    // Counts from the rectangle's top to the bottom of the text: in the example above 12 + 16 =
    // 28. Without DT_SINGLELINE top has not moved, so this equals the total.
    if (format & (DT_VCENTER | DT_BOTTOM)) return int(top - r.top + total);
    return total;
}
