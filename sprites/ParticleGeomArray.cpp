/*
 * Keeps a list of sprite records in step with a requested count and turns them into quads of four
 * vertices. Bind hooks the count callback, which trims or extends the list and sizes the buffers;
 * FillUp repeats that callback for sprites the allowance refused earlier. FillVertices then writes
 * positions, colours and texture coordinates, and FillExtents may overwrite the coordinates
 * afterwards. Both writers go by Drawn and leave the buffer alone when its size does not match.
 */
#include "sprites/ParticleGeomArray.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win32/crt_random.h"
#include "player/ViewState.h"
#include "scene/NumericConvert.h"

void ParticleGeomArray::Bind(VX_BaseSpriteProp* owner, float aspect) {
    control = owner;
    imageAspect = aspect;
    // Binding comes last because the callback makes sprites, and these read control and
    // imageAspect.
    callbacks.BindValue(owner->spriteCount, &ParticleGeomArray::OnCountChanged);
}

void ParticleGeomArray::OnCountChanged(unsigned int n) {
    n = std::min(n, VX_BaseSpriteProp::MaxSprites);
    // Surplus sprites go from the end, before the account is told how many are held.
    if (sprites.size() > n) sprites.resize(n);
    // A sprite costs its quad's fill at the largest of its scales.
    const double stage = CurrentStageArea();
    // Scales may be negative, so their magnitudes count: size 50 with scales -2 and 1 is charged
    // as 100.
    const double scale =
        std::max(std::fabs(double(control->minScale)), std::fabs(double(control->maxScale)));
    account.SetItemUnits(
        double(ShowAllowance::QuadUnits(double(control->spriteSize.value) * scale, stage)));
    account.Hold(sprites.size());
    // The full wish is kept, not what was granted. With 20 sprites, a wish for 100 and a grant of
    // 30, made is 50 and asked stays 100, which lets FillUp try again later.
    asked = n;
    // The sprites the allowance holds back are made by FillUp, once it has room.
    const std::size_t made =
        sprites.size() + (n > sprites.size() ? account.Grant(n - sprites.size()) : 0);
    // With a count of 0 the old buffers stay; Drawn then gives 0 and the writers return early.
    if (n != 0) {
        vertices.Release();
        SetQuadCount(unsigned(made));
    }
    while (sprites.size() < made) {
        SpriteRecord sprite;
        InitSpriteBase(sprite);
        InitSpriteState(sprite);
        sprites.push_back(sprite);
        // The control gets the record in its place in the vector. A later push_back can move the
        // records, so a reference to one must not be kept across this loop.
        control->InitSprite(sprites.back());
    }
}

bool ParticleGeomArray::FillUp() {
    if (sprites.size() >= asked || !account.MayGrow()) return false;
    OnCountChanged(asked);
    return true;
}

unsigned int ParticleGeomArray::Drawn() const {
    // If the control's count differs from the one last asked for, it is returned unreduced, and
    // the writers' size checks decide whether anything is written.
    const unsigned int count = std::min(control->spriteCount.value, VX_BaseSpriteProp::MaxSprites);
    // Of the count the callback had, the sprites the allowance has given so far.
    return count == asked ? std::min(count, unsigned(sprites.size())) : count;
}

void ParticleGeomArray::InitSpriteBase(SpriteRecord& s) const {
    s.signX = s.signY = 0.0f;
    std::fill(std::begin(s.kindA), std::end(s.kindA), 0.0f);
    std::fill(std::begin(s.kindB), std::end(s.kindB), 0.0f);
    s.wobble = 0.0f;
    // One frame of a sheet is narrower than the image. A strip with height over width 0.25 and 4
    // columns gives frames of aspect 1.
    s.aspect = control->sheetFlag ? imageAspect * float(control->SheetColumns()) : imageAspect;
    s.axisA = {1.0f, 0.0f, 0.0f};
    s.axisB = {0.0f, 1.0f, 0.0f};
    s.position = {100.0f, 100.0f, 0.0f};
    // Linear between the two scales: limits 0.5 and 1.5 with a draw of 0.25 give 0.75. Scale and
    // aspect are set before the record goes to SetHalfSizes.
    s.scale = RandUnit() * (control->maxScale - control->minScale) + control->minScale;
    control->SetHalfSizes(s);
    s.uRange[0] = s.vRange[0] = 0.0f;
    s.uRange[1] = s.vRange[1] = 1.0f;
}

