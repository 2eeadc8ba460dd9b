/*
 * Rewrites a ribbon along a sampled path on every update and places a head particle at its front.
 * Binding samples the path and prepares two layers, 0 for the ribbon with ribbonParams and 1 for
 * the head with params. A subclass's Update first steps the clocks, then derives a stretch of path
 * from its time line and hands it to WriteRibbon. That walks the samples from the back end to the
 * front and asks the subclass's WidthAt and AlphaAt at each node, with distances measured back
 * from the front.
 */
#include "particles/controls/KVI_LineCtrl.h"

#include <algorithm>
#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "player/VX_SimpleMesh.h"
#include "scene/DX_SmartPnt.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// r / L, or 0 on a path (or segment) of length 0.
float Fraction(float r, float L) { return L > 0 ? r / L : 0.0f; }

}  // namespace

// ---- KVI_LineCtrl ---------------------------------------------------------------------------

KVI_LineCtrl::KVI_LineCtrl(const KVI_LineCtrl& o)
    : KVI_ParticleSystemCtrl(o),
      path(o.path),
      showHead(o.showHead),
      ribbonParams(o.ribbonParams),
      headSide(o.headSide),
      headForward(o.headForward),
      reverse(o.reverse),
      samples(o.samples),
      pathLength(o.pathLength) {}

bool KVI_LineCtrl::NeedsScreenCopy() {
    return RibbonScreenCopies(ribbonParams, params, showHead.value != 0) > 0;
}

void KVI_LineCtrl::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    RebuildSamples();
}

void KVI_LineCtrl::RebuildSamples() {
    samples = SampleLinePath(path, reverse, sampleAccount);
    // Read after sampling, because thinning the nodes can change the path's total length.
    pathLength = path.totalLength;
}

void KVI_LineCtrl::Render(VX_ABRender* renderer, int& depth) {
    DrawLine(*this, ribbonParams, ribbonSurface, 0, showHead.value != 0, *renderer, depth);
}

bool KVI_LineCtrl::LoadLine(VX_IOF_Archive& archive, int version) {
    ReadBSplinePointList(archive, path.points);
    showHead.value = archive.ReadInt();
    const std::int32_t pv = archive.ReadLong();
    ribbonParams.pictureName.value = archive.ReadWString();
    ribbonParams.Load(archive, pv);
    headSide.value = archive.ReadFloat();
    headForward.value = archive.ReadFloat();
    // Version 1 has one more integer here; it is read and dropped to keep the following fields in
    // place.
    if (version == 1) archive.ReadInt();
    if (archive.Failed() || !LoadSection(archive)) return false;
    // The swap has to wait for LoadSection, which reads the other block.
    if (version == 1) ExchangeBlocks(params, ribbonParams);
    return true;
}

// ---- KVI_StaticLineCtrl ---------------------------------------------------------------------

KVI_StaticLineCtrl::KVI_StaticLineCtrl(const KVI_StaticLineCtrl& o)
    : ClonableCtrl(o),
      widthEnvelope(o.widthEnvelope),
      width(o.width),
      alphaEnvelope(o.alphaEnvelope) {}  // the head, bound to the source's block, is not copied

void KVI_StaticLineCtrl::BindRenderObject(KVI_ParticleSystemMech* mech) {
    // Has to be set before the pictures are loaded below.
    ribbonParams.options |= ParticleSysParams::OptionMipChain;
    KVI_LineCtrl::BindRenderObject(mech);
    ribbonParams.LoadPictureTextures();
    LoadRibbonEffects(ribbonParams, ribbonSurface);
    mech->SetLayerCount(2);
    head.Clear();
    head.AddParticle(D3DXVECTOR3(500, 500, 0));
}

void KVI_StaticLineCtrl::Update(float t) {
    // WriteRibbon passes stepTime to the head, so subclasses call this Update before they write.
    stepTime = AdvanceSpeedClock(speed, t);
    params.AdvanceClocks(t);
}

