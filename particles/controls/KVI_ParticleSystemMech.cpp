/*
 * Passes the frame's calls on to a particle control and keeps the quad buffers that control fills.
 * Layers, counts, capacities and base texture coordinates are parallel vectors resized together by
 * SetLayerCount, so one layer number indexes them all. A frame goes through SetLayerQuadCount,
 * LockLayer, the control's writes and UnlockLayer; DrawLayer then draws as many quads as the last
 * count says.
 */
#include "particles/controls/KVI_ParticleSystemMech.h"

#include <algorithm>
#include <cmath>

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "player/TextureFrames.h"

KVI_ParticleSystemMech::KVI_ParticleSystemMech(KVI_ParticleSystemCtrl* clone)
    : VX_ABObj(clone), control(clone) {
    // Binding comes first: the restart may already run pre-warm steps, which need what a control
    // sets up while binding, such as its path samples.
    control->BindRenderObject(this);
    control->Restart();
}

// The base, which owns the control, is destroyed after this body, so the control is still there to
// drop its pointer.
KVI_ParticleSystemMech::~KVI_ParticleSystemMech() { control->renderObject = nullptr; }

void KVI_ParticleSystemMech::Render(VX_ABRender* renderer, int& depth) {
    if (renderer) control->Render(renderer, depth);
}

bool KVI_ParticleSystemMech::NeedsScreenCopy() {
    return visible && control->NeedsScreenCopy();
}

bool KVI_ParticleSystemMech::ReadsFrameBelow() { return control->NeedsScreenCopy(); }

void KVI_ParticleSystemMech::Restart() {
    KVI_RenderObj::Restart();
    control->Restart();
}

void KVI_ParticleSystemMech::Update(float t) { control->Update(t); }

void KVI_ParticleSystemMech::SetLayerCount(std::size_t n) {
    layers.resize(n);
    quadCounts.resize(n, 0);
    capacities.resize(n, 0);
    baseUV.resize(n, {0, 1, 0, 0, 1, 1, 1, 0});
}

void KVI_ParticleSystemMech::SetLayerQuadCount(std::uint8_t layer, std::uint32_t n,
                                               const TextureFrames* frames,
                                               const ParticleSysParams& block) {
    if (layer >= layers.size()) return;
    n = std::min<std::uint32_t>(n, VX_IndexedMesh<DX_V::PCT>::MaxQuads);
    VX_IndexedMesh<DX_V::PCT>& mesh = layers[layer];
    if (n > capacities[layer]) {
        mesh.SetQuadCount(n);
        // Without a vertex buffer the capacity is 0, which brings the count below to 0 too, so
        // LockLayer returns null and DrawLayer draws nothing.
        capacities[layer] = mesh.vertices.buffer ? n : 0;
    }
    // The writers map these into each particle's cell as they write the quads they use, so
    // only the quads in use are touched in a frame.
    const float U = frames ? frames->uExtent : 1.0f;
    const float V = frames ? frames->vExtent : 1.0f;
    float ua = 0, ub = U, va = 0, vb = V;
    if (block.mirrorHorizontal.value != 0) std::swap(ua, ub);
    if (block.mirrorVertical.value != 0) std::swap(va, vb);
    // With U = 0.75, V = 1 and horizontal mirroring, corners 0 to 3 get (0.75, 1), (0.75, 0), (0,
    // 1) and (0, 0).
    baseUV[layer] = {ua, vb, ua, va, ub, vb, ub, va};
    quadCounts[layer] = std::min(n, capacities[layer]);
}

DX_V::PCT* KVI_ParticleSystemMech::LockLayer(std::uint8_t layer) {
    if (layer >= layers.size() || quadCounts[layer] == 0) return nullptr;
    // Only the quads in use are sent to the device: a layer keeps the room of its busiest
    // frame, and sending all of it every frame would cost what that frame cost.
    return layers[layer].vertices.LockAs<DX_V::PCT>(4 * quadCounts[layer]);
}

void KVI_ParticleSystemMech::UnlockLayer(std::uint8_t layer) {
    if (layer < layers.size()) layers[layer].vertices.Unlock();
}

void KVI_ParticleSystemMech::DrawLayer(VX_ABRender& renderer, std::uint8_t layer,
                                       ComHolder<ID3DXEffect>* effect, const char* technique) {
    if (layer >= layers.size() || quadCounts[layer] == 0) return;
    renderer.DrawTechnique(layers[layer], effect, technique, 2 * quadCounts[layer]);
}

void KVI_ParticleSystemMech::PackQuadColour(float f, DX_V::PCT* v) const {
    const auto& list = control->params.colours.colours.value;
    // Without a colour list the quads are white.
    const std::uint32_t k = list.empty() ? 0x00FFFFFFu : std::uint32_t(list[0]);
    auto byte = [](float fraction) {
        // The negated test also sends a NaN to 0 before it could reach the integer conversion.
        if (!(fraction > 0.0f)) return 0u;
        if (fraction > 1.0f) fraction = 1.0f;
        return unsigned(std::floor(fraction * 255.0f + 0.5f));
    };
    const float a = float(control->params.colours.transparency.Derived()) * f / 255.0f;
    // The list keeps red in its low byte, D3DCOLOR in bits 16 to 23, so red and blue change
    // places: k = 0x000000FF at full opacity gives 0xFFFF0000.
    const D3DCOLOR c = (byte(a) << 24) | (byte(float(k & 0xFF) / 255.0f) << 16) |
                       (byte(float((k >> 8) & 0xFF) / 255.0f) << 8) |
                       byte(float((k >> 16) & 0xFF) / 255.0f);
    for (int i = 0; i < 4; ++i) v[i].color = c;
}
