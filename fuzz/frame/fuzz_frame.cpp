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
#include <filesystem>
#include <string>
#include <vector>

namespace {

void FixedSeed(unsigned) { srand(20240601); }

std::vector<unsigned char> Read(const char* name) {
    std::error_code ec;
    std::vector<unsigned char> bytes(std::filesystem::file_size(name, ec));
    FILE* f = std::fopen(name, "rb");
    if (ec || !f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return bytes;
}

}  // namespace

std::string source, target;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory-backed folder where there is one, as the result is synced on
    // every run. Named by full paths: the fuzzer reads its corpus relative to
    // the current directory.
    static char dir[] = "/dev/shm/fuzz_frame_XXXXXX";
    static char fallback[] = "/tmp/fuzz_frame_XXXXXX";
    static const char* made = mkdtemp(dir);
    if (!made) made = mkdtemp(fallback);
    if (!made) std::abort();
    source = std::string(made) + "/CAT16.BMP";
    target = std::string(made) + "/lab_2.BMP";
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    frameRandom.Seed = FixedSeed;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(source.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    std::remove(target.c_str());

    bool made = true;
    try {
        CBmp bmp;
        MakeFrame(bmp, source.c_str(), target.c_str());
    } catch (const Exception&) {
        made = false;
    }

    const std::vector<unsigned char> in = Read(source.c_str());
    if (in.size() != size || !std::equal(in.begin(), in.end(), data)) std::abort();  // the source was changed
    if (!made) {
        if (std::filesystem::exists(target)) std::abort();  // a refusal wrote a result
        return 0;
    }
    const std::vector<unsigned char> out = Read(target.c_str());
    if (out.size() != size) std::abort();
    std::uint32_t P = 0;
    for (int k = 0; k < 4; ++k) P |= std::uint32_t(data[10 + k]) << (8 * k);  // a made result had at least 26 bytes
    const std::size_t kept = P < size ? P : size;
    if (!std::equal(out.begin(), out.begin() + kept, data)) std::abort();  // a byte before the pixel data changed
    return 0;
}
