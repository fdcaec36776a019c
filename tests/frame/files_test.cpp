// The frame tool on real files: CBmp's whole-file load and save, a click's
// work from "CAT16.BMP" to "lab_2.BMP", the files it refuses and the writes
// that fail.
#include "CBmp.h"
#include "frame_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace frametest;
namespace fs = std::filesystem;

namespace {

// Both names are relative, so they resolve in the current directory. The tests write files by bare
// name and then list dir.path(), so ScratchDir's directory has to be the current one while a test
// runs.
const char* const kSource = "CAT16.BMP";
const char* const kTarget = "lab_2.BMP";

// What a click's work raised, if anything.
std::optional<std::string> RunFrame() {
    // Each call uses a fresh CBmp, so no buffer carries over from one click to the next. Only
    // Exception becomes text; anything else thrown escapes to the test framework and fails the
    // test. The message is copied out before e is destroyed.
    try {
        CBmp bmp;
        MakeFrame(bmp, kSource, kTarget);
    } catch (const Exception& e) {
        return std::string(e.Message.c_str());
    }
    return std::nullopt;
}

// Reads the little-endian fields at byte offsets 10, 18 and 22, so the file must hold at least 26
// bytes; the indexing does no check. Each byte is widened to 32 unsigned bits before the shift, so
// a top byte of 0x80 or more stays well defined. The bytes 76 00 00 00 (hex) give 118.
FrameFields ReadFrameFieldsOf(const Bytes& file) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 | std::uint32_t(file[at + 2]) << 16 |
            std::uint32_t(file[at + 3]) << 24;
    };
    return FrameFields{u32(10), std::int32_t(u32(18)), std::int32_t(u32(22))};
}

// Takes the file by value and lets ReferenceFrame alter that copy, so the caller's source bytes
// stay usable for later comparisons. The tests that compare with this result hold a FedRandom
// during the click; the ones on the real generator compare runs with each other instead.
Bytes Expected(Bytes file, std::uint32_t P, std::int32_t W, std::int32_t H) {
    ReferenceFrame(file.data(), std::int64_t(file.size()), P, W, H);
    return file;
}

// ------------------------------------------------------------------ CBmp

TEST(CBmp, StartsEmptyAndLoadsTheWholeFile) {
    ScratchDir dir;
    // The lengths cover an empty file, a file shorter than any header, exactly the two headers (14
    // + 40 = 54) and a large file of odd size.
    for (std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(54), std::size_t(300001)}) {
        SCOPED_TRACE("length " + std::to_string(length));
        Bytes file(length);
        // Because 7 is odd, any two bytes less than 256 places apart differ, so a small shift in
        // the loaded data shows. With length 54 the file starts 54, 61, 68.
        for (std::size_t k = 0; k < length; ++k) file[k] = static_cast<unsigned char>(k * 7 + length);
        WriteFile("in.bmp", file);
        CBmp bmp;
        EXPECT_EQ(bmp.pData, nullptr);
        EXPECT_EQ(bmp.nSize, 0);
        bmp.Load("in.bmp");
        ASSERT_EQ(bmp.nSize, std::int32_t(length));
        // An empty file must still give a buffer: null pData stands for nothing loaded, not for
        // zero bytes.
        ASSERT_NE(bmp.pData, nullptr);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bmp.pData));
        // The header accessors must point into the buffer itself, not at copies, so that edits
        // through them reach Save. Only addresses are compared, since the files of 0 and 1 bytes
        // hold no header to read.
        EXPECT_EQ(static_cast<void*>(bmp.FileHeader()), static_cast<void*>(bmp.pData));
        EXPECT_EQ(reinterpret_cast<unsigned char*>(bmp.InfoHeader()), bmp.pData + 14);
    }
}

