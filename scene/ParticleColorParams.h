// ParticleColorParams: the colour block of the particle controls and particle-tree leaves: two
// modes the particle code interprets, a colour list with a selected index and a transparency
// whose derived byte is the alpha.
#pragma once

#include "platform/win32/types.h"
#include "scene/KVI_SmartVector.h"
#include "scene/UINTSclaleTo.h"

class VX_IOF_Archive;

struct ParticleColorParams {
    // White then black, the last selected; transparency raw 0 (alpha 255).
    ParticleColorParams();

    // Copies the two modes, the colour list and the transparency, each announced when it
    // differs.
    void Assign(const ParticleColorParams& other);

    MediaParamT<int> firstMode{0};
    MediaParamT<int> secondMode{0};
    KVI_SmartVector<ULONG> colours;
    MediaParamTB<int> selectedIndex{-1};
    // alpha = 255 - raw * 2.55.
    UINTSclaleTo<unsigned char> transparency{-2.55f, 255.0f, 0};
};

// version (1), colour count and colours, first mode, second mode, transparency raw. Reading
// ignores the version, refills the list and stores the modes directly (selected index
// untouched), then applies the transparency with announcement when it differs.
void ReadParticleColorParams(VX_IOF_Archive& archive, ParticleColorParams& params);
void WriteParticleColorParams(VX_IOF_Archive& archive, const ParticleColorParams& params);
