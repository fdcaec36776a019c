// The SDL display backend on a private X server: what it shows is checked
// on the real screen, what it reports is driven by real X input.
#include "harness.h"

#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using namespace e2e;
using win32::BackendEvent;
using Kind = BackendEvent::Kind;

constexpr win32::NativeWindow kId = 7;

class SdlDisplay : public testing::Test {
protected:
    virtual std::vector<std::string> server_args() const { return {}; }

    void SetUp() override {
        desk_ = std::make_unique<Desktop>(1366, 768, server_args());
        setenv("DISPLAY", desk_->display_name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::string error;
        backend_ = win32::testing::make_sdl_backend(error);
        ASSERT_TRUE(backend_) << "SDL video did not start on " << desk_->display_name() << ": " << error;
    }
    void TearDown() override {
        backend_.reset();
        desk_.reset();
    }

    // Opens a shown window with a picture; returns its X window.
    Window open(int x, int y, int w, int h, win32::HitTestFn hit = nullptr) {
        backend_->create_window(kId, "backend test", x, y, w, h, std::move(hit));
        backend_->show(kId, true);
        present_pattern(w, h);
        Window xw = 0;
        poll_until(
            [&] {
                pump();
                for (Window c : xshot::windows_named(desk_->dpy(), "backend test"))
                    if (auto g = desk_->geometry(c); g && g->viewable) xw = c;
                return xw != 0;
            },
            kStartTimeout);
        return xw;
    }

    static std::uint32_t pattern(int x, int y) {
        return std::uint32_t(x * 3 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x + y) & 0xFF);
    }

    // The pattern (XORed with `flip`) as the window's pixels, of which
    // `changed` differs from the last present (all of them when empty).
    void present_pattern(int w, int h, std::uint32_t flip = 0, win32::PixelArea changed = {}) {
        std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = pattern(x, y) ^ flip;
        if (changed.width <= 0) changed = win32::PixelArea{0, 0, w, h};
        EXPECT_TRUE(backend_->present(kId, px.data(), w, h, w * 4, changed));
    }

    // The pattern as it should be on the screen, flipped inside the areas.
    static Image want_pattern(int w, int h, std::uint32_t flip, const std::vector<win32::PixelArea>& flipped) {
        Image want = solid(w, h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool in = false;
                for (const auto& a : flipped)
                    in = in || (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height);
                want.px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = pattern(x, y) ^ (in ? flip : 0);
            }
        return want;
    }

    // Drains pending events into `seen`.
    void pump() {
        BackendEvent ev;
        while (backend_->poll(ev)) seen_.push_back(ev);
    }

    // The first event (already seen or still to come) that `match` accepts.
    std::optional<BackendEvent> wait_for(const std::function<bool(const BackendEvent&)>& match,
                                         std::chrono::milliseconds timeout = kStartTimeout) {
        std::optional<BackendEvent> found;
        poll_until(
            [&] {
                pump();
                for (auto it = seen_.begin(); it != seen_.end(); ++it) {
                    if (match(*it)) {
                        found = *it;
                        seen_.erase(seen_.begin(), it + 1);
                        return true;
                    }
                }
                backend_->wait(10);
                return false;
            },
            timeout, 0ms);
        return found;
    }

    // Forgets the events so far.
    void forget() {
        pump();
        seen_.clear();
    }

    // Events that arrive before an exposure we ask for now; X delivers
    // events of one window in order, so this is everything already under way.
    std::vector<BackendEvent> events_before_marker(Window xw) {
        desk_->expose(xw);
        std::vector<BackendEvent> before;
        poll_until(
            [&] {
                pump();
                for (auto it = seen_.begin(); it != seen_.end(); ++it) {
                    if (it->kind == Kind::exposed) {
                        before.assign(seen_.begin(), it);
                        seen_.erase(seen_.begin(), it + 1);
                        return true;
                    }
                }
                backend_->wait(10);
                return false;
            },
            kStartTimeout, 0ms);
        return before;
    }