TEST(CBmp, SaveWritesTheBufferAndReplacesALongerFileWhole) {
    ScratchDir dir;
    const Bytes file = Bitmap16(9, 5);
    WriteFile("in.bmp", file);
    // This is far longer than a 9 x 5 picture, so a save that overwrote it without cutting it
    // short would leave 0xEE bytes at the end.
    WriteFile("out.bmp", Bytes(5000, 0xEE));
    CBmp bmp;
    bmp.Load("in.bmp");
    // Changing the buffer after loading tells a save of the buffer from a copy of the input file.
    // Using the last byte also shows that the save reaches the end.
    bmp.pData[bmp.nSize - 1] ^= 0xFF;
    bmp.Save("out.bmp");
    Bytes expected = file;
    expected.back() ^= 0xFF;
    EXPECT_EQ(ReadFile("out.bmp"), expected);
    EXPECT_EQ(ReadFile("in.bmp"), file);
    // The full listing also catches a temporary file left behind by the save.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"in.bmp", "out.bmp"}));
}

// ------------------------------------------------------------------ a click's work

struct ImageCase {
    int W, H;
};

class MakeFrameTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(MakeFrameTest, WritesTheBandsIntoACopyOfTheSource) {
    const auto [W, H] = GetParam();
    ScratchDir dir;
    const Bytes source = Bitmap16(W, H);
    WriteFile(kSource, source);
    // Must exist before the click, because its counters are read afterwards to see how often the
    // click seeded and drew.
    FedRandom feed;
    // The two clock readings bracket the click, so its seed must lie between them. Both bounds are
    // inclusive, since the whole click usually falls within one second.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(RunFrame(), std::nullopt);
    const std::time_t after = std::time(nullptr);

    const Bytes out = ReadFile(kTarget);
    // 118 is where the pixels of a 16-colour bitmap start: 14 bytes of file header, 40 of info
    // header and 16 palette entries of 4 bytes.
    EXPECT_EQ(out, Expected(source, 118, W, H));
    ASSERT_EQ(out.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 118, out.begin())) << "headers or palette changed";
    EXPECT_EQ(ReadFile(kSource), source);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{kSource, kTarget}));
    // Seeded once, with the time of the click.
    EXPECT_EQ(feed.seeds(), 1);
    EXPECT_GE(feed.last_seed(), unsigned(before));
    EXPECT_LE(feed.last_seed(), unsigned(after));
    // With no pixels the result is a plain copy and no number is drawn, yet the generator is still
    // seeded once, as checked above.
    if (W == 0 || H == 0) {
        EXPECT_EQ(out, source);
        EXPECT_EQ(feed.draws(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MakeFrameTest,
                         ::testing::Values(ImageCase{40, 37}, ImageCase{8, 2}, ImageCase{15, 31}, ImageCase{64, 64},
                                           ImageCase{1, 1}, ImageCase{0, 10}, ImageCase{10, 0}, ImageCase{0, 0}));

TEST(MakeFrame, StartsFromTheSourceNeverFromThePreviousResult) {
    ScratchDir dir;
    const Bytes source = Bitmap16(33, 40);
    WriteFile(kSource, source);
    WriteFile(kTarget, Bytes(9000, 0x77));  // an older, different result
    FedRandom feed;
    ASSERT_EQ(RunFrame(), std::nullopt);
    EXPECT_EQ(ReadFile(kTarget), Expected(source, 118, 33, 40));
}

TEST(MakeFrame, TwoClicksInOneSecondWriteTheSameFile) {
    ScratchDir dir;
    const Bytes source = Bitmap16(50, 45);
    WriteFile(kSource, source);
    // The real generator: seeded with the time, so clicks within one second
    // agree. Retried when a second boundary falls between them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Taken before the first click and compared after the second result is read. If the clock
        // still shows the same second, both clicks were seeded with the same time; otherwise the
        // attempt proves nothing and is repeated.
        const std::time_t start = std::time(nullptr);
        ASSERT_EQ(RunFrame(), std::nullopt);
        const Bytes first = ReadFile(kTarget);
        ASSERT_EQ(RunFrame(), std::nullopt);
        const Bytes second = ReadFile(kTarget);
        if (std::time(nullptr) != start) continue;
        EXPECT_EQ(first, second);
        // Without this check, two clicks that both left the source unchanged would pass as equal.
        EXPECT_NE(first, source);
        EXPECT_EQ(first.size(), source.size());
        return;
    }
    FAIL() << "every attempt straddled a second";
}

TEST(MakeFrame, ReplacesAResultWhoseNameDiffersInCase) {
    ScratchDir dir;
    const Bytes source = Bitmap16(20, 20);
    WriteFile(kSource, source);
    // On a case-sensitive file system, writing to the asked name directly would create a second
    // file beside this one. The listing below expects the existing spelling to be kept and its ten
    // bytes to be replaced.
    WriteFile("lab_2.bmp", Bytes(10, 1));
    FedRandom feed;
    ASSERT_EQ(RunFrame(), std::nullopt);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{kSource, "lab_2.bmp"}));
    EXPECT_EQ(ReadFile("lab_2.bmp"), Expected(source, 118, 20, 20));
}

