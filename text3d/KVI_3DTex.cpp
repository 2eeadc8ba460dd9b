/*
 * Loads a 3D text mesh with one quad for each letter, animates the whole text and its letters, and
 * draws it with the fixed-function pipeline. Load checks the stored mesh before CreateMesh copies
 * it into Direct3D buffers. Update must run before Draw: it builds one matrix for the text and one
 * for each letter, from two clocks that have their own speeds. Draw then multiplies the two and
 * draws one mesh subset for each letter. Letter quads, letter matrices and subset numbers
 * therefore have to stay in step.
 */
#include "text3d/KVI_3DTex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/CurrentDevice.h"
#include "player/ViewState.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

namespace {

constexpr float Pi = 3.1415927f;

// The fractional part, keeping the sign of its argument.
float Fraction(float v) {
    float whole = 0.0f;
    return std::modf(v, &whole);
}

// One clock step: the time since the last step (0 when time went back), at most 0.2 s,
// times the speed.
void ClockStep(float t, float& last, float& total, MediaSpeedParam& speed) {
    // Going from 1.0 to 3.0 at a derived speed of 0.5 adds 0.2 x 0.5 = 0.1 to the total, while
    // last still moves to 3.0, so the time cut off is never caught up.
    if (t < last) last = t;
    const float dt = std::min(t - last, 0.2f);
    last = t;
    speed.step = dt * speed.Derived();
    total += speed.step;
}

D3DXVECTOR3 Centre(const MediaQuad& q, float z) {
    return {(q.Corner(0).x + q.Corner(3).x) * 0.5f, (q.Corner(0).y + q.Corner(3).y) * 0.5f, z};
}

}  // namespace

// False has two meanings. With the archive failed, nothing after the block can be read. With the
// archive still good, the block was read to its end but cannot make a mesh, so the caller can go
// on with the next field.
bool ReadTextMeshBlock(VX_IOF_Archive& archive, TextMeshBlock& block) {
    block.faces = archive.ReadInt();
    block.vertices = archive.ReadInt();
    block.options = archive.ReadInt();
    block.fvf = archive.ReadInt();
    block.vertexSize = archive.ReadInt();
    if (archive.Failed()) return false;
    // Rejected before the casts below, which would turn a negative count into a huge unsigned one.
    if (block.faces < 0 || block.vertices < 0 || block.vertexSize < 0) {
        archive.Fail("3D text mesh: negative counts");
        return false;
    }
    const bool wide = (DWORD(block.options) & D3DXMESH_32BIT) != 0;
    // The sizes are computed in 64 bits, where products of 31-bit counts cannot overflow. Ten
    // vertices of 32 bytes and 8 faces with narrow indices need 320 + 48 + 32 = 400 bytes.
    const std::uint64_t vertexBytes = std::uint64_t(block.vertices) * std::uint64_t(block.vertexSize);
    const std::uint64_t indexBytes = std::uint64_t(block.faces) * 3u * (wide ? 4u : 2u);
    const std::uint64_t attributeBytes = std::uint64_t(block.faces) * 4u;
    // Tested before any buffer is sized, so a false count cannot ask for memory the archive has no
    // data for.
    if (vertexBytes + indexBytes + attributeBytes > archive.Remaining()) {
        archive.Fail("3D text mesh: blocks larger than the archive");
        return false;
    }
    block.vertexBytes.resize(std::size_t(vertexBytes));
    if (vertexBytes) archive.ReadBytes(std::uint32_t(vertexBytes), block.vertexBytes.data());
    std::vector<std::uint32_t> indices(std::size_t(block.faces) * 3u);
    if (wide) {
        if (indexBytes) archive.ReadBytes(std::uint32_t(indexBytes), indices.data());
    } else {
        // Narrow indices are widened so that the range check below handles one type only.
        std::vector<std::uint16_t> narrow(indices.size());
        if (indexBytes) archive.ReadBytes(std::uint32_t(indexBytes), narrow.data());
        std::copy(narrow.begin(), narrow.end(), indices.begin());
    }
    block.attributes.resize(std::size_t(block.faces));
    if (attributeBytes)
        archive.ReadBytes(std::uint32_t(attributeBytes), block.attributes.data());
    if (archive.Failed()) return false;

    // The blocks are passed over; now whether they can make a mesh.
    const UINT stride = D3DXGetFVFVertexSize(DWORD(block.fvf));
    // CreateMesh copies the vertices as one block, which only fits if the stored size equals the
    // stride Direct3D derives from the format.
    if (stride == 0 || stride != UINT(block.vertexSize)) return false;
    if ((DWORD(block.fvf) & D3DFVF_POSITION_MASK) != D3DFVF_XYZ) return false;
    if (block.faces == 0 || block.vertices == 0) return false;
    if (block.vertices > KVI_3DTex::MaxVertices || block.faces > KVI_3DTex::MaxFaces)
        return false;
    for (std::uint32_t i : indices)
        if (i >= std::uint32_t(block.vertices)) return false;
    // Narrowed to the two bytes an index has in CreateMesh. The vertex limit above must therefore
    // stay within what 16 bits can address.
    block.indices.assign(indices.begin(), indices.end());
    return true;
}