void KVI_StaticLineCtrl::RestartHead(float maximum) {
    // A head whose age ran out has left the list, so a new one is made before it is set up.
    if (head.Empty()) head.AddParticle(D3DXVECTOR3(500, 500, 0));
    ParticleHolder& h = head[0];
    // Routines of the previous run, the old head age among them, would otherwise keep acting
    // beside the new ones.
    h->routines.clear();
    params.InitParticle(h, RoutineHolder(new IPR_HeadAge(maximum)));
    h->Age() = 0;
}

void KVI_StaticLineCtrl::WriteRibbon(float a, float b) {
    if (!renderObject || renderObject->LayerCount() < 2) return;
    KVI_ParticleSystemMech& mech = *renderObject;
    const float D = b - a;
    // A width of 20 with a picture 100 wide and 50 high gives a tile of 10, so a node 25 behind
    // the front gets v = 2.5. Measuring from the front ties the texture to the moving end.
    const float T = RibbonTileLength(ribbonParams, width.value);
    // A tile length of 0 (a ribbon of width 0) keeps the texture at its first row.
    auto along = [T](float r) { return T > 0 ? r / T : 0.0f; };
    float rgb[3];
    RibbonColour(ribbonParams, rgb);
    KVI_PathCursor cursor(&samples);
    RibbonNode A;
    cursor.Advance(a, &A.point, &A.direction);
    A.r = rgb[0], A.g = rgb[1], A.b = rgb[2];
    A.a = AlphaAt(D) / 255.0f;
    A.v = along(D);
    A.SetEdges(WidthAt(D));
    const int n = cursor.CountNodesAhead(D);
    const TextureFrames* frames = ribbonParams.FirstFrames();
    // Sized for the counted nodes first, because the layer must have room before it is locked; the
    // real number is set after the walk.
    mech.SetLayerQuadCount(0, std::uint32_t(std::max(n, 0)), frames, ribbonParams);
    const std::uint32_t capacity = mech.QuadCount(0);
    // With nothing to write the call ends here, and the head is neither aged nor moved.
    if (capacity == 0) return;
    DX_V::PCT* quads = mech.LockLayer(0);
    if (!quads) return;
    float r = D;
    std::uint32_t written = 0;
    // The counted nodes bound the walk, whatever the cursor does at the path's end.
    while (r > 0 && written < capacity) {
        // The copy carries the colour on. The edges are cleared because WriteRibbonQuad works them
        // out from the bend at B.
        RibbonNode B = A;
        B.edgesSet = false;
        // Lowers r to the distance still left to the front, which is what the width and alpha
        // rules expect.
        cursor.StepToNode(&r, &B.point, &B.direction);
        B.v = along(r);
        B.a = AlphaAt(r) / 255.0f;
        WriteRibbonQuad(A, WidthAt(r), B, quads + 4 * written);
        ++written;
        // The next quad starts from the edges just computed, so neighbouring quads join without a
        // gap.
        A = B;
    }
    mech.UnlockLayer(0);
    // Trims the layer to the quads written, in case the walk ended before the counted nodes did.
    mech.SetLayerQuadCount(0, written, frames, ribbonParams);
    head.Update(stepTime);
    if (head.Empty()) return;
    RoutineParticle& h = *head[0];
    const D3DXVECTOR3 N = A.Normal();
    // A is now the front node. A positive headSide moves the head towards the ribbon's left edge,
    // a positive headForward beyond its end.
    h.position = A.point + A.direction * headForward.value + N * headSide.value;
    h.velocity = A.direction;
    params.WriteQuads(head, mech, float(params.size.value), 1);
}

bool KVI_StaticLineCtrl::LoadStaticLine(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    width.SetValue(archive.ReadUInt());
    ReadPercentParams4(archive, widthEnvelope);
    ReadPercentParams4(archive, alphaEnvelope);
    if (archive.Failed()) return false;
    // The arguments nest on purpose: the line's own section header is read first and supplies the
    // version for LoadLine.
    return LoadLine(archive, archive.ReadSectionHeader());
}

// ---- KVI_GrovingLine ------------------------------------------------------------------------

