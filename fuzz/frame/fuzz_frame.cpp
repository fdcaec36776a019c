// Feeds arbitrary bytes to the frame tool as "CAT16.BMP" and checks that its
// result, when it makes one, is a copy of the same length with the bytes
// before the pixel data untouched.
#include <vcl.h>

#include "CBmp.h"
#include "FrameTool.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

void FixedSeed(unsigned)
{
    srand(20240601);
}

std::vector<unsigned char> Read(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        std::abort();
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A memory-backed folder where there is one: the result is synced on every run.
    static char dir[] = "/dev/shm/fuzz_frame_XXXXXX";
    static char fallback[] = "/tmp/fuzz_frame_XXXXXX";
    char* made = mkdtemp(dir);
    if (!made)
        made = mkdtemp(fallback);
    if (!made || chdir(made) != 0)
        std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir[std::strlen(dir) - 1] == 'X' ? fallback : dir, ec);
    });
    frameRandom.Seed = FixedSeed;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen("CAT16.BMP", "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    std::remove("lab_2.BMP");

    bool made = true;
    try {
        CBmp bmp;
        MakeFrame(bmp, "CAT16.BMP", "lab_2.BMP");
    } catch (const Exception&) {
        made = false;
    }

    const std::vector<unsigned char> source = Read("CAT16.BMP");
    if (source.size() != size || !std::equal(source.begin(), source.end(), data))
        std::abort();  // the source was changed
    if (!made) {
        if (std::filesystem::exists("lab_2.BMP"))
            std::abort();  // a refusal wrote a result
        return 0;
    }
    const std::vector<unsigned char> out = Read("lab_2.BMP");
    if (out.size() != size)
        std::abort();
    std::uint32_t P = 0;
    for (int k = 0; k < 4; ++k)
        P |= std::uint32_t(data[10 + k]) << (8 * k);  // a made result had at least 26 bytes
    const std::size_t kept = P < size ? P : size;
    if (!std::equal(out.begin(), out.begin() + kept, data))
        std::abort();  // a byte before the pixel data changed
    return 0;
}