KVI_3DTex::KVI_3DTex() {
    motionSpeed.Configure(0.01f, 0.0f, 100);
    letterSpeed.Configure(0.01f, 0.0f, 100);
    // D3DXMATRIX leaves its elements unset, so both start as identity in case they are used before
    // the first Update.
    D3DXMatrixIdentity(&baseMatrix);
    D3DXMatrixIdentity(&textMatrix);
}

// The clock totals are copied too, so a copy continues its motion from the same point instead of
// starting over.
KVI_3DTex::KVI_3DTex(const KVI_3DTex& other)
    : KVI_Text(other),
      position(other.position),
      depth(other.depth),
      lightKind(other.lightKind),
      ambient(other.ambient),
      lightAngleB(other.lightAngleB),
      lightAngleA(other.lightAngleA),
      rotationAxis(other.rotationAxis),
      motionMode(other.motionMode),
      motionAmplitude(other.motionAmplitude),
      motionSpeed(other.motionSpeed),
      motionTotal(other.motionTotal),
      motionLast(other.motionLast),
      letterMode(other.letterMode),
      letterRepeat(other.letterRepeat),
      letterAmplitude(other.letterAmplitude),
      letterSpeed(other.letterSpeed),
      letterTotal(other.letterTotal),
      letterLast(other.letterLast),
      letterDelay(other.letterDelay),
      letterPeriod(other.letterPeriod),
      mesh(other.mesh),
      bounds(other.bounds),
      letters(other.letters),
      bendAngle(other.bendAngle),
      bendSide(other.bendSide),
      baseMatrix(other.baseMatrix),
      textMatrix(other.textMatrix),
      letterMatrices(other.letterMatrices) {}

KVI_3DTex::~KVI_3DTex() = default;

// Fields are read in archive order, with the mesh between the letter settings and the quads.
// Failure is tested near the end, so on false the members may hold a mix of old and new values.
bool KVI_3DTex::Load(VX_IOF_Archive& archive, int version) {
    D3DXVECTOR3 p;
    p.x = archive.ReadFloat();
    p.y = archive.ReadFloat();
    p.z = archive.ReadFloat();
    position.value = p;
    depth.SetValue(archive.ReadUInt());
    archive.ReadInt();  // the light record's kind
    ambient.value = archive.ReadUInt();
    lightAngleB.value = archive.ReadUInt();
    lightAngleA.value = archive.ReadUInt();
    rotationAxis.value = archive.ReadLong();
    motionMode.value = archive.ReadLong();
    motionAmplitude.SetValue(archive.ReadUInt());
    motionSpeed.SetValue(archive.ReadUInt());
    letterMode.value = archive.ReadLong();
    letterRepeat.value = archive.ReadLong();
    letterAmplitude.value = archive.ReadUInt();
    letterSpeed.SetValue(archive.ReadUInt());
    letterDelay.SetValue(archive.ReadUInt());
    letterPeriod.SetValue(archive.ReadUInt());
    TextMeshBlock block;
    mesh.Release();
    // An unusable mesh is not an error here: mesh stays empty, the remaining fields are read, and
    // Draw skips the letters.
    if (ReadTextMeshBlock(archive, block)) CreateMesh(block);
    ReadMediaQuad(archive, bounds);
    letters.clear();
    const std::int32_t count = archive.ReadCount(12 * 4);
    for (std::int32_t i = 0; i < count; ++i) {
        letters.emplace_back();
        ReadMediaQuad(archive, letters.back());
    }
    // Sized together with the letters and set to identity, so each letter has a valid matrix
    // before the first Update.
    letterMatrices.assign(letters.size(), D3DXMATRIX());
    for (D3DXMATRIX& m : letterMatrices) D3DXMatrixIdentity(&m);
    if (version >= 2) {
        bendAngle.SetValue(archive.ReadUInt());
        bendSide.value = archive.ReadLong();
    } else {
        // Older sections hold no bend. It is reset explicitly because the object may have been
        // loaded before, and an angle of 0 makes Bend do nothing.
        bendAngle.SetValue(0u);
        bendSide.value = 0;
    }
    if (archive.Failed()) return false;
    return KVI_Text::Load(archive, archive.ReadSectionHeader());
}

