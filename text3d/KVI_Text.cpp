/*
 * Reads the text record shared by the text objects and turns a loaded object into a render object
 * that works on its own clone.
 */
#include "text3d/KVI_Text.h"

#include <memory>

#include "scene/VX_IOF_Archive.h"

TextParams::TextParams() { thirdValue.SetValue(0); }

void ReadTextParams(VX_IOF_Archive& archive, TextParams& block) {
    block.recordVersion = archive.ReadInt();
    block.text.value = archive.ReadWString();
    ReadTextFontParams(archive, block.font);
    block.verticalAlignment.value = archive.ReadLong();
    block.horizontalAlignment.value = archive.ReadLong();
    // A record of version 1 ends here, so reading a third value would eat into the section that
    // follows.
    if (block.recordVersion > 1) block.thirdValue.value = archive.ReadLong();
}

KVI_RenderObj* KVI_Text::CreateRenderObject() {
    KVI_Text* copy = Clone();
    std::unique_ptr<KVI_TextObj> object(new KVI_TextObj(copy));
    copy->LoadResources();
    copy->Restart();
    return object.release();
}

bool KVI_Text::Load(VX_IOF_Archive& archive, int) {
    ReadTextParams(archive, params);
    if (archive.Failed()) return false;
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}