void ParticleGeomArray::InitSpriteState(SpriteRecord& s) const {
    s.fadingIn = 0;
    s.frozen = false;
    s.pauseEnd = 0.0f;
    s.pauseClock = 0.0f;
    s.activeSide = -1;
    s.spareTime = 0.0f;
    s.wobbleTime = 0.0f;
    s.alpha = 1.0f;
    // The low bit of one random draw picks the sign, so sprites of one system can start pulsing in
    // opposite directions.
    s.pulse = ((platform::Rand() & 1) ? -1.0f : 1.0f) * control->pulseSpeed;
    s.colour = SpriteColour(unsigned(TruncToInt(float(control->colour.Alpha()) * s.alpha)),
                            control->colour.value);
}

void ParticleGeomArray::FillVertices() {
    const unsigned int count = Drawn();
    if (count == 0 || vertices.vertexCount != 4 * count || sprites.size() < count) return;
    auto* v = vertices.LockAs<DX_V::PCT>();
    if (!v) return;
    float u0 = 0.0f, u1 = 1.0f;
    if (control->sheetFlag) {
        const float total = control->viewTotal;
        // At most one frame per call, however long the gap; at rate 10 a switch needs more than
        // 0.1 on the view clock.
        if (total - lastSheetSwitch > 1.0f / control->sheetRate) {
            sheetFrame = control->NextFrame(sheetFrame);
            lastSheetSwitch = total;
        }
        // After the view clock has gone back, the old switch time would hold the animation until
        // the clock passed it again. With a switch time of 12 and a clock of 0.5 it is set to 0.
        if (lastSheetSwitch > total) lastSheetSwitch = 0.0f;
        const float columns = float(control->SheetColumns());
        // Frame 1 of 4 columns spans u from 0.25 to 0.5.
        u0 = float(sheetFrame) / columns;
        u1 = float(sheetFrame + 1) / columns;
        if (control->horizontalMirror.value) std::swap(u0, u1);
    }
    const bool mirrorV = control->verticalMirror.value != 0;
    const bool mirrorU = control->horizontalMirror.value != 0;
    for (unsigned int i = 0; i < count; ++i, v += 4) {
        const SpriteRecord& s = sprites[i];
        const D3DXVECTOR3 w = s.axisA * (2.0f * s.halfWidth);
        const D3DXVECTOR3 h = s.axisB * (2.0f * s.halfHeight);
        const D3DXVECTOR3 q = s.position - s.axisA * s.halfWidth - s.axisB * s.halfHeight;
        // The texture coordinates below follow this same corner order, so the two tables change
        // together.
        const D3DXVECTOR3 corner[4] = {q + h, q, q + w + h, q + w};
        const D3DCOLOR c = control->ApplyAlpha(s.colour);
        float va = s.vRange[0], vb = s.vRange[1];
        if (mirrorV) std::swap(va, vb);
        float ua = s.uRange[0], ub = s.uRange[1];
        if (mirrorU) std::swap(ua, ub);
        // The sheet frame replaces the sprite's own u range; its mirroring was already done on u0
        // and u1.
        if (control->sheetFlag) {
            ua = u0;
            ub = u1;
        }
        const float uv[4][2] = {{ua, vb}, {ua, va}, {ub, vb}, {ub, va}};
        for (int k = 0; k < 4; ++k)
            v[k] = {corner[k].x, corner[k].y, corner[k].z, c, uv[k][0], uv[k][1]};
    }
    vertices.Unlock();
}

// Touches only u and v, so positions and colours must already have been written by FillVertices.
void ParticleGeomArray::FillExtents(float eu, float ev) {
    const unsigned int count = Drawn();
    if (count == 0 || vertices.vertexCount != 4 * count) return;
    auto* v = vertices.LockAs<DX_V::PCT>();
    if (!v) return;
    float va = ev, vb = 0.0f, ua = 0.0f, ub = eu;
    if (control->verticalMirror.value) std::swap(va, vb);
    if (control->horizontalMirror.value) std::swap(ua, ub);
    const float uv[4][2] = {{ua, va}, {ua, vb}, {ub, va}, {ub, vb}};
    for (unsigned int i = 0; i < count; ++i, v += 4)
        for (int k = 0; k < 4; ++k) {
            v[k].u = uv[k][0];
            v[k].v = uv[k][1];
        }
    vertices.Unlock();
}
