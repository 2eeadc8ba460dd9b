// The textured screen quad's operations that load the program's own images; a module of their
// own, since the loaders belong to the resource code, which builds on the quads.
#include "player/CurrentDevice.h"
#include "player/ScreenQuad.h"
#include "player/TextureCache.h"

void TexturedScreenQuad::SetGeometryUntextured(const QuadGeometry& geometry) {
    texture.Release();
    LoadOwnResourceTexture(0, texture, false);
    SetTextureAndGeometry(texture.Get(), geometry);
}

void TexturedScreenQuad::SetSplashImage() {
    texture.Release();
    LoadOwnResourceTexture(5, texture, false);
    CreateBuffer();
    QuadGeometry screen;
    screen.SetFullScreen();
    const int w = int(screen.Right());
    const int h = int(screen.Bottom());
    const int side = 2 * h / 3;
    const float s = float(side);
    // Shifted half a pixel so that the image's edges lie on pixel boundaries (PixelEdgeBias).
    const float top = float((h - side) / 2) + PixelEdgeBias;
    const float left = float((w - side) / 2) + PixelEdgeBias;
    auto* v = vertices.LockAs<RhwTexturedVertex>();
    if (!v) return;
    v[0] = {left, top + s, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f};
    v[1] = {left, top, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    v[2] = {left + s, top + s, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f};
    v[3] = {left + s, top, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f};
    vertices.Unlock();
}
