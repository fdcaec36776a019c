// Threads, last error, resources and case-blind file names.
#include <windows.h>
#include <win32/files.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The pointer argument carries a plain number, not an address. The thread's exit code is therefore
// the low 32 bits of whatever the creator packed into it.
DWORD WINAPI return_param(LPVOID p) { return DWORD(reinterpret_cast<std::uintptr_t>(p)); }

// Shared between the test and its waiting thread. It must be false before such a thread is
// created, since a leftover true would let the thread return at once.
std::atomic<bool> release_waiter{false};
DWORD WINAPI wait_for_release(LPVOID) {
    while (!release_waiter.load()) Sleep(1);
    return 5;
}

TEST(Threads, ExitCodesReachTheHandle) {
    // None of these codes is STILL_ACTIVE (259), which could not be told apart from a thread that
    // has not finished.
    for (DWORD code : {0u, 1u, 42u, 0xFFFFu}) {
        DWORD id = 0;
        HANDLE h = CreateThread(nullptr, 0, return_param, reinterpret_cast<LPVOID>(std::uintptr_t(code)), 0, &id);
        ASSERT_NE(h, nullptr);
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, GetCurrentThreadId());
        EXPECT_EQ(WaitForSingleObject(h, INFINITE), DWORD(WAIT_OBJECT_0));
        // 12345 is none of the codes above, so a call that returns TRUE without storing anything
        // is caught.
        DWORD got = 12345;
        EXPECT_TRUE(GetExitCodeThread(h, &got));
        EXPECT_EQ(got, code);
        EXPECT_TRUE(CloseHandle(h));
        // A closed handle must be dead for good: closing it again fails, and waiting on it reports
        // an error rather than a timeout.
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_FAILED));
    }
}

TEST(Threads, RunningThreadTimesOutAndIsStillActive) {
    release_waiter = false;
    HANDLE h = CreateThread(nullptr, 0, wait_for_release, nullptr, 0, nullptr);
    ASSERT_NE(h, nullptr);
    // A timeout of 0 only polls, while 5 really waits. Both must time out because the thread is
    // held until release_waiter turns true.
    EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(h, 5), DWORD(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    // Must come before the INFINITE wait, or neither thread would ever go on.
    release_waiter = true;
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 5u);
    CloseHandle(h);
}

// Writes through a pointer to a local variable of the creating thread, so the creator has to wait
// for this thread before that variable goes away.
DWORD WINAPI set_error_then_report(LPVOID p) {
    SetLastError(77);
    *static_cast<DWORD*>(p) = GetLastError();
    return 0;
}

TEST(Threads, LastErrorBelongsToEachThread) {
    SetLastError(3);
    DWORD seen = 0;
    HANDLE h = CreateThread(nullptr, 0, set_error_then_report, &seen, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(seen, 77u);
    // Still 3: neither the 77 set in the other thread nor the successful calls in between may
    // change this thread's value.
    EXPECT_EQ(GetLastError(), 3u);
}

TEST(Threads, ModuleHandleAndTicks) {
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    DWORD a = GetTickCount();
    Sleep(2);
    // Unsigned subtraction gives the right distance even across a wrap of the counter: from
    // 0xFFFFFFFF to 1 is 2.
    EXPECT_GE(GetTickCount() - a, 1u);
}

// ------------------------------------------------------------------ resources

TEST(Resources, FoundByTypeAndNameInAnyCase) {
    // The length is given because the text contains a zero byte, where a plain C string would end:
    // 14 characters plus 4 bytes make 18.
    const std::string expected("embedded bytes\x00\x01\x02\xff", 18);
    // The type is part of the key, so the right name under RT_GROUP_ICON is not found. The names
    // one letter short and one letter long rule out prefix matching.
    struct Case {
        const char* name;
        LPCSTR type;
        bool found;
    } cases[] = {
        {"TestBlob", RT_RCDATA, true},      {"TESTBLOB", RT_RCDATA, true}, {"testblob", RT_RCDATA, true},
        {"TestBlob", RT_GROUP_ICON, false}, {"TestBlo", RT_RCDATA, false}, {"TestBlobs", RT_RCDATA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        HMODULE mod = GetModuleHandleA(nullptr);
        HRSRC r = FindResourceA(mod, c.name, c.type);
        EXPECT_EQ(r != nullptr, c.found);
        if (!r) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
            continue;
        }
        HGLOBAL g = LoadResource(mod, r);
        ASSERT_NE(g, nullptr);
        auto* p = static_cast<const char*>(LockResource(g));
        // The size has to be right before the next line reads that many bytes from p.
        ASSERT_EQ(SizeofResource(mod, r), DWORD(expected.size()));
        EXPECT_EQ(std::string(p, expected.size()), expected);
    }
}

// ------------------------------------------------------------------ files

class CaseBlindFiles : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/win32_files_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why the template is a writable array and
        // not a pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        write("lab_2.bmp", "old");
        write("CAT16.bmp", "cat");
    }
    void TearDown() override {
        // The current folder belongs to the whole process, so it is put back for later tests, and
        // before the folder it points to is removed.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static void write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
    static std::string read_with_fopen(const char* name) {
        FILE* f = std::fopen(name, "rb");
        // The marker keeps a file that cannot be opened apart from an empty one, which gives an
        // empty string.
        if (!f) return "<none>";
        char buf[64];
        size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        return std::string(buf, n);
    }
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order. Sorting is by byte value, so capitals come
        // first: CAT16.bmp, Fresh.BMP, lab_2.bmp.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::filesystem::path old_, dir_;
};

TEST_F(CaseBlindFiles, ResolvesNamesWithAndWithoutFolder) {
    // Only the case of an existing file's name is corrected. A folder prefix is kept, and a name
    // that matches nothing, such as the shortened lab_2.bm, comes back as asked.
    struct Case {
        const char* asked;
        const char* resolved;
    } cases[] = {
        {"lab_2.bmp", "lab_2.bmp"},     {"LAB_2.BMP", "lab_2.bmp"},
        {"Lab_2.Bmp", "lab_2.bmp"},     {"cat16.BMP", "CAT16.bmp"},
        {"missing.bmp", "missing.bmp"}, {"./LAB_2.BMP", "./lab_2.bmp"},
        {"lab_2.bm", "lab_2.bm"},       {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::resolve_name_case(c.asked), c.resolved) << c.asked;
}

TEST_F(CaseBlindFiles, FopenReadsTheFileInAnotherCase) {
    EXPECT_EQ(read_with_fopen("LAB_2.BMP"), "old");
    EXPECT_EQ(read_with_fopen("cat16.bmp"), "cat");
    EXPECT_EQ(read_with_fopen("nothing.bmp"), "<none>");
    EXPECT_EQ(read_with_fopen("./LAB_2.BMP"), "old");
}

TEST_F(CaseBlindFiles, FopenForWritingReplacesTheExistingFile) {
    FILE* f = std::fopen("lab_2.BMP", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    // Still two entries: writing under another case must reuse lab_2.bmp, not put a second file
    // beside it.
    EXPECT_EQ(entries(), (std::vector<std::string>{"CAT16.bmp", "lab_2.bmp"}));
    EXPECT_EQ(read_with_fopen("lab_2.bmp"), "new");
    // A name no file has yet is created as written.
    f = std::fopen("Fresh.BMP", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(entries(), (std::vector<std::string>{"CAT16.bmp", "Fresh.BMP", "lab_2.bmp"}));
}

}  // namespace
