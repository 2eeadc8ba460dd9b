/*
 * Draws a jagged bolt between two points as a chain of quads, one sprite per segment. InitSprite
 * makes two random paths, and UpdateSprite blends each sprite from its segment in the previous
 * path to the same segment in the next one. PreUpdate replaces the paths about every tenth of a
 * second and resets segmentIndex, so it must run before the sprites of a step, which then take
 * their segments in calling order. Restart discards the paths and sets the clocks back.
 */
#include "sprites/VX_DischargeFXConstructor.h"

#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// The unit vector of v, or 0 for a zero vector (a bolt whose start is its end).
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? v / l : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) { return a + (b - a) * t; }

}  // namespace

VX_DischargeFXConstructor::VX_DischargeFXConstructor() {
    effectLink.Assign(u"common_res.dll", 97);
    spriteSize.value = 50;
    blend.value = 1;
    // A COLORREF has red in its low byte, so this is red 0xCC with full green and blue, a pale
    // cyan.
    colour.value = 0xFFFFCC;
    glowColour.value = 0xFF9900;
}

// The bolt's own fields come before the base section here, the reverse of VX_BaseSpriteProp, and
// the base header is read only if they arrived intact.
bool VX_DischargeFXConstructor::Load(VX_IOF_Archive& archive, int version) {
    D3DXVECTOR3& s = start.value;
    D3DXVECTOR3& e = end.value;
    s.x = archive.ReadFloat();
    s.y = archive.ReadFloat();
    s.z = archive.ReadFloat();
    e.x = archive.ReadFloat();
    e.y = archive.ReadFloat();
    e.z = archive.ReadFloat();
    jag.SetValue(archive.ReadUInt());
    style.value = archive.ReadLong();
    flickerInterval.SetValue(archive.ReadUInt());
    morphRate.SetValue(archive.ReadUInt());
    if (archive.Failed()) return false;
    return VX_GlowEffectCtrl::Load(archive, archive.ReadSectionHeader());
}

// lastRegeneration must go back together with viewTotal; left at its old value, it would hold off
// new paths until the clock caught up.
void VX_DischargeFXConstructor::Restart() {
    pathsMade = false;
    lastRegeneration = 0.0f;
    viewStep = 0.0f;
    viewTotal = 0.0f;
    viewLastTime = 0.0f;
}

// Each segment aims from the point reached so far to the end, bent by random amounts of up to the
// jag factor either way. Its length is the remaining distance shared among the segments left: with
// four segments over 400 units, the first is 100 long. An empty path leaves the loop unused.
void VX_DischargeFXConstructor::BuildPath(std::vector<BoltSegment>& path) const {
    const D3DXVECTOR3 S = start.value, E = end.value;
    // Perpendicular to the whole bolt in the xy plane and shared by its segments, so the quads'
    // height direction does not turn with each bend.
    const D3DXVECTOR3 side = Unit(D3DXVECTOR3(E.y - S.y, -(E.x - S.x), 0.0f));
    const float k = jag.Derived();
    // The segments share the distance between them; the path holds one per sprite.
    const std::size_t n = path.size();
    D3DXVECTOR3 q = S;
    for (std::size_t i = 0; i < n; ++i) {
        const D3DXVECTOR3 d = E - q;
        const float l = Length(d) / float(n - i);
        D3DXVECTOR3 direction = d;
        // The last segment is not bent and covers all the distance left, so the path ends exactly
        // on the end point.
        if (i + 1 != n) {
            const float r1 = float(platform::Rand()) / 32767.0f * 2.0f * k - k;
            const float r2 = float(platform::Rand()) / 32767.0f * 2.0f * k - k;
            direction = D3DXVECTOR3(d.x + r1 * d.y, d.y + r2 * d.x, 2.0f * d.z);
        }
        BoltSegment& seg = path[i];
        seg.direction = Unit(direction);
        seg.side = side;
        const D3DXVECTOR3 next = q + seg.direction * l;
        seg.midpoint = (q + next) * 0.5f;
        seg.length = l;
        q = next;
    }
}

