// Shared pieces of the frame tool's tests: a generator fed by the test, the
// plain loop over every pair the tool's bands are defined by, bitmap files and
// a scratch directory.
#ifndef FRAME_TEST_UTIL_H
#define FRAME_TEST_UTIL_H

#include <vcl.h>

#include "FrameTool.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace frametest {

using Bytes = std::vector<unsigned char>;

// The value of draw k of a fed run: chosen values first, then a fixed
// scramble of k over 0..32767.
int DrawValue(std::int64_t k);

// Replaces the tool's generator for the life of the object.
class FedRandom {
public:
    explicit FedRandom(std::vector<int> chosen = {});
    ~FedRandom();
    FedRandom(const FedRandom&) = delete;
    FedRandom& operator=(const FedRandom&) = delete;

    static std::int64_t draws();
    static int seeds();
    static unsigned last_seed();

private:
    FrameRandom saved_;
};

// Every (i, j) in order, storing as the tool's bands do, with the draws of a
// fed run. Returns the number of draws.
std::int64_t ReferenceFrame(unsigned char* data, std::int64_t size, std::uint32_t P, std::int32_t W, std::int32_t H);

// The three fields the tool reads, at their file offsets, in a file of the
// given length (zero-filled around them).
Bytes HeaderOnly(std::size_t length, std::uint32_t P, std::int32_t W, std::int32_t H);

// A 16-colour bitmap: 14 + 40 byte headers, 16 palette entries, bottom-up
// rows padded to 4 bytes, pixels in a pattern.
Bytes Bitmap16(int W, int H);

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
std::vector<std::string> Entries(const std::filesystem::path& dir);

// A fresh directory, made the current one for the life of the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

}  // namespace frametest

#endif