TEST(MakeFrame, FindsTheSourceWhateverTheCaseOfItsName) {
    ScratchDir dir;
    const Bytes source = Bitmap16(20, 20);
    WriteFile("CAT16.bmp", source);
    FedRandom feed;
    ASSERT_EQ(RunFrame(), std::nullopt);
    EXPECT_EQ(ReadFile(kTarget), Expected(source, 118, 20, 20));
    EXPECT_EQ(ReadFile("CAT16.bmp"), source);
}

// The real generator: the seed decides the bytes, and draws span 0..32767.
TEST(FrameRandom, DrawsFollowTheSeedAcrossTheWholeRange) {
    // Each run starts from a zeroed buffer of its own, so two results can differ only through the
    // seed.
    auto run = [](unsigned seed) {
        frameRandom.Seed(seed);
        Bytes b(2000, 0);
        StoreFrame(b.data(), 2000, 0, 40, 40);
        return b;
    };
    const Bytes a = run(1), b = run(2);
    EXPECT_NE(a, b);
    // Seed 1 is run again after seed 2 has been used, which shows that seeding resets the
    // generator fully and nothing remains of the earlier draws.
    EXPECT_EQ(run(1), a);
    frameRandom.Seed(7);
    // Both start at the opposite end of the range, so the first draw replaces them. Of 100000 even
    // draws about 49 would fall among the 16 lowest values (100000 * 16 / 32768), so missing
    // either end would point to a narrowed range. The fixed seed makes the outcome repeatable.
    int low = 32767, high = 0;
    for (int k = 0; k < 100000; ++k) {
        const int r = frameRandom.Draw();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 16);
    EXPECT_GT(high, 32750);
    // The draws are rand's high 15 bits, the better ones of glibc's generator.
    srand(11);
    // With glibc's RAND_MAX of 2147483647 the divisor is 2147483648 / 32768 = 65536, so the
    // quotient is the top 15 of rand's 31 bits. The values are collected before frameRandom is
    // seeded, so the comparison holds even if both share one state.
    std::vector<int> high15;
    for (int k = 0; k < 50; ++k) high15.push_back(rand() / ((RAND_MAX + 1u) / 32768u));
    frameRandom.Seed(11);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(frameRandom.Draw(), high15[std::size_t(k)]) << "draw " << k;
}

// ------------------------------------------------------------------ refused files

struct BadInput {
    const char* name;
    std::function<void()> make;  // prepares "CAT16.BMP" in the current directory
    // Compared as a whole with the raised text, so a change of wording in the tool has to be made
    // here too.
    std::string message;
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, RaisesAnExceptionNamingTheFileAndWritesNothing) {
    for (bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "with an earlier result" : "without an earlier result");
        ScratchDir dir;
        GetParam().make();
        const Bytes older = Bitmap16(3, 3);
        if (previous) WriteFile(kTarget, older);
        // Taken after make and after the earlier result is written, so it describes the folder
        // exactly as the click finds it.
        std::vector<std::string> before = Entries(dir.path());
        // Stays empty when the source is missing or is a directory, as there are no bytes to
        // compare then.
        std::optional<Bytes> input;
        if (fs::is_regular_file(kSource)) input = ReadFile(kSource);

        FedRandom feed;
        EXPECT_EQ(RunFrame(), GetParam().message);
        EXPECT_EQ(Entries(dir.path()), before);
        // No draws means the file was refused before any frame was made, not after a partly done
        // job.
        EXPECT_EQ(feed.draws(), 0);
        if (previous) {
            EXPECT_EQ(ReadFile(kTarget), older);
        }
        if (input) {
            EXPECT_EQ(ReadFile(kSource), *input);
        }
    }
}

