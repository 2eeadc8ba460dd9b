// KVI_Text: the base of the 2D and 3D text objects: the text block (string, font, alignment)
// and four operations its subclasses give (load resources, draw, update, clone).
// KVI_TextObj: the render object of every text object, drawing and updating its own copy.
#pragma once

#include <cstdint>

#include "scene/KVI_RenderObj.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/MediaParam.h"
#include "scene/TextFontParams.h"
#include "scene/kvi_string.h"

class VX_IOF_Archive;

// The text block: the string and face are carried only; colour, height and the alignments
// are what the texts draw with.
struct TextParams {
    TextParams();
    TextParams(const TextParams&) = default;
    TextParams& operator=(const TextParams&) = default;

    std::int32_t recordVersion = 2;
    MediaParamT<kvi_string> text;
    TextFontParams font;
    // 0 top, 1 centre, 2 bottom; used as a factor of one half.
    MediaParamT<int> verticalAlignment{0};
    // 0 left, 1 centre, 2 right.
    MediaParamT<int> horizontalAlignment{0};
    MediaParamT<int> thirdValue{0};
};

// Record version, text, font record, the two alignments, and the third value only when the
// record version is above 1.
void ReadTextParams(VX_IOF_Archive& archive, TextParams& block);

class KVI_Text : public VX_ABObj_Constructor {
public:
    KVI_Text() = default;
    KVI_Text(const KVI_Text& other) = default;
    KVI_Text& operator=(const KVI_Text&) = delete;

    // Clones the object, builds the render object on the clone, loads the clone's resources
    // and restarts it.
    KVI_RenderObj* CreateRenderObject() override;

    virtual void LoadResources() = 0;
    virtual void Draw(VX_ABRender* renderer) = 0;
    // Animates to the object's running time t in seconds.
    virtual void Update(float t) = 0;
    virtual KVI_Text* Clone() const = 0;

    // The "KVI_Text" section after its header: the text block, then the scene-object
    // section. The version is not examined.
    bool Load(VX_IOF_Archive& archive, int version);

    TextParams params;
};

class KVI_TextObj final : public VX_ABObj {
public:
    // Takes ownership of the copy.
    explicit KVI_TextObj(KVI_Text* copy) : VX_ABObj(copy), text(copy) {}

    void Draw(VX_ABRender* renderer) override { text->Draw(renderer); }
    // Text is drawn straight into the layer's current target.
    bool NeedsScreenCopy() override { return false; }
    void Update(float localTime) override { text->Update(localTime); }

    KVI_Text* Text() const { return text; }

private:
    KVI_Text* text;  // owned as the VX_ABObj's constructor
};
