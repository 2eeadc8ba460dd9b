/*
 * Fills a four-vertex strip in short lock, write and unlock passes, and remembers which rectangle
 * went into which buffer, so that an unchanged rectangle costs no lock. A failed lock makes a call
 * return without changing anything in the buffer. Positions and colours are written separately, so
 * moving the quad keeps its colours and recolouring keeps its place.
 */
#include "player/ColorQuad.h"

void ColorQuad::CreateBuffer() {
    placedIn = nullptr;
    vertices.Create(4, Stride, Fvf, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    primitiveType = D3DPT_TRIANGLESTRIP;
    primitiveCount = 2;
}

void ColorQuad::SetRect(float x, float y, float w, float h, D3DCOLOR color) {
    CreateBuffer();
    auto* v = vertices.LockAs<ColorVertex>();
    if (!v) return;
    WriteRect(x, y, w, h);
    for (int i = 0; i < 4; ++i) v[i].color = color;
    vertices.Unlock();
}

void ColorQuad::WriteRect(float x, float y, float w, float h) {
    auto* v = static_cast<ColorVertex*>(vertices.locked);
    if (!v) return;
    // The rectangle (10, 20, 5, 8) gives (10, 28), (10, 20), (15, 28), (15, 20).
    const float xs[4] = {x, x, x + w, x + w};
    const float ys[4] = {y + h, y, y + h, y};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 0.0f;
    }
    placed[0] = x, placed[1] = y, placed[2] = w, placed[3] = h;
    placedIn = vertices.buffer.Get();
}

void ColorQuad::MoveRect(float x, float y, float w, float h) {
    // The buffer is compared too, because a recreated one does not hold the remembered rectangle.
    if (placedIn && placedIn == vertices.buffer.Get() && placed[0] == x && placed[1] == y &&
        placed[2] == w && placed[3] == h)
        return;
    if (!vertices.Lock()) return;
    WriteRect(x, y, w, h);
    vertices.Unlock();
}

void ColorQuad::SetRgb(D3DCOLOR color) {
    auto* v = vertices.LockAs<ColorVertex>();
    if (!v) return;
    // 0x80112233 recoloured with 0xFF445566 becomes 0x80445566.
    for (int i = 0; i < 4; ++i) v[i].color = (v[i].color & 0xFF000000u) | (color & 0x00FFFFFFu);
    vertices.Unlock();
}

void ColorQuad::SetCornerAlpha(float a0, float a1, float a2, float a3) {
    auto* v = vertices.LockAs<ColorVertex>();
    if (!v) return;
    const float alphas[4] = {a0, a1, a2, a3};
    for (int i = 0; i < 4; ++i) v[i].color = WithAlpha(v[i].color, alphas[i]);
    vertices.Unlock();
}

bool ColorQuad::PlacedRect(float rect[4]) const {
    if (!placedIn || placedIn != vertices.buffer.Get()) return false;
    for (int i = 0; i < 4; ++i) rect[i] = placed[i];
    return true;
}