// The paths serve all sprites together, so the first call builds them and later calls return early
// unless the count has changed.
void VX_DischargeFXConstructor::InitSprite(SpriteRecord&) {
    const std::size_t n = GetSpriteCount();
    if (pathsMade && previousPath.size() == n && nextPath.size() == n) return;
    pathsMade = true;
    previousPath.resize(n);
    nextPath.resize(n);
    BuildPath(previousPath);
    BuildPath(nextPath);
}

void VX_DischargeFXConstructor::PreUpdate() {
    segmentIndex = 0;
    if (viewTotal - lastRegeneration > 0.1f) {
        lastRegeneration = viewTotal;
        // The old target becomes the new starting path, so the new blend sets out from a shape
        // already known; this copy must precede BuildPath, which overwrites nextPath.
        previousPath = nextPath;
        BuildPath(nextPath);
    }
}

void VX_DischargeFXConstructor::UpdateSprite(SpriteRecord& s) {
    const std::size_t i = std::size_t(segmentIndex);
    const std::size_t n = GetSpriteCount();
    // A sprite without a segment (the count changed since the paths were made) stays as it is.
    if (i >= previousPath.size() || i >= nextPath.size()) {
        // The index still advances, or the sprites that follow would take the wrong segments.
        ++segmentIndex;
        return;
    }
    // The blend factor is not clamped: a derived rate of 10 brings it to about 1 when the paths
    // are replaced, and a higher rate carries it past the next path.
    const float t = (viewTotal - lastRegeneration) * morphRate.Derived();
    const BoltSegment& a = previousPath[i];
    const BoltSegment& b = nextPath[i];
    s.axisA = Lerp(a.direction, b.direction, t);
    s.axisB = Lerp(a.side, b.side, t);
    s.position = Lerp(a.midpoint, b.midpoint, t);
    s.halfWidth = (a.length + (b.length - a.length) * t) / 2.0f;
    s.halfHeight = float(spriteSize.value) / 2.0f;
    s.signX = s.signY = 0.0f;
    s.kindA[0] = s.kindA[1] = s.kindA[2] = 0.0f;
    s.wobble = 0.0f;

    // wobbleTime holds the time of this sprite's last flicker. Each flicker picks one half of the
    // image by v and may turn it upside down, which gives four looks.
    if (viewLastTime - s.wobbleTime > flickerInterval.Derived()) {
        s.wobbleTime = viewLastTime;
        if (platform::Rand() % 2 == 0) {
            s.vRange[0] = 0.5f;
            s.vRange[1] = 1.0f;
        } else {
            s.vRange[0] = 0.0f;
            s.vRange[1] = 0.5f;
        }
        if (platform::Rand() % 2 == 1) std::swap(s.vRange[0], s.vRange[1]);
    }
    // Inner joints cut off the outer parts of the image, so only the bolt's two ends show them. Of
    // three segments, the first spans 0 to 0.805, the middle 0.195 to 0.805 and the last 0.195 to
    // 1; a single segment shows the full width.
    s.uRange[0] = i == 0 ? 0.0f : 0.195f;
    s.uRange[1] = i + 1 == n ? 1.0f : 0.805f;
    ++segmentIndex;
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * s.alpha)), colour.value);
}

void VX_DischargeFXConstructor::ReloadResources() {
    // The style decides the image on each reload, replacing the link held before, and does so
    // ahead of the base reload.
    image.Assign(u"common_res.dll", style.value != 0 ? 95 : 98);
    VX_GlowEffectCtrl::ReloadResources();
    // Default ends are placed once only: they lie 100 units inside the scene's used area, and
    // setting keepGuid preserves the ends on later reloads.
    if (keepGuid) return;
    const SceneSize size = CurrentSceneSize();
    start.value = D3DXVECTOR3(100.0f, 100.0f, 0.0f);
    end.value = D3DXVECTOR3(size.w * rightFraction - 100.0f, size.h * bottomFraction - 100.0f, 0.0f);
    keepGuid = true;
}