// The mesh is built in a local holder and handed over only after all three buffers are filled, so
// a failure on the way leaves no mesh instead of a half-filled one. Without a device there is no
// mesh either.
void KVI_3DTex::CreateMesh(const TextMeshBlock& block) {
    mesh.Release();
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    // The indices are kept 16-bit whatever the stored options asked for.
    const DWORD options = DWORD(block.options) & ~D3DXMESH_32BIT;
    ComHolder<ID3DXMesh> made;
    if (FAILED(D3DXCreateMeshFVF(DWORD(block.faces), DWORD(block.vertices), options,
                                 DWORD(block.fvf), device, made.Out())))
        return;
    void* data = nullptr;
    if (FAILED(made->LockVertexBuffer(D3DLOCK_DISCARD, &data))) return;
    std::memcpy(data, block.vertexBytes.data(), block.vertexBytes.size());
    made->UnlockVertexBuffer();
    if (FAILED(made->LockIndexBuffer(0, &data))) return;
    std::memcpy(data, block.indices.data(), block.indices.size() * 2);
    made->UnlockIndexBuffer();
    DWORD* ids = nullptr;
    if (FAILED(made->LockAttributeBuffer(0, &ids))) return;
    // These ids become the subset numbers that Draw asks for, where letter i of the list is subset
    // i + 1.
    std::memcpy(ids, block.attributes.data(), block.attributes.size() * 4);
    made->UnlockAttributeBuffer();
    mesh = made;
}

// With last at 0, the next step is the time passed to Update itself, held to 0.2 seconds.
void KVI_3DTex::Restart() {
    motionTotal = motionLast = 0.0f;
    letterTotal = letterLast = 0.0f;
}

// Here a runs from 1 down to -1 over one cycle, and the moves are built so that both ends are the
// resting pose. Mode 1 peaks at a = 0, mode 2 makes a full turn from 0 to -360 degrees, and modes
// 3 and 4 swing to one side and then the other. Other modes give the identity.
D3DXMATRIX KVI_3DTex::LetterMatrix(const MediaQuad& letter, float a) const {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // The letter's own centre, halfway into its depth, so turning and scaling happen in place.
    const D3DXVECTOR3 q = Centre(letter, -depth.Derived() * 0.5f);
    const float Hq = bounds.Corner(3).y - bounds.Corner(0).y;
    const float A = float(letterAmplitude.value);
    const D3DXVECTOR3 yAxis(0.0f, 1.0f, 0.0f);
    switch (letterMode.value) {
        case 1: D3DXMatrixTranslation(&m, 0.0f, Hq * 0.01f * A * (1.0f - a * a), 0.0f); break;
        case 2: MatrixRotationAboutPoint(&m, q, (a - 1.0f) * 180.0f, yAxis); break;
        case 3: D3DXMatrixTranslation(&m, 0.0f, std::sin(a * Pi) * Hq * 0.01f * A, 0.0f); break;
        case 4: MatrixRotationAboutPoint(&m, q, std::sin(a * Pi) * A * 0.9f, yAxis); break;
        case 5:
        case 6: {
            const float v = A * (letterMode.value == 5 ? 0.005f : -0.005f);
            // The factor is 1 at both ends of the cycle and 1 + v in the middle. With A = 100 that
            // is 1.5 in mode 5 and 0.5 in mode 6.
            const float s = (std::cos(a * Pi) + 1.0f) * (v / 2.0f) + 1.0f;
            MatrixScalingAboutPoint(&m, q, s, s, s);
            break;
        }
        default: break;
    }
    return m;
}

