// A stand-in for an SDL that lacks functions the window needs: it has only the first two of the
// table.
extern "C" {
__attribute__((visibility("default"))) void* SDL_CreateRenderer() { return nullptr; }
__attribute__((visibility("default"))) void* SDL_CreateTexture() { return nullptr; }
}
