// The least an SDL program does to show a picture: open a borderless window
// of W x H at (X, Y), fill it with BG, put the BMP file at row TOP, present
// once, and wait for the close request.
//   startup_peer FILE X Y W H TOP BG
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: startup_peer FILE X Y W H TOP BG\n");
        return 2;
    }
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    const int top = std::atoi(argv[6]);
    const unsigned long bg = std::strtoul(argv[7], nullptr, 16);
    // The plain X11 framebuffer, as the layer's backend uses it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "startup_peer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win = SDL_CreateWindow("startup_peer", x, y, w, h, SDL_WINDOW_BORDERLESS);
    SDL_Surface* picture = SDL_LoadBMP(argv[1]);
    if (!win || !picture) {
        std::fprintf(stderr, "startup_peer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* screen = SDL_GetWindowSurface(win);
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, Uint8(bg >> 16), Uint8(bg >> 8), Uint8(bg)));
    SDL_Rect at{0, top, picture->w, picture->h};
    SDL_BlitSurface(picture, nullptr, screen, &at);
    SDL_UpdateWindowSurface(win);
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) break;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(win);
    }
    // Ends without SDL_Quit: SDL 2.26 may find a wake-up it sent to the window
    // just destroyed refused by the server, and closing its connections turns
    // that into a fatal X error. The server cleans up after the process.
    SDL_FreeSurface(picture);
    return 0;
}
