// KVI_ParticleSystemMech: the render object of every particle control. It owns the control's
// clone, forwards the frame's update and draw to it and holds the geometry the control
// writes: quad layers (vertex and index buffers of independent textured, coloured quads that
// only grow) with the number of quads in use per layer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "player/VX_SimpleMesh.h"
#include "scene/KVI_RenderObj.h"

class KVI_ParticleSystemCtrl;
class TextureFrames;
struct ParticleSysParams;

class KVI_ParticleSystemMech : public VX_ABObj {
public:
    // Takes the clone, lets it bind (pictures, effects, layers) and restarts it (pre-warm).
    explicit KVI_ParticleSystemMech(KVI_ParticleSystemCtrl* clone);
    ~KVI_ParticleSystemMech() override;

    void Draw(VX_ABRender*) override {}
    void Render(VX_ABRender* renderer, int& depth) override;
    bool NeedsScreenCopy() override;
    // A control that glows over the frame drawn so far reads it, shown or not.
    bool ReadsFrameBelow() override;
    bool IsSpareTargetMode() override { return false; }
    void Restart() override;
    void Update(float t) override;

    // Makes the number of layers; new layers are empty.
    void SetLayerCount(std::size_t n);
    std::size_t LayerCount() const { return layers.size(); }
    // Grows the layer to hold n quads (never shrinks; at most a mesh's quad ceiling), takes the
    // picture's texture extents and the block's mirroring as the layer's base texture
    // coordinates, and makes n the number of quads in use (held to the capacity).
    void SetLayerQuadCount(std::uint8_t layer, std::uint32_t n, const TextureFrames* frames,
                           const ParticleSysParams& block);
    // The vertices of the layer's quads in use, locked; null for a layer out of range or
    // without quads in use, or a failed lock.
    DX_V::PCT* LockLayer(std::uint8_t layer);
    void UnlockLayer(std::uint8_t layer);
    // The layer's quads in use with every pass of the effect's technique.
    void DrawLayer(VX_ABRender& renderer, std::uint8_t layer, ComHolder<ID3DXEffect>* effect,
                   const char* technique);
    // The quad's colour from the control's first colour and transparency times f.
    void PackQuadColour(float f, DX_V::PCT* vertices) const;

    std::uint32_t QuadCount(std::uint8_t layer) const {
        return layer < quadCounts.size() ? quadCounts[layer] : 0;
    }
    std::uint32_t Capacity(std::uint8_t layer) const {
        return layer < capacities.size() ? capacities[layer] : 0;
    }
    // Base texture coordinates (u, v) of corner 0..3 of the layer's quads.
    const std::array<float, 8>& BaseUV(std::uint8_t layer) const { return baseUV[layer]; }
    VX_IndexedMesh<DX_V::PCT>& Layer(std::uint8_t layer) { return layers[layer]; }
    KVI_ParticleSystemCtrl* Control() const { return control; }

private:
    KVI_ParticleSystemCtrl* control;  // owned as the VX_ABObj's constructor
    std::vector<VX_IndexedMesh<DX_V::PCT>> layers;
    std::vector<std::uint32_t> quadCounts;
    std::vector<std::uint32_t> capacities;
    std::vector<std::array<float, 8>> baseUV;
};
