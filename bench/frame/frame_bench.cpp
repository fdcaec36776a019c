// A click of the frame button on a 4000 x 4000 16-colour file (load, bands,
// save) beside copying the same file whole: once plainly, once with the steps
// the click takes to replace its result safely (temporary file, fsync, rename);
// and the image's load of such a file beside reading it.
#include <vcl.h>

#include "CBmp.h"
#include "FrameTool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 4000;

// A scratch directory holding the source file, current for the whole run.
class Files {
public:
    Files() {
        std::string templ = (fs::temp_directory_path() / "frame-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        dir_ = templ;
        previous_ = fs::current_path();
        fs::current_path(dir_);
        const std::size_t row = std::size_t((kSide * 4 + 31) / 32) * 4;
        const std::uint32_t P = 118;
        std::vector<unsigned char> b(P + row * kSide);
        for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<unsigned char>(k * 37 + (k >> 9));
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
        };
        b[0] = 'B';
        b[1] = 'M';
        put(2, std::uint32_t(b.size()));
        put(10, P);
        put(14, 40);
        put(18, kSide);
        put(22, kSide);
        b[26] = 1;
        b[27] = 0;
        b[28] = 4;
        std::fill(b.begin() + 29, b.begin() + 54, 0);  // uncompressed, no sizes given
        FILE* f = std::fopen("CAT16.BMP", "wb");
        if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) std::abort();
        size_ = b.size();
    }
    ~Files() {
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(dir_, ec);
    }
    std::size_t size() const { return size_; }

private:
    fs::path dir_, previous_;
    std::size_t size_ = 0;
};

Files& TheFiles() {
    static Files files;
    return files;
}

void BM_FrameClick(benchmark::State& state) {
    const std::size_t size = TheFiles().size();
    for (auto _ : state) {
        CBmp bmp;
        MakeFrame(bmp, "CAT16.BMP", "lab_2.BMP");
        benchmark::DoNotOptimize(bmp.pData);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

// The source read whole into a new buffer, as a copy's first half.
unsigned char* ReadSource(std::size_t size) {
    FILE* in = std::fopen("CAT16.BMP", "rb");
    unsigned char* data = static_cast<unsigned char*>(std::malloc(size));
    if (!in || !data || std::fread(data, 1, size, in) != size) std::abort();
    std::fclose(in);
    return data;
}

// The same file read whole and written whole, nothing else.
void BM_FrameClick_Peer(benchmark::State& state) {
    const std::size_t size = TheFiles().size();
    for (auto _ : state) {
        unsigned char* data = ReadSource(size);
        FILE* out = std::fopen("copy.BMP", "wb");
        if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

// The same click, measured again beside a copy that replaces its target as
// safely as the click does.
void BM_FrameClickVsSafeCopy(benchmark::State& state) { BM_FrameClick(state); }

void BM_FrameClickVsSafeCopy_Peer(benchmark::State& state) {
    const std::size_t size = TheFiles().size();
    for (auto _ : state) {
        unsigned char* data = ReadSource(size);
        FILE* out = std::fopen("copy.BMP.tmp", "wb");
        if (!out || std::fwrite(data, 1, size, out) != size || std::fflush(out) != 0 || fsync(fileno(out)) != 0 ||
            std::fclose(out) != 0 || std::rename("copy.BMP.tmp", "copy.BMP") != 0)
            std::abort();
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

// The bands alone, on the buffer in memory: the draws are their cost.
void BM_FrameBands(benchmark::State& state) {
    CBmp bmp;
    bmp.Load("CAT16.BMP");
    std::int64_t draws = 0;
    for (auto _ : state) {
        StoreFrame(bmp.pData, bmp.nSize, 118, kSide, kSide);
        benchmark::ClobberMemory();
        draws += 30 * (kSide + 14) + (kSide - 30) * 14;
    }
    state.SetItemsProcessed(draws);
}

// The click's result shown: the same file read as the image's picture.
void BM_PictureLoad(benchmark::State& state) {
    const std::size_t size = TheFiles().size();
    for (auto _ : state) {
        TPicture picture;
        picture.LoadFromFile("CAT16.BMP");
        benchmark::DoNotOptimize(picture.Graphic());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

// The file read whole, nothing else.
void BM_PictureLoad_Peer(benchmark::State& state) {
    const std::size_t size = TheFiles().size();
    for (auto _ : state) {
        unsigned char* data = ReadSource(size);
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}


BENCHMARK(BM_FrameClick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameClick_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameClickVsSafeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameClickVsSafeCopy_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameBands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureLoad_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