// Lays the letters along an arc spanning bendAngle degrees whose length is the text's width. For a
// width of 10 and 90 degrees, R is about 6.37, and a letter centred 5 right of the middle gets
// theta = 45 degrees. The sign of R picks the side the arc curves to.
void KVI_3DTex::Bend(D3DXMATRIX& m, const MediaQuad& letter) const {
    const unsigned int B = bendAngle.value;
    if (B == 0) return;
    const float width = bounds.Corner(3).x - bounds.Corner(0).x;
    float R = width / (float(B) * 0.017453292f);
    if (bendSide.value == 0) R = -R;
    // A text without width has no arc to bend along.
    if (R == 0.0f || !std::isfinite(R)) return;
    const float g = (bounds.Corner(0).x + bounds.Corner(3).x) * 0.5f;
    const D3DXVECTOR3 e = Centre(letter, 0.0f);
    const float theta = (e.x - g) / R;
    const float yb = bendSide.value != 0 ? bounds.Corner(3).y : bounds.Corner(0).y;
    D3DXMATRIX turn, move;
    // The turn is about the letter's point on the text's edge, and the move then takes that point
    // from the straight line to the arc. At the middle of the text theta is 0 and neither changes
    // anything.
    MatrixRotationAboutPoint(&turn, D3DXVECTOR3(e.x, yb, 0.0f), -theta * 360.0f / 6.2831855f,
                             D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    D3DXMatrixTranslation(&move, R * std::sin(theta) + g - e.x, -(R - R * std::cos(theta)), 0.0f);
    // Multiplied on the right, so the letter's own animation comes first and the bend carries the
    // result.
    D3DXMatrixMultiply(&m, &m, &turn);
    D3DXMatrixMultiply(&m, &m, &move);
}

void KVI_3DTex::Update(float t) {
    const float h = float(params.font.height.value);
    const D3DXVECTOR3 c = Centre(bounds, 0.0f);
    const D3DXVECTOR3& p = position.value;
    D3DXMATRIX scale, flip, move;
    D3DXMatrixScaling(&scale, h, h, h);
    D3DXMatrixRotationX(&flip, Pi);
    // The flip about x negates y, so the scaled centre sits at (h x c.x, -h x c.y). These offsets
    // cancel that and put the text's centre on position.
    D3DXMatrixTranslation(&move, p.x - h * c.x, p.y + h * c.y, p.z);
    D3DXMatrixMultiply(&baseMatrix, &scale, &flip);
    D3DXMatrixMultiply(&baseMatrix, &baseMatrix, &move);

    if (motionSpeed.value == 0) {
        // Speed 0 returns the text to its resting pose instead of freezing it, because all four
        // motions are neutral at a total of 0.
        motionTotal = motionLast = 0.0f;
    } else {
        ClockStep(t, motionLast, motionTotal, motionSpeed);
    }
    D3DXMATRIX motion;
    D3DXMatrixIdentity(&motion);
    const D3DXVECTOR3 local(c.x, c.y, -depth.Derived() * 0.5f);
    D3DXVECTOR3 pivot;
    // The pivot is the centre of the text in world terms, after baseMatrix, because the motion is
    // applied after that matrix.
    D3DXVec3TransformCoord(&pivot, &local, &baseMatrix);
    // Axes other than x, y and z leave the text unturned.
    const int axisIndex = rotationAxis.value;
    if (axisIndex >= 0 && axisIndex <= 2) {
        D3DXVECTOR3 axis(0.0f, 0.0f, 0.0f);
        (&axis.x)[axisIndex] = 1.0f;
        const float amplitude = motionAmplitude.Derived();
        switch (motionMode.value) {
            case 1: MatrixRotationAboutPoint(&motion, pivot, motionTotal, axis); break;
            case 2: MatrixRotationAboutPoint(&motion, pivot, -motionTotal, axis); break;
            case 3:
                // A swing between plus and minus amplitude degrees; the total counts in degrees
                // for the steady turns of modes 1 and 2.
                MatrixRotationAboutPoint(&motion, pivot, std::sin(motionTotal * 0.1f) * amplitude,
                                         axis);
                break;
            case 4: {
                // An amplitude of 20 makes the size pulse between 0.8 and 1.2.
                const float s = std::sin(motionTotal * 0.1f) * amplitude * 0.01f + 1.0f;
                MatrixScalingAboutPoint(&motion, pivot, s, s, s);
                break;
            }
            default: break;
        }
    }
    D3DXMatrixMultiply(&textMatrix, &baseMatrix, &motion);

    ClockStep(t, letterLast, letterTotal, letterSpeed);
    letterMatrices.resize(letters.size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // Each letter runs one delay behind the letter before it.
        float d = letterTotal - float(i) * letterDelay.Derived();
        if (letterRepeat.value == 1) {
            // The repeat length in units of the letter clock, so it is scaled by the same speed.
            // With e = 3, a d of 6.4 becomes 0.4 and moves the letter, while 7.4 becomes 1.4 and
            // is set to 0, a pause until the next round. A letter whose turn has not come has a
            // negative d and rests too.
            const float e = letterPeriod.Derived() * letterSpeed.Derived();
            if (e == 0.0f) {
                d = 0.0f;
            } else {
                d = Fraction(d / e) * e;
                if (d > 1.0f || d < 0.0f) d = 0.0f;
            }
        }
        // Maps the cycle onto the range LetterMatrix works with: d = 0 gives 1, 0.5 gives 0 and
        // 0.75 gives -0.5.
        const float a = 1.0f - 2.0f * Fraction(d);
        letterMatrices[i] = LetterMatrix(letters[i], a);
        Bend(letterMatrices[i], letters[i]);
    }
}

void KVI_3DTex::Draw(VX_ABRender*) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    const ViewState* view = GetCurrentViewState();
    if (!device || !view) return;
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // The world matrix scales by the font height, which would also stretch the normals and falsify
    // the lighting.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    const DWORD b = ambient.value & 0xFF;
    // Repeats the low byte in all four channels: 0x40 becomes 0x40404040, a grey.
    device->SetRenderState(D3DRS_AMBIENT, b * 0x01010101u);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);

    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    const float A = float(lightAngleA.value) * 3.1415927f / 180.0f;
    const float B = float(lightAngleB.value) * 3.1415927f / 180.0f;
    const float x = std::cos(A), y = std::cos(B) * std::sin(A);
    // The third component completes a unit vector, so z is never negative. The max guards the root
    // against a slightly negative rounding result. Both angles at 90 degrees give roughly (0, 0,
    // 1).
    light.Direction = {x, y, std::sqrt(std::max(0.0f, 1.0f - x * x - y * y))};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    const COLORREF colour = params.font.colour.value;
    D3DMATERIAL9 material{};
    material.Diffuse = {GetRValue(colour) / 255.0f, GetGValue(colour) / 255.0f,
                        GetBValue(colour) / 255.0f, 1.0f};
    material.Ambient = material.Diffuse;
    device->SetMaterial(&material);
    device->SetTransform(D3DTS_VIEW, &view->view);
    device->SetTransform(D3DTS_PROJECTION, &view->projection);

    // A cleared depth buffer for this text alone (the farthest depth is 1).
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The letters are coloured by the material alone, so no texture may remain from earlier
    // drawing.
    device->SetTexture(0, nullptr);
    if (ID3DXMesh* m = mesh.Get()) {
        const std::size_t count = std::min(letters.size(), letterMatrices.size());
        // Subsets are counted from 1, so faces with attribute 0 are not drawn.
        for (std::size_t i = 1; i <= count; ++i) {
            D3DXMATRIX world;
            // The letter moves in the text's own coordinates first; textMatrix then scales, flips
            // and places it.
            D3DXMatrixMultiply(&world, &letterMatrices[i - 1], &textMatrix);
            view->SetWorldTransform(world);
            m->DrawSubset(DWORD(i));
        }
    }
    // These go to fixed values, not to what they held before the call.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
}
