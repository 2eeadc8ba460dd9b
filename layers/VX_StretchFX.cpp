/*
 * Deforms the picture about a line by passing signed amplitudes to the effect together with the
 * line parameters. VX_StretchFX settles its amplitude in AdvanceTime and Draw only hands it over,
 * while VX_PerspectiveFX works out its angle in Draw from the mode and the fade. In both records
 * the class's own fields precede the line section, so Load and Store must change together.
 */
#include "layers/VX_StretchFX.h"

#include <algorithm>
#include <cmath>

#include "scene/VX_IOF_Archive.h"

// ---- VX_StretchFX -------------------------------------------------------------------------

VX_StretchFX::VX_StretchFX() { speed.Configure(0.05f, 0.0f, 1); }

bool VX_StretchFX::Load(VX_IOF_Archive& archive, int) {
    stretchMode.value = archive.ReadLong();
    ReadRaws(archive, amplitude, backAmplitude);
    if (archive.Failed()) return false;
    return VX_LineBased::Load(archive);
}

void VX_StretchFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteLongs(archive, {stretchMode.value});
    WriteUInts(archive, {amplitude.value, backAmplitude.value});
    SaveSection(archive);
}

void VX_StretchFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    const float a1 = amplitude.Derived(), a2 = backAmplitude.Derived();
    const int m = stretchMode.value;
    // Modes below 2 hold one side still; from 2 on Swing moves between both amplitudes. In mode 1
    // an a1 of 0.3 at half fade gives 0.15.
    const float x = m < 2 ? (m == 0 ? -a2 : a1) : Swing(m, a1, a2);
    currentAmplitude = x * Fade();
}

void VX_StretchFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    BindLineParameters(renderer);
    fx->SetFloat("amplitude", currentAmplitude);
    DrawGridOrScreen(renderer);
}

// ---- VX_PerspectiveFX ---------------------------------------------------------------------

VX_PerspectiveFX::VX_PerspectiveFX() { speed.Configure(0.02f, 0.0f, 1); }

bool VX_PerspectiveFX::Load(VX_IOF_Archive& archive, int version) {
    ReadRaws(archive, turn, depth);
    if (version >= 2) {
        turnMode.value = archive.ReadLong();
    } else {
        const std::int32_t side = archive.ReadLong();
        // The copy has to precede the clearing: with side 1, a turn of 300 becomes turn 0 and back
        // turn 300.
        backTurn.SetValue(turn.value);
        turnMode.AssignValue(3);
        if (side == 0) backTurn.SetValue(0u);
        if (side == 1) turn.SetValue(0u);
    }
    // A version 2 record has the mode but no back turn, so the member keeps the value it had.
    if (version >= 3) backTurn.SetValue(archive.ReadUInt());
    if (archive.Failed()) return false;
    return VX_LineBased::Load(archive);
}

void VX_PerspectiveFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 3);
    WriteUInts(archive, {turn.value, depth.value});
    WriteLongs(archive, {turnMode.value});
    WriteUInts(archive, {backTurn.value});
    SaveSection(archive);
}

void VX_PerspectiveFX::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    VX_CentralBased::Prepare(mask);
    ComputeLines();
    ComputeLinesUnscaledLt();
    MakeQuadGrid();
}

void VX_PerspectiveFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    BindLineParameters(renderer);
    float a = turn.Derived(), b = backTurn.Derived(), d;
    const int m = turnMode.value;
    if (m >= 2) {
        d = TimeWave(m);
    } else if (m == 0) {
        // With b at 0 and d at 1 the angle formula below reduces to a; the other fixed mode
        // reduces it to -b.
        b = 0.0f;
        d = 1.0f;
    } else {
        a = 0.0f;
        d = -1.0f;
    }
    // Dividing by the larger turn brings the larger one to 1, and the outputs are multiplied by it
    // again. If both are 0 the division is skipped and both outputs come out as 0.
    const float most = std::max(a, b);
    if (most > 0.0f) {
        a /= most;
        b /= most;
    }
    // Maps d = 1 to a and d = -1 to -b. With a = 1 and b = 0.5, d = 0 gives 0.25, the middle of
    // the two ends.
    const float g = Fade() * ((a + b) * 0.5f * d + (a - b) * 0.5f);
    // The cosine term is the same for both directions of turn, while the sine below keeps the sign
    // that tells them apart.
    fx->SetFloat("amplitude", float(std::fabs(std::cos(double(g))) - 1.0) * most);
    fx->SetFloat("p_amplitude", float(std::sin(double(g))) * depth.Derived() * most * 10.0f);
    DrawGridOrScreen(renderer);
}