    // Each step fills the window's storage with the flipped pattern but
    // names only `changed`.
    void presents_from_window_storage() {
        const Window xw = open(20, 10, 200, 100);
        ASSERT_NE(xw, 0u);
        struct Step {
            const char* name;
            int w, h;
            bool unflipped_first;  // all of it presented unflipped before
            win32::PixelArea changed;  // empty: all
            std::vector<win32::PixelArea> flipped;  // what must show flipped after it
            bool freed_before_shown = false;  // storage given back between stage and show
        };
        const Step steps[] = {
            {"large, all", 640, 500, false, {}, {{0, 0, 640, 500}}},
            {"a part of the same storage", 640, 500, true, {30, 40, 50, 60}, {{30, 40, 50, 60}}},
            {"new storage: all of it, whatever is named", 800, 600, false, {0, 0, 1, 1}, {{0, 0, 800, 600}}},
            {"freed before it is shown", 800, 600, true, {100, 100, 300, 200}, {{100, 100, 300, 200}}, true},
            {"small: copied", 300, 200, false, {}, {{0, 0, 300, 200}}},
            {"large again", 700, 520, false, {5, 5, 1, 1}, {{0, 0, 700, 520}}},
            {"the whole screen", 1366, 768, false, {}, {{0, 0, 1366, 768}}},
        };
        const std::uint32_t flip = 0xFFFFFF;
        std::shared_ptr<std::uint32_t> storage;
        int sw = 0, sh = 0;
        for (const Step& st : steps) {
            SCOPED_TRACE(st.name);
            const int x = st.w == 1366 ? 0 : 20, y = st.w == 1366 ? 0 : 10;
            backend_->move_resize(kId, x, y, st.w, st.h);
            ASSERT_TRUE(desk_->wait_geometry(xw, Geometry{x, y, st.w, st.h, true}));
            // New storage for a new size, as USER makes it.
            if (!storage || st.w != sw || st.h != sh)
                storage = win32::testing::window_storage(std::size_t(st.w) * std::size_t(st.h));
            sw = st.w;
            sh = st.h;
            std::uint32_t* px = storage.get();
            const win32::PixelArea all{0, 0, st.w, st.h};
            for (int pass = st.unflipped_first ? 0 : 1; pass < 2; ++pass) {
                for (int yy = 0; yy < st.h; ++yy)
                    for (int xx = 0; xx < st.w; ++xx)
                        px[std::size_t(yy) * std::size_t(st.w) + std::size_t(xx)] = pattern(xx, yy) ^ (pass ? flip : 0);
                const win32::PixelArea area = pass == 1 && st.changed.width > 0 ? st.changed : all;
                ASSERT_TRUE(backend_->stage(kId, px, st.w, st.h, st.w * 4, area));
                if (pass == 1 && st.freed_before_shown) storage.reset();
                ASSERT_TRUE(backend_->show_staged(kId));
            }
            const Image want = want_pattern(st.w, st.h, flip, st.flipped);
            bool ok = false;
            const Image got = desk_->wait_shot(
                x, y, st.w, st.h, [&](const Image& i) { return diff(i, want).empty(); }, kStartTimeout, ok);
            EXPECT_TRUE(ok) << diff(got, want);
        }

    }

    std::unique_ptr<Desktop> desk_;
    std::unique_ptr<win32::Backend> backend_;
    std::vector<BackendEvent> seen_;
};

TEST_F(SdlDisplay, ReportsTheScreenSize) {
    int w = 0, h = 0;
    backend_->screen_size(w, h);
    EXPECT_EQ(w, 1366);
    EXPECT_EQ(h, 768);
}

TEST_F(SdlDisplay, ShowsTheWindowAtItsPlaceWithItsPixelsAndTitle) {
    const Window xw = open(100, 50, 300, 200);
    ASSERT_NE(xw, 0u);
    EXPECT_TRUE(desk_->wait_geometry(xw, Geometry{100, 50, 300, 200, true}));
    EXPECT_EQ(desk_->title(xw).value_or(""), "backend test");

    Image want = solid(300, 200, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) want.px[std::size_t(y) * 300 + std::size_t(x)] = pattern(x, y);
    bool ok = false;
    const Image got = desk_->wait_shot(
        100, 50, 300, 200, [&](const Image& i) { return diff(i, want).empty(); }, kStartTimeout, ok);
    EXPECT_TRUE(ok) << diff(got, want);

    backend_->set_title(kId, " Graphics Library 1.0");
    EXPECT_TRUE(poll_until([&] { return desk_->title(xw) == " Graphics Library 1.0"; }, kStartTimeout));

    backend_->show(kId, false);
    EXPECT_TRUE(poll_until([&] { return !desk_->geometry(xw).value_or(Geometry{}).viewable; }, kStartTimeout));
    backend_->destroy_window(kId);
    EXPECT_TRUE(poll_until(
        [&] {
            return xshot::windows_named(desk_->dpy(), "backend test").empty() &&
                xshot::windows_named(desk_->dpy(), " Graphics Library 1.0").empty();
        },
        kStartTimeout));
}

