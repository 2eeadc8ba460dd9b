// The ribbon pieces shared by the line controls: a ribbon node, the quad writer that joins two
// nodes with the width kept across bends, the envelope rule along a line, and the ribbon's
// effects, surface and draw (ordinary blend, or multiplied into the frame through an
// off-screen surface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "player/KVI_PrerenderSurface.h"
#include "scene/KVI_CurveSample.h"
#include "scene/ShowAllowance.h"
#include "scene/SmartPath.h"

namespace DX_V {
struct PCT;
}

struct RibbonNode {
    D3DXVECTOR3 point{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};
    D3DXVECTOR3 left{0, 0, 0};
    D3DXVECTOR3 right{0, 0, 0};
    float r = 1, g = 1, b = 1, a = 1;
    float v = 0;  // texture coordinate along the ribbon
    bool edgesSet = false;

    D3DXVECTOR3 Normal() const { return D3DXVECTOR3(-direction.y, direction.x, 0); }
    // Edges at half the width either side of the point, along the normal.
    void SetEdges(float width);
};

// The longest mitre, in half widths: a sharp turn would otherwise throw the edge points
// without bound (the mitre grows as 1 / sin of the turn's half-angle).
constexpr float MaxMitre = 4.0f;

// Sets B's edges (mitred across the bend from A, at most MaxMitre half widths) and writes the
// quad B.left, A.left, B.right, A.right with texture coordinates (1, B.v), (1, A.v), (0, B.v),
// (0, A.v) and the nodes' colours. A zero-length step gives B A's edge points.
void WriteRibbonQuad(RibbonNode& a, float width, RibbonNode& b, DX_V::PCT* quad);
// The quad's vertices alone, from the nodes' edges: B.left, A.left, B.right, A.right with
// texture coordinates (1, B.v), (1, A.v), (0, B.v), (0, A.v) and each node's colour clamped
// to 0..1 and rounded into ARGB.
void PutRibbonQuad(const RibbonNode& a, const RibbonNode& b, DX_V::PCT* quad);

// The samples a line walks along its path, `LineSampleSteps` a segment; a path of more segments
// than a line may sample so finely is sampled more coarsely, down to one step a segment. A line
// holds at most MaxLineSamples of them (its ribbon draws no more quads than that), and they hold
// their share of the show's allowance in `account`, a sixteenth of a unit each (the vertices of
// a quad): many long lines share what the show can hold, where each would otherwise keep a
// hundred samples for every point it stores. A path of more segments than the account grants
// samples, and of more than MinLineSamples points, keeps as many of its points as were granted
// (MinLineSamples at the least), spread over its whole length (SpreadRibbonNodes); its length
// is then the nodes' (in path.totalLength): the ribbon is drawn coarser along all of it rather
// than cut off after its first points.
constexpr int LineSampleSteps = 100;
constexpr std::size_t MaxLineSamples = 16384;
// A path of up to this many points keeps all of them however little room the show has, as
// every path once did; a longer one is drawn through this many at the least.
constexpr std::size_t MinLineSamples = 1024;
std::vector<KVI_CurveSample> SampleLinePath(SplinePath& path, bool reversed,
                                            ShowAllowance::Account& account);

// How far apart along the path the nodes of a spread ribbon lie at the least: about a pixel of
// the scene at its own size. A node closer to the one before adds nothing to the picture.
constexpr float MinRibbonNodeSpacing = 1.0f;
// At most `most` (at least 2) of the samples: the first and the last, and between them those
// that first reach each of even steps of the length, the steps at least MinRibbonNodeSpacing
// and no node closer than that to the one before. Their segment and accumulated lengths are
// the chords between them, and the length goes to *total when given. Two samples or fewer
// come back as they are.
std::vector<KVI_CurveSample> SpreadRibbonNodes(const std::vector<KVI_CurveSample>& samples,
                                               std::size_t most, float* total = nullptr);

// The envelope rule of a line at fraction x (0..1), with e the envelope's values: rising from
// e[2] to 1 below e[0], falling from 1 to e[3] above e[1], 1 between.
float LineEnvelope(const PercentParams4& e, float x);

// The block's colour as fractions (R the low byte; white without a colour) and its
// transparency byte.
void RibbonColour(const ParticleSysParams& block, float rgb[3]);
float RibbonAlphaByte(const ParticleSysParams& block);
// The texture repeat length along the ribbon: the width raw value times the picture's aspect
// (height over width; 1 without a picture).
float RibbonTileLength(const ParticleSysParams& block, unsigned int widthRaw);

// The block's pictures, each scaled to fill its texture: a ribbon repeats its picture along
// its length and spans it across its width, which a picture in a corner of a larger texture
// (sides not powers of two) cannot do.
void LoadRibbonPictures(ParticleSysParams& block);

// The block's effects; the surface sized to the back buffer and made again when the block's
// blend mode draws through it, left without size and texture otherwise.
void LoadRibbonEffects(ParticleSysParams& block, KVI_PrerenderSurface& surface);
// How many frame copies the ribbon (and, when shown, the head of the first block) needs.
int RibbonScreenCopies(const ParticleSysParams& ribbon, const ParticleSysParams& head,
                       bool showHead);
// The two blocks' settings exchanged (a version-1 line keeps the heads' block where the ribbon's
// is now, and the other way round).
void ExchangeBlocks(ParticleSysParams& a, ParticleSysParams& b);
// The ribbon layer: its glow, then the quads over the frame with ordinary blending, or with a
// multiply blend through the surface when the block's blend mode is above 0 (a surface
// without size is sized and made first).
void DrawRibbon(ParticleSysParams& block, KVI_PrerenderSurface& surface,
                KVI_ParticleSystemMech& mech, std::uint8_t layer, VX_ABRender& renderer,
                int& depth);
// A line control's look (nothing without its render object): the ribbon on layer `ribbonLayer`
// (0 or 1) from the ribbon's block and surface, then, when shown, the heads on the other layer
// with the control's block.
void DrawLine(KVI_ParticleSystemCtrl& line, ParticleSysParams& ribbon,
              KVI_PrerenderSurface& surface, std::uint8_t ribbonLayer, bool showHeads,
              VX_ABRender& renderer, int& depth);
