// KVI_AlerterTextureSRC: the parameter a particle system keeps its texture source in. It also
// holds the source's frames as the current document makes them, premultiplies them once, and
// steps animated frames on its own clock with its own speed and direction.
#pragma once

#include <vector>

#include "player/KVI_TextureSRC.h"
#include "player/TextureFrames.h"
#include "scene/MediaParam.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_SafePtr.h"

class KVI_AlerterTextureSRC : public MediaParamT<VX_SafePtr<KVI_TextureSRC>> {
public:
    KVI_AlerterTextureSRC();

    // One frame set per image link of the source, copied from the current document.
    bool LoadFrames();
    // Premultiplies every frame set by alpha once; a source stored premultiplied only gets
    // its textures tagged.
    bool PremultiplyFrames();
    // One clock step: the step (at most 0.2 s) times the speed moves the frame clock, and
    // every frame set steps once on it, backwards when `reverse` is set.
    void Advance(float dt);

    // Raw percent (scale 0.01): raw 100 is speed 1.
    MediaSpeedParam speed;
    MediaParamT<int> reverse{0};
    std::vector<TextureFrames> frameSets;
};

// The stored form of the parameter: the source (class name, version, fields), then the raw
// speed and the reverse flag.
void ReadTextureSrcParam(VX_IOF_Archive& archive, KVI_AlerterTextureSRC& parameter);