TEST_F(SdlDisplay, PresentsAtEverySizeAfterMovesAndResizes) {
    const Window xw = open(10, 10, 200, 100);
    ASSERT_NE(xw, 0u);
    const Geometry steps[] = {
        {300, 200, 200, 100, true},  // move only
        {300, 200, 640, 480, true},  // grow
        {5, 6, 108, 78, true},  // both, shrinking
        {5, 6, 1366, 768, true},  // the whole width and height of the screen
    };
    for (const Geometry& g : steps) {
        backend_->move_resize(kId, g.x, g.y, g.width, g.height);
        present_pattern(g.width, g.height);
        EXPECT_TRUE(desk_->wait_geometry(xw, g)) << "to " << g.x << "," << g.y << " " << g.width << "x" << g.height;
        Image want = solid(g.width, g.height, 0);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                want.px[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = pattern(x, y);
        // What lies beyond the screen is not compared.
        const int vw = std::min(g.width, 1366 - g.x), vh = std::min(g.height, 768 - g.y);
        bool ok = false;
        const Image got = desk_->wait_shot(
            g.x, g.y, vw, vh, [&](const Image& i) { return diff(i, crop(want, 0, 0, vw, vh)).empty(); }, kStartTimeout,
            ok);
        EXPECT_TRUE(ok) << g.width << "x" << g.height << ": " << diff(got, crop(want, 0, 0, vw, vh));
    }
}

// Only the changed part is copied to the screen, except into a window
// surface that SDL made anew for a new size: that gets everything.
TEST_F(SdlDisplay, PresentsWhatChangedAndAllOfANewSize) {
    const Window xw = open(40, 30, 200, 100);
    ASSERT_NE(xw, 0u);
    // Each step presents the flipped pattern but names only `changed`.
    struct Step {
        const char* name;
        int w, h;
        win32::PixelArea changed;
        std::vector<win32::PixelArea> flipped;  // what must show flipped after it
    };
    const Step steps[] = {
        {"a part", 200, 100, {20, 10, 30, 40}, {{20, 10, 30, 40}}},
        {"one more pixel", 200, 100, {0, 0, 1, 1}, {{20, 10, 30, 40}, {0, 0, 1, 1}}},
        {"a new size", 240, 120, {0, 0, 1, 1}, {{0, 0, 240, 120}}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        if (st.w != 200) {
            backend_->move_resize(kId, 40, 30, st.w, st.h);
            ASSERT_TRUE(desk_->wait_geometry(xw, Geometry{40, 30, st.w, st.h, true}));
        }
        present_pattern(st.w, st.h, 0xFFFFFF, st.changed);
        const Image want = want_pattern(st.w, st.h, 0xFFFFFF, st.flipped);
        bool ok = false;
        const Image got = desk_->wait_shot(
            40, 30, st.w, st.h, [&](const Image& i) { return diff(i, want).empty(); }, kStartTimeout, ok);
        EXPECT_TRUE(ok) << diff(got, want);
    }
}

// The layer's own storage of large windows is put on the screen from where
// it is (no copy of SDL's); small ones, and plain memory, are copied. Each
// step fills the storage with the flipped pattern but names only `changed`.
TEST_F(SdlDisplay, PresentsFromTheLayersWindowStorageAtEverySize) { presents_from_window_storage(); }

// A server without shared memory gets the same pixels, copied.
class SdlDisplayWithoutSharedMemory : public SdlDisplay {
protected:
    std::vector<std::string> server_args() const override { return {"-extension", "MIT-SHM"}; }
};

TEST_F(SdlDisplayWithoutSharedMemory, PresentsTheLayersWindowStorageAtEverySize) { presents_from_window_storage(); }

// Our own moves and resizes are not news to the layer; the desktop's are.
TEST_F(SdlDisplay, ReportsOnlyTheDesktopsMovesAndResizes) {
    const Window xw = open(10, 10, 200, 100);
    ASSERT_NE(xw, 0u);
    forget();
    for (int i = 0; i < 5; ++i) backend_->move_resize(kId, 20 + i * 10, 30 + i * 5, 210 + i, 110 + i);
    ASSERT_TRUE(desk_->wait_geometry(xw, Geometry{60, 50, 214, 114, true}));
    for (const BackendEvent& e : events_before_marker(xw))
        EXPECT_FALSE(e.kind == Kind::moved || e.kind == Kind::resized)
            << "our own move came back as the user's: " << e.x << "," << e.y << " " << e.width << "x" << e.height;

    desk_->move(xw, 400, 300);
    const auto moved = wait_for([](const BackendEvent& e) { return e.kind == Kind::moved; });
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->window, kId);
    EXPECT_EQ(moved->x, 400);
    EXPECT_EQ(moved->y, 300);

    desk_->resize(xw, 333, 222);
    const auto resized = wait_for([](const BackendEvent& e) { return e.kind == Kind::resized; });
    ASSERT_TRUE(resized.has_value());
    EXPECT_EQ(resized->window, kId);
    EXPECT_EQ(resized->width, 333);
    EXPECT_EQ(resized->height, 222);
}

TEST_F(SdlDisplay, TurnsTheDesktopsCloseRequestAndExposuresIntoEvents) {
    const Window xw = open(50, 50, 200, 100);
    ASSERT_NE(xw, 0u);
    forget();
    desk_->expose(xw);
    const auto exposed = wait_for([](const BackendEvent& e) { return e.kind == Kind::exposed; });
    ASSERT_TRUE(exposed.has_value());
    EXPECT_EQ(exposed->window, kId);

    desk_->close_request(xw);
    const auto close = wait_for([](const BackendEvent& e) { return e.kind == Kind::close_request; });
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->window, kId);
    // Only a request: the window is still there.
    EXPECT_TRUE(desk_->geometry(xw).value_or(Geometry{}).viewable);
}