void Source(const Bytes& b) { WriteFile(kSource, b); }

// The height field ends at byte 26, so 25 bytes are too short. Beyond that, a row needs at least
// one bit per pixel, rounded up to 4 bytes: 33 pixels take 8 bytes, two rows 16, and a file with
// 15 after offset 118 is refused. When both sizes are negative, the width is reported. The offset
// 4000000000 does not fit a signed 32-bit integer, so its message also shows that it is read as
// unsigned.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInputTest,
    ::testing::Values(
        BadInput{"Missing", [] {}, "Cannot open file \"CAT16.BMP\": No such file or directory"},
        BadInput{"Directory", [] { fs::create_directory(kSource); }, "Cannot read file \"CAT16.BMP\": Is a directory"},
        BadInput{"Empty", [] { Source({}); }, "\"CAT16.BMP\" is too short to be a bitmap (0 bytes)"},
        BadInput{"TwelveBytes", [] { Source(HeaderOnly(12, 0, 0, 0)); },
                 "\"CAT16.BMP\" is too short to be a bitmap (12 bytes)"},
        BadInput{"NoRoomForTheHeight", [] { Source(HeaderOnly(25, 26, 1, 1)); },
                 "\"CAT16.BMP\" is too short to be a bitmap (25 bytes)"},
        BadInput{"NegativeWidth", [] { Source(HeaderOnly(200, 54, -8, 2)); }, "\"CAT16.BMP\" has a negative width"},
        BadInput{"NegativeHeight", [] { Source(HeaderOnly(200, 54, 8, -2)); }, "\"CAT16.BMP\" has a negative height"},
        BadInput{"BothNegative", [] { Source(HeaderOnly(200, 54, INT32_MIN, -1)); },
                 "\"CAT16.BMP\" has a negative width"},
        BadInput{"HugeInASmallFile", [] { Source(HeaderOnly(24 * 1024, 118, 3000000, 2000000)); },
                 "\"CAT16.BMP\" claims 3000000 x 2000000 pixels, more than its 24 KB can hold"},
        BadInput{"LargestFields", [] { Source(HeaderOnly(64 * 1024, 118, INT32_MAX, INT32_MAX)); },
                 "\"CAT16.BMP\" claims 2147483647 x 2147483647 pixels, more than its 64 KB can hold"},
        // 33 x 2 needs two rows of 8 bytes even at one bit a pixel.
        BadInput{"OneByteShort", [] { Source(HeaderOnly(118 + 15, 118, 33, 2)); },
                 "\"CAT16.BMP\" claims 33 x 2 pixels, more than its 133 bytes can hold"},
        BadInput{"PixelsAtTheEnd", [] { Source(HeaderOnly(26, 26, 1, 1)); },
                 "\"CAT16.BMP\" claims 1 x 1 pixels, more than its 26 bytes can hold"},
        BadInput{"PixelsPastTheEnd", [] { Source(HeaderOnly(1000, 4000000000u, 4, 4)); },
                 "\"CAT16.BMP\" has its pixel data at offset 4000000000, past its end (1000 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The smallest files the tool accepts, next to the refusals above.
TEST(MakeFrame, AcceptsFilesThatHoldTheirPixelsAtOneBitEach) {
    // The lengths are written as header part plus pixel bytes. A single pixel still takes a 4-byte
    // row, so 1 x 1000 needs 4000 bytes, while 32 pixels fill 4 bytes exactly. When either size is
    // 0 no room is needed, and even an offset past the end is accepted.
    struct Case {
        std::size_t length;
        std::uint32_t P;
        std::int32_t W, H;
    } cases[] = {
        {118 + 16, 118, 33, 2},  // exactly two rows of 8 bytes
        {26, 26, 0, 5},  // nothing to store
        {26, 26, 0, INT32_MAX},  // nothing to store, however many rows
        {26, 9999, 7, 0},  // nothing to store, pixel data past the end
        {54 + 4 * 1000, 54, 1, 1000},
        {54 + 4, 54, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " in " << c.length);
        ScratchDir dir;
        const Bytes source = HeaderOnly(c.length, c.P, c.W, c.H);
        WriteFile(kSource, source);
        FedRandom feed;
        ASSERT_EQ(RunFrame(), std::nullopt);
        EXPECT_EQ(ReadFile(kTarget), Expected(source, c.P, c.W, c.H));
    }
}

TEST(MakeFrame, RefusesFilesOf2GBOrMore) {
    ScratchDir dir;
    {
        WriteFile(kSource, HeaderOnly(54, 54, 8, 8));
        // 1 << 31 is 2147483648, one more than a signed 32-bit size can hold and so the smallest
        // size to refuse. The file has to exist before it can be resized, hence the small write
        // first.
        fs::resize_file(kSource, std::uintmax_t(1) << 31);  // sparse
    }
    EXPECT_EQ(RunFrame(), "\"CAT16.BMP\" is too large (2147483648 bytes); files of 2 GB or more are not supported");
    EXPECT_FALSE(fs::exists(kTarget));
}

// ------------------------------------------------------------------ failed writes

const std::string kNoUser = "cannot become an unprivileged user";

// Runs a click's work in a child process: with the given limits on the size of
// written files and on the memory it may take beyond what it has, and, when
// asked, as an unprivileged user (root passes every permission check).
// Returns what it raised, or "" when it raised nothing.
std::string InChild(bool unprivileged, rlim_t fileLimit = RLIM_INFINITY, rlim_t spareAddressSpace = RLIM_INFINITY) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return "pipe failed";
    // Lowered limits and a dropped user would stay with the process and spoil later tests, so they
    // are confined to a child. Its memory is separate, so the raised text has to come back through
    // the pipe.
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        // Passing the file size limit raises SIGXFSZ, which kills the process by default. With the
        // signal ignored, the write fails with EFBIG instead, and the tool can report "File too
        // large".
        std::signal(SIGXFSZ, SIG_IGN);
        // The group is changed first, because after setuid the process no longer has the right to
        // do it. A run that is not root already is unprivileged and skips this. Exit code 3 is
        // what the parent turns into kNoUser.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        if (fileLimit != RLIM_INFINITY) {
            rlimit lim{fileLimit, fileLimit};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(4);
        }
        if (spareAddressSpace != RLIM_INFINITY) {
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            // The first number in statm is the process's total size in pages, so the limit is what
            // it already uses plus the spare amount. For 10000 pages of 4096 bytes and 256 MB to
            // spare that is 40960000 + 268435456 = 309395456 bytes. A count of 0 means the size
            // could not be read, and the child gives up.
            const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + spareAddressSpace;
            rlimit lim{limit, limit};
            if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) _exit(4);
        }
        const std::string text = RunFrame().value_or("");
        if (write(pipefd[1], text.data(), text.size()) != ssize_t(text.size())) _exit(5);
        // The child is a copy of the test runner. _exit ends it without running exit handlers or
        // flushing inherited output buffers, which would otherwise print the runner's pending
        // output twice.
        _exit(0);
    }
    // While the parent held its own write end open, read would not see the end of the data and the
    // loop below would hang.
    close(pipefd[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    close(pipefd[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe would not
    // exit.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return kNoUser;
    // Exit codes 4 and 5 and death by a signal end up here. The text matches no expected message,
    // so a broken setup fails the test and is not taken for a result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed with status " + std::to_string(status);
    return text;
}

struct WriteFailure {
    const char* name;
    // Set on the scratch directory just before the click and undone right after it.
    fs::perms dirMode;
    bool unprivileged;
    rlim_t fileLimit;
    bool targetIsDirectory;
    std::string message;
};

class WriteFailureTest : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFailureTest, RaisesAnExceptionAndKeepsTheEarlierResult) {
    const WriteFailure& c = GetParam();
    ScratchDir dir;
    // Well above the 8192-byte limit of one case, so that write stops with part of the file
    // written.
    const Bytes source = Bitmap16(300, 200);  // 30 KB
    const Bytes older = Bitmap16(5, 5);
    WriteFile(kSource, source);
    if (c.targetIsDirectory) {
        fs::create_directory(kTarget);
        // The file inside makes the directory non-empty and gives the test something to find
        // unchanged afterwards.
        WriteFile(fs::path(kTarget) / "inside", older);
    } else {
        WriteFile(kTarget, older);
    }
    const std::vector<std::string> before = Entries(dir.path());
    fs::permissions(dir.path(), c.dirMode);
    const std::string raised = InChild(c.unprivileged, c.fileLimit);
    // Restored before any check or skip, so the directory can be listed and cleaned up whichever
    // way the test ends.
    fs::permissions(dir.path(), fs::perms::owner_all);
    if (raised == kNoUser) GTEST_SKIP() << raised;

    EXPECT_EQ(raised, c.message);
    EXPECT_EQ(Entries(dir.path()), before) << "a temporary file was left behind";
    EXPECT_EQ(ReadFile(kSource), source);
    EXPECT_EQ(ReadFile(c.targetIsDirectory ? fs::path(kTarget) / "inside" : fs::path(kTarget)), older);
}

// Mode 0555: files can be found and read, but none created. Root is not held back by it, which is
// why the case using it asks for the unprivileged user.
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kOpen = fs::perms::all;

// The messages tell the stage that failed. A limit of 0 still allows an empty file to be created,
// so that case fails on writing, not on creating. A directory in the target's place is noticed
// only when the finished file is to replace it.
INSTANTIATE_TEST_SUITE_P(
    Targets, WriteFailureTest,
    ::testing::Values(
        WriteFailure{"ReadOnlyDirectory", kReadOnly, true, RLIM_INFINITY, false,
                     "Cannot create file \"lab_2.BMP\": Permission denied"},
        // A full disk, as far as this process is concerned: the write stops part way.
        WriteFailure{"WriteStopsPartWay", kOpen, false, 8192, false, "Cannot write file \"lab_2.BMP\": File too large"},
        WriteFailure{"NothingCanBeWritten", kOpen, false, 0, false, "Cannot write file \"lab_2.BMP\": File too large"},
        WriteFailure{"TargetIsADirectory", kOpen, false, RLIM_INFINITY, true,
                     "Cannot replace file \"lab_2.BMP\": Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeFrame, RaisesWhenTheFileDoesNotFitInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve address space of their own";
#else
    ScratchDir dir;
    WriteFile(kSource, HeaderOnly(54, 54, 8, 8));
    // 1 GB is below the 2 GB size limit but far above the 256 MB the child may still take, so the
    // click gets past the size check and fails for lack of memory.
    fs::resize_file(kSource, std::uintmax_t(1) << 30);  // sparse
    EXPECT_EQ(InChild(false, RLIM_INFINITY, rlim_t(256) << 20),
              "Not enough memory to read \"CAT16.BMP\" (1073741824 bytes)");
    EXPECT_FALSE(fs::exists(kTarget));
#endif
}

TEST(MakeFrame, RaisesForAnUnreadableSource) {
    ScratchDir dir;
    WriteFile(kSource, Bitmap16(8, 8));
    fs::permissions(kSource, fs::perms::none);
    // The child may run as another user, who must be able to enter the directory. Otherwise the
    // refusal could come from the directory and not from the source's own mode.
    fs::permissions(dir.path(), kOpen);
    const std::string raised = InChild(true);
    if (raised == kNoUser) GTEST_SKIP() << raised;
    EXPECT_EQ(raised, "Cannot open file \"CAT16.BMP\": Permission denied");
    EXPECT_FALSE(fs::exists(kTarget));
}

// ------------------------------------------------------------------ what else the folder holds

// A click's work beside whatever a folder may hold: links planted where the
// result or its temporary goes, modes, special files and names that differ
// only in case. The source is a 20 x 20 picture, "other.bin" a bystander.
struct FolderCase {
    const char* name;
    // Runs after the source and "other.bin" have been written, so it can link to them, rename them
    // or remove them.
    std::function<void()> make;
    std::string message;  // empty: the click succeeds
    const char* result = kTarget;  // where the frame then is
    const char* framed = kSource;  // the file it is made from
    bool unprivileged = false;
    // Left empty, the mode is not checked.
    std::optional<fs::perms> mode;  // the result's mode afterwards
};
// The test framework finds this by its name and argument type and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderTest, WritesOnlyTheResultAndNeverThroughALink) {
    const FolderCase& c = GetParam();
    ScratchDir dir;
    // Open to everyone, so that in the case of the read-only result the refusal comes from that
    // file's mode and not from the directory.
    fs::permissions(dir.path(), fs::perms::all);
    WriteFile(kSource, Bitmap16(20, 20));
    WriteFile("other.bin", Bytes(100, 0x55));
    c.make();
    // Everything there now, to compare with afterwards.
    const std::vector<std::string> names = Entries(dir.path());
    std::map<std::string, Bytes> before;
    // Reading a FIFO would block, so only regular files are recorded. The check follows symbolic
    // links, so a link is recorded with the bytes of the file it points to.
    for (const std::string& e : names)
        if (fs::is_regular_file(e) && access(e.c_str(), R_OK) == 0) before[e] = ReadFile(e);
    // Read before the click, while the file is certain to hold its starting bytes. Empty when the
    // case has put a FIFO in its place or removed it.
    const std::optional<Bytes> framed =
        fs::is_regular_file(c.framed) ? std::optional<Bytes>(ReadFile(c.framed)) : std::nullopt;

    FedRandom feed;
    const std::string raised = c.unprivileged ? InChild(true) : RunFrame().value_or("");
    if (raised == kNoUser) GTEST_SKIP() << raised;
    EXPECT_EQ(raised, c.message);

    std::vector<std::string> expected = names;
    // A successful click adds one name at most, and none when the result already existed. The list
    // is sorted again because it is compared in order.
    if (c.message.empty() && !std::count(names.begin(), names.end(), std::string(c.result))) {
        expected.push_back(c.result);
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(Entries(dir.path()), expected) << "a file was left behind or went missing";
    for (const auto& [name, bytes] : before)
        if (!(c.message.empty() && name == c.result)) { EXPECT_EQ(ReadFile(name), bytes) << name << " changed"; }
    if (!c.message.empty()) return;
    ASSERT_TRUE(framed.has_value());
    // A link in the result's place must be replaced by a file of its own. A link count of 1 shows
    // that it shares no data with "other.bin" or the source.
    EXPECT_FALSE(fs::is_symlink(c.result));
    EXPECT_EQ(fs::hard_link_count(c.result), 1u);
    // The sizes come from the file itself, because the cases do not all frame the 20 x 20 picture:
    // the twin sources include one of 30 x 33.
    const FrameFields f = ReadFrameFieldsOf(*framed);
    EXPECT_EQ(ReadFile(c.result), Expected(*framed, f.P, f.W, f.H));
    if (c.mode) { EXPECT_EQ(fs::status(c.result).permissions(), *c.mode); }
}

constexpr fs::perms kReadOnlyFile = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kGroupReads = kOwnerOnly | fs::perms::group_read;

void Fifo(const char* name) { ASSERT_EQ(mkfifo(name, 0644), 0); }
void WithMode(const char* name, fs::perms mode) {
    // Written before the mode is set, since a read-only mode could block the write. A 3 x 3
    // picture cannot be mistaken for the new result.
    WriteFile(name, Bitmap16(3, 3));
    fs::permissions(name, mode);
}

// Capitals sort before small letters, so "CAT16.BMP" wins over "CAT16.bmp", and that over
// "cat16.bmp". A planted "lab_2.BMP.tmp" is in the listing taken before the click, so it has to
// survive with its contents. Opening a FIFO for reading normally waits for a writer, so those
// cases also show that the click does not hang.
INSTANTIATE_TEST_SUITE_P(
    Setups, FolderTest,
    ::testing::Values(
        FolderCase{"SymlinkAsTheOldTemporaryToTheSource", [] { fs::create_symlink(kSource, "lab_2.BMP.tmp"); }},
        FolderCase{"HardLinkAsTheOldTemporaryToTheSource", [] { fs::create_hard_link(kSource, "lab_2.BMP.tmp"); }},
        FolderCase{"SymlinkAsTheOldTemporaryToAnotherFile", [] { fs::create_symlink("other.bin", "lab_2.BMP.tmp"); }},
        FolderCase{"HardLinkAsTheOldTemporaryToAnotherFile",
                   [] { fs::create_hard_link("other.bin", "lab_2.BMP.tmp"); }},
        FolderCase{"StaleDirectoryAsTheOldTemporary", [] { fs::create_directory("lab_2.BMP.tmp"); }},
        FolderCase{"ResultASymlinkToTheSource", [] { fs::create_symlink(kSource, kTarget); }},
        FolderCase{"ResultAHardLinkToAnotherFile", [] { fs::create_hard_link("other.bin", kTarget); }},
        FolderCase{"ReadOnlyResult", [] { WithMode(kTarget, kReadOnlyFile); },
                   "Cannot create file \"lab_2.BMP\": Permission denied", kTarget, kSource, true},
        FolderCase{"ResultForItsOwnerOnly", [] { WithMode(kTarget, kOwnerOnly); }, "", kTarget, kSource, false,
                   kOwnerOnly},
        FolderCase{"ResultTheGroupReads", [] { WithMode("lab_2.bmp", kGroupReads); }, "", "lab_2.bmp", kSource, false,
                   kGroupReads},
        FolderCase{"SourceAFifo", [] { fs::remove(kSource), Fifo(kSource); }, "\"CAT16.BMP\" is not a regular file"},
        FolderCase{"SourceAFifoInAnotherCase", [] { fs::remove(kSource), Fifo("CAT16.bmp"); },
                   "\"CAT16.BMP\" is not a regular file"},
        FolderCase{"ResultAFifo", [] { Fifo(kTarget); }, "\"lab_2.BMP\" is not a regular file"},
        // Twins: the one first in byte order is both read and written.
        FolderCase{"ResultTwins", [] { WriteFile("lab_2.bmp", Bytes(7, 1)), WriteFile(kTarget, Bytes(9, 2)); }},
        FolderCase{"SourceTwins", [] { WriteFile("CAT16.bmp", Bitmap16(30, 33)); }, "", kTarget, kSource},
        FolderCase{"SourceTwinsNeitherAsAsked",
                   [] { fs::rename(kSource, "cat16.bmp"), WriteFile("CAT16.bmp", Bitmap16(30, 33)); }, "", kTarget,
                   "CAT16.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeFrame, NamesTheTemporaryFileWhenItIsToBlame) {
    ScratchDir dir;
    // No room in a file name for the temporary's suffix.
    const std::string target(250, 't');
    WriteFile(kSource, Bitmap16(8, 8));
    FedRandom feed;
    std::string raised;
    // RunFrame works on the fixed target name, so the call is spelled out here with the long one.
    try {
        CBmp bmp;
        MakeFrame(bmp, kSource, target.c_str());
    } catch (const Exception& e) {
        raised = e.Message.c_str();
    }
    // The part of the name between the target and ".tmp" is left open: only the start and the end
    // of the message are compared.
    const std::string prefix = "Cannot create the temporary file \"" + target + ".";
    EXPECT_EQ(raised.rfind(prefix, 0), 0u) << raised;
    EXPECT_NE(raised.find(".tmp\" for \"" + target + "\": File name too long"), std::string::npos) << raised;
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kSource});
}

}  // namespace
