#include "particles/controls/KVI_LineRibbon.h"

#include <algorithm>
#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "player/CurrentDevice.h"
#include "player/VX_SimpleMesh.h"
#include "scene/CubicSpline1D.h"
#include "scene/VX_ABRender.h"

namespace {

std::uint32_t Byte(float x) {
    return std::uint32_t(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f);
}

std::uint32_t Argb(const RibbonNode& n) {
    return Byte(n.a) << 24 | Byte(n.r) << 16 | Byte(n.g) << 8 | Byte(n.b);
}

void Put(DX_V::PCT& out, const D3DXVECTOR3& p, float u, float v, std::uint32_t colour) {
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    out.u = u;
    out.v = v;
    out.color = colour;
}

}  // namespace

void RibbonNode::SetEdges(float width) {
    const D3DXVECTOR3 n = Normal();
    left = point + n * (width / 2);
    right = point - n * (width / 2);
    edgesSet = true;
}

void WriteRibbonQuad(RibbonNode& a, float width, RibbonNode& b, DX_V::PCT* quad) {
    const D3DXVECTOR3 s = b.point - a.point;
    const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    if (len > 0.0f) {
        const D3DXVECTOR3 n = b.Normal();
        const float k = (s.x * n.x + s.y * n.y + s.z * n.z) / len;
        const float c = std::sqrt(std::max(0.0f, 1.0f - k * k));
        const float h = width * 0.5f / std::max(c, 1.0f / MaxMitre);
        b.left = b.point + n * h;
        b.right = b.point - n * h;
    } else {
        b.left = a.left;
        b.right = a.right;
    }
    b.edgesSet = true;
    PutRibbonQuad(a, b, quad);
}

void PutRibbonQuad(const RibbonNode& a, const RibbonNode& b, DX_V::PCT* quad) {
    const std::uint32_t ca = Argb(a), cb = Argb(b);
    Put(quad[0], b.left, 1, b.v, cb);
    Put(quad[1], a.left, 1, a.v, ca);
    Put(quad[2], b.right, 0, b.v, cb);
    Put(quad[3], a.right, 0, a.v, ca);
}

float LineEnvelope(const PercentParams4& e, float x) {
    const float e0 = e[0].Derived(), e1 = e[1].Derived(), e2 = e[2].Derived(),
                e3 = e[3].Derived();
    if (x < e0) return x / e0 * (1.0f - e2) + e2;
    if (x > e1) return (1.0f - x) / (1.0f - e1) * (1.0f - e3) + e3;
    return 1.0f;
}

void RibbonColour(const ParticleSysParams& block, float rgb[3]) {
    const auto& list = block.colours.colours.value;
    const std::uint32_t c = list.empty() ? 0x00FFFFFFu : std::uint32_t(list[0]);
    rgb[0] = float(c & 0xFF) / 255.0f;
    rgb[1] = float((c >> 8) & 0xFF) / 255.0f;
    rgb[2] = float((c >> 16) & 0xFF) / 255.0f;
}

float RibbonAlphaByte(const ParticleSysParams& block) {
    return float(block.colours.transparency.Derived());
}

float RibbonTileLength(const ParticleSysParams& block, unsigned int widthRaw) {
    const TextureFrames* first = block.FirstFrames();
    const float aspect = first && first->imageWidth > 0
                             ? float(first->imageHeight) / float(first->imageWidth)
                             : 1.0f;
    return float(widthRaw) * aspect;
}

void LoadRibbonPictures(ParticleSysParams& block) {
    block.options |= ParticleSysParams::OptionMipChain;
    block.LoadPictureTextures();
}

namespace {

// The surface at the back buffer's size, made again.
void MakeRibbonSurface(KVI_PrerenderSurface& surface) {
    const D3DSURFACE_DESC desc = GetBackBufferDesc();
    surface.width = desc.Width;
    surface.height = desc.Height;
    surface.OnResetDevice();
}

}  // namespace

void LoadRibbonEffects(ParticleSysParams& block, KVI_PrerenderSurface& surface) {
    block.LoadEffects();
    // Only the multiply blend draws through the surface; a ribbon of ordinary blending holds
    // no back-buffer-sized texture, and with no size none comes back on a device reset.
    if (block.blendMode.value > 0) {
        MakeRibbonSurface(surface);
    } else {
        surface.width = surface.height = 0;
        surface.OnLostDevice();
    }
}

int RibbonScreenCopies(const ParticleSysParams& ribbon, const ParticleSysParams& head,
                       bool showHead) {
    return (ribbon.blendMode.value > 0 ? 1 : 0) + (ribbon.glowMode.value == 2 ? 1 : 0) +
           (showHead && head.glowMode.value == 2 ? 1 : 0);
}