TEST_F(SdlDisplay, MouseButtonsInWindowCoordinatesExceptWhereTheDesktopTakesOver) {
    // Top 20 rows: caption (the desktop drags); a 10 pixel frame on the right
    // (the desktop sizes); the rest is ours.
    const Window xw = open(100, 100, 300, 200, [](int x, int y) {
        if (x >= 290) return win32::HitArea::right;
        if (y < 20) return x >= 270 ? win32::HitArea::close_box : win32::HitArea::caption;
        return win32::HitArea::client;
    });
    ASSERT_NE(xw, 0u);
    const struct {
        const char* where;
        int x, y, button;
        bool delivered;
    } cases[] = {
        {"client, left", 150, 120, 1, true}, {"client, right", 10, 190, 3, true}, {"client, middle", 20, 30, 2, true},
        {"close box", 275, 10, 1, true},     {"caption", 100, 10, 1, false},      {"frame", 295, 100, 1, false},
    };
    // After each case a right click in the client area: the first press that
    // arrives is the case's own when it is delivered, else the marker's.
    constexpr int kMarkX = 200, kMarkY = 150;
    auto is_down = [](const BackendEvent& e) { return e.kind == Kind::mouse_button && e.down; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        forget();
        desk_->click(100 + c.x, 100 + c.y, c.button);
        desk_->click(100 + kMarkX, 100 + kMarkY, 3);
        const auto first = wait_for(is_down);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->window, kId);
        if (c.delivered) {
            EXPECT_EQ(first->x, c.x);
            EXPECT_EQ(first->y, c.y);
            EXPECT_EQ(first->button, c.button);
            EXPECT_TRUE(wait_for([&](const BackendEvent& e) { return e.kind == Kind::mouse_button && !e.down; }));
            EXPECT_TRUE(wait_for(is_down));  // the marker
        } else {
            EXPECT_EQ(first->x, kMarkX) << "the desktop's press reached the window";
            EXPECT_EQ(first->y, kMarkY);
        }
    }

    forget();
    desk_->mouse_move(100 + 42, 100 + 77);
    const auto move =
        wait_for([](const BackendEvent& e) { return e.kind == Kind::mouse_move && e.x == 42 && e.y == 77; });
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->window, kId);
}

// A press where the pointer rests, with no motion since the window appeared
// or moved under it, is reported where it was.
TEST_F(SdlDisplay, PressesWithoutMotionAreReportedWhereThePointerRests) {
    const struct {
        const char* name;
        int shown_x, shown_y;  // where the window appears (300 x 200)
        int moved_x, moved_y;  // where the program then puts it
    } cases[] = {
        {"appeared under the pointer", 100, 100, 100, 100},
        {"moved under the pointer", 100, 100, 160, 130},
        {"moved and resized", 100, 100, 40, 60},
    };
    constexpr int kPointerX = 250, kPointerY = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desk_->mouse_move(kPointerX, kPointerY);
        const Window xw = open(c.shown_x, c.shown_y, 300, 200);
        ASSERT_NE(xw, 0u);
        const int w = c.moved_x == 40 ? 320 : 300, h = c.moved_x == 40 ? 210 : 200;
        backend_->move_resize(kId, c.moved_x, c.moved_y, w, h);
        ASSERT_TRUE(poll_until(
            [&] {
                pump();
                const auto g = desk_->geometry(xw);
                return g && g->x == c.moved_x && g->y == c.moved_y && g->width == w && g->height == h;
            },
            kStartTimeout));
        forget();
        desk_->button(1, true);
        desk_->button(1, false);
        const auto down = wait_for([](const BackendEvent& e) { return e.kind == Kind::mouse_button && e.down; });
        ASSERT_TRUE(down.has_value()) << "the press was lost";
        EXPECT_EQ(down->window, kId);
        EXPECT_EQ(down->x, kPointerX - c.moved_x);
        EXPECT_EQ(down->y, kPointerY - c.moved_y);
        backend_->destroy_window(kId);
        forget();
    }
}