void KVI_GrovingLine::Update(float t) {
    KVI_StaticLineCtrl::Update(t);
    const int state = TimeLineState();
    const float period = TimeLinePeriod();
    // The head starts anew on leaving state 1, and with a period of 0 on every update outside that
    // state. previousState begins as 1, so a first update in another state counts as leaving it.
    if ((period == 0 && state != 1) || (previousState == 1 && state != 1)) RestartHead(period);
    previousState = state;
    const float L = pathLength;
    grown = L * TimeLineFade();
    // With L = 200 and a fade of 0.25, grown is 50: retracting in state 3 writes 150 to 200,
    // otherwise 0 to 50 is written.
    if (retractOnFadeOut.value != 0 && state == 3)
        WriteRibbon(L - grown, L);
    else
        WriteRibbon(0, grown);
}

float KVI_GrovingLine::WidthAt(float r) const {
    const float L = pathLength;
    const float w = float(width.Derived()) * LineEnvelope(widthEnvelope, Fraction(r, L));
    // The tip envelope goes by the distance from the back end, the other one by the distance from
    // the front, both as parts of the whole path. With L = 200, grown = 100 and r = 20 they are
    // read at 0.4 and 0.1.
    return w * LineEnvelope(tipWidthEnvelope, Fraction(grown - r, L));
}

float KVI_GrovingLine::AlphaAt(float r) const {
    const float L = pathLength;
    const float a = RibbonAlphaByte(ribbonParams) * LineEnvelope(alphaEnvelope, Fraction(r, L));
    return a * LineEnvelope(tipAlphaEnvelope, Fraction(grown - r, L));
}

bool KVI_GrovingLine::Load(VX_IOF_Archive& archive, int version) {
    ReadPercentParams4(archive, tipWidthEnvelope);
    ReadPercentParams4(archive, tipAlphaEnvelope);
    // Version 1 does not store this field, so reading it would shift everything after it.
    retractOnFadeOut.value = version >= 2 ? archive.ReadInt() : 0;
    if (archive.Failed()) return false;
    return LoadStaticLine(archive);
}

// ---- KVI_SlidingLine ------------------------------------------------------------------------

void KVI_SlidingLine::Update(float t) {
    KVI_StaticLineCtrl::Update(t);
    const int state = TimeLineState();
    const float S = float(segmentLength.value), L = pathLength;
    // The flag is set in every state but 0 and used up on the return to 0, so the direction
    // changes at most once per pass.
    if (restartPending && state == 0) {
        restartPending = false;
        if (alternateDirection.value == 1) {
            reverse = !reverse;
            // The samples are stored in travel order, so a change of reverse shows only after they
            // are rebuilt.
            RebuildSamples();
        } else if (reverse) {
            reverse = false;
            RebuildSamples();
        }
        // The front covers S + L in a period but leaves the path after L. A period of 4 with L =
        // 300 and S = 100 gives the head an age of 3.
        RestartHead(TimeLinePeriod() * Fraction(L, S + L));
    } else if (state != 0) {
        restartPending = true;
    }
    const KVI_Timing* line = timing.Current();
    const float x = (line ? line->GetPhaseProgress() : 0.0f) * (S + L);
    // With S = 100 and L = 300, progress 0.5 writes 100 to 200. At 0.9 it is 260 to 360: the front
    // stays beyond the path's end, so the segment slides out with its envelopes unchanged.
    const float a = std::max(0.0f, x - S);
    if (x > L && !head.Empty()) head[0]->values[ValueOpacity] = 0;
    WriteRibbon(a, x);
}

float KVI_SlidingLine::WidthAt(float r) const {
    const float S = float(segmentLength.value);
    // The envelope runs from 0 at the segment's back to 1 at its front: S = 100 and r = 25 read it
    // at 0.75.
    return float(width.Derived()) * LineEnvelope(widthEnvelope, 1.0f - Fraction(r, S));
}

float KVI_SlidingLine::AlphaAt(float r) const {
    const float S = float(segmentLength.value);
    return RibbonAlphaByte(ribbonParams) * LineEnvelope(alphaEnvelope, 1.0f - Fraction(r, S));
}

bool KVI_SlidingLine::Load(VX_IOF_Archive& archive, int) {
    segmentLength.value = archive.ReadUInt();
    alternateDirection.value = archive.ReadInt();
    if (archive.Failed()) return false;
    return LoadStaticLine(archive);
}
