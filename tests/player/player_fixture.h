// Shared set-up for the player's drawing tests: an offscreen device made current for the
// player's code, the layer's default states, and buffer read-back.
#pragma once

#include <cstring>
#include <vector>

#include "player/CurrentDevice.h"
#include "player/VertexBufferHolder.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace player_test {

class PlayerDeviceTest : public d3d9_test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        MakeDeviceCurrent(dev.get());
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    }
    void TearDown() override { MakeDeviceCurrent(nullptr); }

    // Stage 0 passes the vertex colour through.
    void UntexturedStates() {
        dev->SetTexture(0, nullptr);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    D3DCOLOR Pixel(const std::vector<D3DCOLOR>& pixels, int x, int y) const {
        return pixels[std::size_t(y) * Width + std::size_t(x)];
    }
};

// A copy of the first n vertices of a holder's buffer.
template <class V>
std::vector<V> ReadVertices(VertexBufferHolder& holder, std::size_t n) {
    std::vector<V> out(n);
    if (const void* data = holder.Lock()) {
        std::memcpy(out.data(), data, n * sizeof(V));
        holder.Unlock();
    }
    return out;
}

template <class T>
std::vector<T> ReadIndices(IDirect3DIndexBuffer9* buffer, std::size_t n) {
    std::vector<T> out(n);
    void* data = nullptr;
    if (buffer && SUCCEEDED(buffer->Lock(0, 0, &data, 0))) {
        std::memcpy(out.data(), data, n * sizeof(T));
        buffer->Unlock();
    }
    return out;
}

}  // namespace player_test
