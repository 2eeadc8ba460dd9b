/*
 * Copies a source's frames out of the current document, converts those copies and animates them.
 * LoadFrames must come first, since PremultiplyFrames and Advance work only on the frame sets it
 * leaves.
 */
#include "player/KVI_AlerterTextureSRC.h"

#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

KVI_AlerterTextureSRC::KVI_AlerterTextureSRC() { speed.Configure(0.01f, 0.0f, 100); }

bool KVI_AlerterTextureSRC::LoadFrames() {
    // Cleared before the checks, so a failed load leaves no frames of an earlier source behind.
    frameSets.clear();
    VX_DocResManager* document = GetCurrentResManager();
    KVI_TextureSRC* source = value.Get();
    if (!document || !source) return false;
    for (const VX_ImageFileLink& link : source->links)
        frameSets.push_back(document->GetImageTextures(link, D3DX_FILTER_NONE));
    return true;
}

bool KVI_AlerterTextureSRC::PremultiplyFrames() {
    const KVI_TextureSRC* source = value.Get();
    const bool storedPremultiplied = source && source->flag;
    for (TextureFrames& frames : frameSets) {
        if (storedPremultiplied)
            frames.TagPremultiplied();
        else
            frames.PremultiplyAlpha();
    }
    return true;
}

void KVI_AlerterTextureSRC::Advance(float dt) {
    // The clock moves once, ahead of the loop, so all sets step from the same running state
    // whatever their number.
    speed.Advance(dt);
    for (TextureFrames& frames : frameSets) {
        if (reverse.value != 0)
            frames.AdvanceBackward(speed.running);
        else
            frames.AdvanceForward(speed.running);
    }
}

void ReadTextureSrcParam(VX_IOF_Archive& archive, KVI_AlerterTextureSRC& parameter) {
    VX_SafePtr<KVI_TextureSRC> source(ReadTextureSrc(archive));
    // A source equal to the one already held skips SetValue.
    if (source.Get() != parameter.value.Get()) parameter.SetValue(source);
    parameter.speed.SetValue(archive.ReadUInt());
    parameter.reverse.value = archive.ReadInt();
}
