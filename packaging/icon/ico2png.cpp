// ico2png [--size N] [--scale M] IN.ico OUT.png: writes the N x N picture
// (default 32) of an icon as a PNG, resampled to M x M if asked.
#include "ico.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int size = 32;
    // 0 means no resampling; the option itself cannot give 0, since values below 1 are refused.
    int scale = 0;
    int arg = 1;
    // An option is taken only if another argument follows it, so a trailing --size ends the loop
    // and falls through to the usage message.
    while (argc > arg + 1 && (std::string(argv[arg]) == "--size" || std::string(argv[arg]) == "--scale")) {
        char* end = nullptr;
        const long n = std::strtol(argv[arg + 1], &end, 10);
        // An empty argument parses as 0 with nothing left over, and the n < 1 test catches it.
        if (*end != '\0' || n < 1 || n > 256) {
            std::fprintf(stderr, "ico2png: bad size '%s'\n", argv[arg + 1]);
            return 2;
        }
        (std::string(argv[arg]) == "--size" ? size : scale) = int(n);
        arg += 2;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: ico2png [--size N] [--scale M] IN.ico OUT.png\n");
        return 2;
    }
    const std::string in = argv[arg];
    const std::string out = argv[arg + 1];
    try {
        const std::vector<std::uint8_t> bytes = pixgraph::icon::read_file(in);
        pixgraph::icon::Rgba image;
        try {
            image = pixgraph::icon::decode_ico(bytes, size, size);
        } catch (const pixgraph::icon::IconError& e) {
            // decode_ico sees only bytes, so the input path is added here; read_file and write_png
            // name theirs themselves.
            throw pixgraph::icon::IconError(in + ": " + e.what());
        }
        if (scale) image = pixgraph::icon::scaled(image, scale, scale);
        pixgraph::icon::write_png(out, image);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ico2png: %s\n", e.what());
        // Exit code 1 means the conversion failed, 2 that the command line was wrong.
        return 1;
    }
    return 0;
}
