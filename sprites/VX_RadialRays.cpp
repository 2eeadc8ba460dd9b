#include "sprites/VX_RadialRays.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

namespace {

IOF_Virtual_ReaderT<VX_RadialRays> radialRaysReader(u"VX_RadialRays");

float Uniform() { return float(platform::Rand()) / 32767.0f; }

}  // namespace

VX_RadialRays::VX_RadialRays() {
    turnSpeed.Configure(0.02f, 0.0f, 1);
    D3DXMatrixIdentity(&rotation);
}

void VX_RadialRays::Update(float t, VX_ParticlesObj*) {
    AdvanceGeneratorClock(turnSpeed, t);
    D3DXMatrixRotationZ(&rotation, FanAngle());
}

float VX_RadialRays::FanAngle() const {
    const float total = turnSpeed.running;
    switch (rotationMode.value) {
        case Backwards:
            return -total;
        case Swing:
            return std::sin(total) * swingAmplitude.Derived();
        default:
            return total;
    }
}

void VX_RadialRays::BindRenderObject(VX_ParticlesObj* object) {
    VX_StaticGenerator::BindRenderObject(object);
    EnsureMaskTarget();
    if (!object) return;
    object->SetBatchCount(1);
    BuildRays(object, false);
}

void VX_RadialRays::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    if (!object) return;
    BuildRays(object);
    if (object->QuadCount(0) == 0) return;
    DrawMasked(renderer, object, FrameTexture(textureIndex.value));
}

unsigned int VX_RadialRays::WantedDrawnRays() const {
    return std::min({rayCount.value, VX_IndexedMesh<DX_V::PCT>::MaxQuads, MaxDrawnRays});
}

void VX_RadialRays::BuildRays(VX_ParticlesObj* object, bool grow) {
    const unsigned int wanted = WantedDrawnRays();
    if (grow && rayAccount.Held() < wanted) {
        // A ray is a quad of its length by its width blended over the picture.
        rayAccount.SetItemUnits(
            ShowAllowance::ItemUnits(double(rayLength.value) * double(rayWidth.value), 4.0));
        rayAccount.GrantStep(wanted - rayAccount.Held());
    }
    if (rayAccount.Held() > wanted) rayAccount.Hold(wanted);
    const unsigned int drawn = unsigned(rayAccount.Held());

    const int saved = platform::Rand();
    const bool randomOn = random.value != 0;
    if (randomOn) platform::SeedRand(seed.value);

    const unsigned int n = rayCount.value;
    // Rays past the batch's quad limit are never drawn, so neither built: an archived count
    // costs no more than a full batch. Of a denser fan every k-th built ray is drawn,
    // MaxDrawnRays at most: each ray is a quad blended over the frame, and thousands over one
    // centre cost more fill than a frame has. The fan keeps its extent and its pattern. A fan
    // that holds fewer drawn rays than it asks builds BuiltPerDrawnRay for each at most, spread
    // over the same extent.
    const unsigned int full = std::min(n, VX_IndexedMesh<DX_V::PCT>::MaxQuads);
    const unsigned int built = std::min(full, BuiltPerDrawnRay * drawn);
    const unsigned int every = built > drawn ? (built + drawn - 1) / drawn : 1;
    object->ResizeBatch(0, (built + every - 1) / every);
    const bool locked = object->LockBatch(0);

    float length = float(rayLength.value);
    float width = float(rayWidth.value);
    float alpha = float(firstColour.Alpha());
    KVI_Timing* line = timing.Current();
    const float fade = line ? line->GetFade() : 1.0f;
    const float m = fadeDepth.Derived();
    const float f = fade * (1.0f - m) + m;
    switch (timing.clockMode.value) {
        case 0:
            length *= f;
            width *= f;
            break;
        case 1:
            alpha = float(int(alpha * f));
            break;
        default:
            break;
    }

    D3DXVECTOR3 ray(length, 0.0f, 0.0f);
    const D3DXVECTOR3 along = ray;
    D3DXVec3TransformCoord(&ray, &along, &rotation);
    float step = 2.0f * 3.14159265358979f / float(n);
    if (built > 0 && built < full) step *= float(full) / float(built);
    D3DXMATRIX stepRotation;
    D3DXMatrixRotationZ(&stepRotation, step);
    const float g = jitter.Derived();
    const D3DCOLOR colour = QuadColor(firstColour.value, alpha / 255.0f);
    const D3DXVECTOR3& p = position.value;

    for (unsigned int i = 0; i < built; ++i) {
        const float s = randomOn ? Uniform() * (1.0f - g) + g : 1.0f;
        QuadVertices quad = BuildSegmentQuad(p, ray * s, length * s, width * s, width * s);
        const float uv[4][2] = {{0.01f, 0.99f}, {0.01f, 0.01f}, {0.99f, 0.99f}, {0.99f, 0.01f}};
        for (std::size_t k = 0; k < 4; ++k) {
            quad[k].u = uv[k][0];
            quad[k].v = uv[k][1];
            quad[k].color = colour;
        }
        if (randomOn) {
            const float r = Uniform() * ((2.0f - g) * step - g * step) + g * step;
            D3DXMatrixRotationZ(&stepRotation, r);
        }
        const D3DXVECTOR3 current = ray;
        D3DXVec3TransformCoord(&ray, &current, &stepRotation);
        if (locked && i % every == 0) object->SetQuad(0, i / every, quad);
    }
    if (locked) object->UnlockBatch(0);
    if (randomOn) platform::SeedRand(std::uint32_t(saved));
}

bool VX_RadialRays::Load(VX_IOF_Archive& archive, int version) {
    rayLength.value = archive.ReadUInt();
    rayWidth.value = archive.ReadUInt();
    rayCount.value = archive.ReadUInt();
    textureIndex.value = archive.ReadLong();
    random.value = archive.ReadLong();
    seed.value = archive.ReadUInt();
    ReadNotified(archive, jitter);
    ReadNotified(archive, turnSpeed);
    rotationMode.value = archive.ReadLong();
    ReadNotified(archive, fadeDepth);
    ReadNotified(archive, swingAmplitude);
    if (archive.Failed()) return false;
    return VX_StaticGenerator::Load(archive, archive.ReadSectionHeader());
}