TEST_F(SdlDisplay, MapsKeysToVirtualKeyCodes) {
    const Window xw = open(100, 100, 200, 100);
    ASSERT_NE(xw, 0u);
    desk_->focus(xw);
    ASSERT_TRUE(wait_for([](const BackendEvent& e) { return e.kind == Kind::focus && e.focused; }));
    const struct {
        const char* keysym;
        int vk;
        const char* text;
    } keys[] = {
        {"Tab", VK_TAB, ""},       {"Shift_L", VK_SHIFT, ""},
        {"space", VK_SPACE, " "},  {"Return", VK_RETURN, ""},
        {"Escape", VK_ESCAPE, ""}, {"a", 'A', "a"},
        {"z", 'Z', "z"},           {"0", '0', "0"},
        {"9", '9', "9"},           {"Left", VK_LEFT, ""},
        {"Up", VK_UP, ""},         {"Right", VK_RIGHT, ""},
        {"Down", VK_DOWN, ""},     {"BackSpace", VK_BACK, ""},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.keysym);
        desk_->key(k.keysym);
        const auto down = wait_for([](const BackendEvent& e) { return e.kind == Kind::key && e.down; });
        ASSERT_TRUE(down.has_value());
        EXPECT_EQ(down->vk, k.vk);
        EXPECT_EQ(down->window, kId);
        EXPECT_EQ(down->text, k.text);
        const auto up = wait_for([](const BackendEvent& e) { return e.kind == Kind::key && !e.down; });
        ASSERT_TRUE(up.has_value());
        EXPECT_EQ(up->vk, k.vk);
    }
    // Shift with a letter: the code stays the letter's, the text is upper case.
    desk_->key("shift+b");
    const auto b = wait_for([](const BackendEvent& e) { return e.kind == Kind::key && e.down && e.vk == 'B'; });
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->text, "B");
}

// Nothing to read and no timeout: only the wake-up ends the wait. The bound is
// far beyond any real wake-up and only keeps a broken one from hanging.
bool woken_by(win32::Backend& b, const std::function<void()>& wake) {
    std::thread t(wake);
    const auto start = Clock::now();
    b.wait(120'000);
    t.join();
    return Clock::now() - start < 60s;
}

TEST_F(SdlDisplay, WakeFromAnotherThreadEndsAWait) {
    ASSERT_NE(open(0, 0, 50, 50), 0u);
    auto drain = [&] {
        BackendEvent ev;
        int n = 0;
        while (backend_->poll(ev))
            n += ev.kind != Kind::mouse_move && ev.kind != Kind::focus && ev.kind != Kind::exposed;
        return n;
    };
    drain();
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(woken_by(*backend_, [&] { backend_->wake(); })) << "round " << round;
        EXPECT_EQ(drain(), 0) << "a wake-up is not input";
    }
    // A flood of wake-ups from many threads, then a wait: it returns, and a
    // later wake-up still works.
    std::vector<std::thread> many;
    for (int i = 0; i < 8; ++i)
        many.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) backend_->wake();
        });
    for (auto& t : many) t.join();
    EXPECT_TRUE(woken_by(*backend_, [] {}));
    EXPECT_EQ(drain(), 0);
    EXPECT_TRUE(woken_by(*backend_, [&] { backend_->wake(); }));
}

TEST(SdlDisplayWithoutDesktop, IsNotMadeWhenNoDisplayIsSet) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string error;
    EXPECT_EQ(win32::testing::make_sdl_backend(error), nullptr);
    EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
}

TEST(SdlDisplayWithoutDesktop, NamesTheDisplayNoServerAnswersAt) {
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const std::string name = unused_display();
    setenv("DISPLAY", name.c_str(), 1);
    std::string error;
    EXPECT_EQ(win32::testing::make_sdl_backend(error), nullptr);
    EXPECT_NE(error.find("\"" + name + "\""), std::string::npos) << error;
    EXPECT_NE(error.find("x11 not available"), std::string::npos) << error;  // SDL's own words
}

}  // namespace
