/*
 * Keeps a managed vertex buffer holding a textured four-corner strip the size of the current
 * picture. Fill creates the buffer and writes it, while SetImage hands the picture's size to
 * SetSize, which stores it and rewrites the corners. A size set before the buffer exists is kept
 * and written by the next Fill.
 */
#include "player/LayerQuad.h"

#include <cstring>

#include "player/CurrentDevice.h"
#include "scene/NumericConvert.h"

void LayerQuad::CreateBuffer() {
    buffer.Release();
    // Stays 0 when any step below fails, so the count never promises triangles without a buffer.
    primitiveCount = 0;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    if (FAILED(device->CreateVertexBuffer(4 * Stride, D3DUSAGE_WRITEONLY, FVF, D3DPOOL_MANAGED,
                                          buffer.Out(), nullptr)))
        return;
    primitiveCount = 2;
}

void LayerQuad::Fill() {
    CreateBuffer();
    WriteVertices();
}

void LayerQuad::SetImage(const TextureInfo& info) {
    if (info.texture.Get() != texture.Get()) texture = info.texture;
    SetSize(static_cast<float>(info.width), static_cast<float>(info.height));
}

void LayerQuad::SetSize(float w, float h) {
    const int tw = TruncToInt(w);
    const int th = TruncToInt(h);
    // A negative side becomes 0, because a direct cast to unsigned would turn -1 into 4294967295.
    width = tw > 0 ? static_cast<unsigned int>(tw) : 0u;
    height = th > 0 ? static_cast<unsigned int>(th) : 0u;
    WriteVertices();
}

void LayerQuad::WriteVertices() {
    if (!buffer) return;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const Vertex v[4] = {{0.0f, h, 0.0f, 0.0f, 1.0f},
                         {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                         {w, h, 0.0f, 1.0f, 1.0f},
                         {w, 0.0f, 0.0f, 1.0f, 0.0f}};
    std::memcpy(data, v, sizeof(v));
    buffer->Unlock();
}