void DrawRibbon(ParticleSysParams& p, KVI_PrerenderSurface& surface, KVI_ParticleSystemMech& mech,
                std::uint8_t layer, VX_ABRender& renderer, int& depth) {
    if (p.glowMode.value == 2) renderer.SwapTarget(depth, false);
    p.DrawGlow(mech, layer, renderer);
    const TextureFrames* first = p.FirstFrames();
    if (!p.effect || !first || !first->CurrentTexture() || mech.QuadCount(layer) == 0) return;
    if (p.blendMode.value > 0) {
        renderer.SwapTarget(depth, false);
        // A blend mode that came on after loading sizes the surface at its first draw.
        if (surface.width == 0 || surface.height == 0) MakeRibbonSurface(surface);
        // Without a surface or the frame below there is nothing to multiply into.
        if (!surface.texture || !renderer.ProvidesTargetTexture()) return;
        surface.BeginRender(renderer);
        p.effect->SetTexture("Texture0", first->CurrentTexture());
        mech.DrawLayer(renderer, layer, &p.effect, "BlendRibbon");
        ComHolder<IDirect3DTexture9>& drawn = surface.EndRender(renderer);
        p.effect->SetTexture("Background", renderer.GetTargetTexture().Get());
        p.effect->SetTexture("Texture0", drawn.Get());
        p.effect->SetTechnique("BlendMultiplay");
        renderer.DrawFx(renderer.GetScreenQuad(), &p.effect);
    } else {
        p.effect->SetTexture("Texture0", first->CurrentTexture());
        mech.DrawLayer(renderer, layer, &p.effect, "BlendRibbon");
    }
}

std::vector<KVI_CurveSample> SampleLinePath(SplinePath& path, bool reversed,
                                            ShowAllowance::Account& account) {
    const std::size_t segments = path.points.size() > 1 ? path.points.size() - 1 : 0;
    const int steps = GrantSampleSteps(segments, LineSampleSteps, MaxLineSamples, account, SampleUse::Drawn);
    // What the account was granted: a drawn sample is one item.
    const std::size_t granted = account.Held();
    std::vector<KVI_CurveSample> samples = path.BuildSamples(steps, reversed);
    // Sampled once a segment beyond what was granted: the nodes are spread over the whole path.
    if (segments > granted && samples.size() > MinLineSamples)
        samples = SpreadRibbonNodes(samples, std::max(granted, MinLineSamples), &path.totalLength);
    // The ribbon draws a quad for every sample: they all count.
    account.Hold(samples.size());
    return samples;
}

std::vector<KVI_CurveSample> SpreadRibbonNodes(const std::vector<KVI_CurveSample>& samples,
                                               std::size_t most, float* total) {
    if (samples.size() <= 2) return samples;
    most = std::max<std::size_t>(most, 2);
    // Distances summed in double: a float sum over a path of a million points drifts by
    // more than the spacing.
    double length = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) length += samples[i].segmentLength;
    const double least = MinRibbonNodeSpacing;
    const double step = std::max(least, most > 2 ? length / double(most - 2) : length + least);
    std::vector<KVI_CurveSample> kept;
    kept.reserve(std::min(most, samples.size()));
    kept.push_back(samples.front());
    double at = 0, next = step, last = 0;
    for (std::size_t i = 1; i + 1 < samples.size() && kept.size() + 1 < most; ++i) {
        at += samples[i - 1].segmentLength;
        if (at < next) continue;
        kept.push_back(samples[i]);
        last = at;
        next = std::max(next + step, at + least);
    }
    // The last node is the path's end; one closer to it than the spacing gives way to it.
    if (kept.size() > 1 && length - last < least)
        kept.back() = samples.back();
    else
        kept.push_back(samples.back());
    double sum = 0;
    for (std::size_t j = 0; j + 1 < kept.size(); ++j) {
        const D3DXVECTOR3 d = kept[j + 1].position - kept[j].position;
        kept[j].segmentLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        sum += kept[j].segmentLength;
        kept[j].accumulatedLength = float(sum);
    }
    kept.back().segmentLength = kept.back().accumulatedLength = 0;
    // A node kept where the path stood still takes the direction towards the next one.
    ChordTangentsWhereStill(kept);
    if (total) *total = float(sum);
    return kept;
}

void DrawLine(KVI_ParticleSystemCtrl& line, ParticleSysParams& ribbon,
              KVI_PrerenderSurface& surface, std::uint8_t ribbonLayer, bool showHeads,
              VX_ABRender& renderer, int& depth) {
    if (!line.renderObject) return;
    DrawRibbon(ribbon, surface, *line.renderObject, ribbonLayer, renderer, depth);
    if (showHeads) line.DrawParticleLayer(renderer, depth, std::uint8_t(1 - ribbonLayer));
}

void ExchangeBlocks(ParticleSysParams& a, ParticleSysParams& b) {
    const ParticleSysParams first(a);
    a.Assign(b);
    b.Assign(first);
}
