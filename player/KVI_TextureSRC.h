// KVI_TextureSRC: the texture source of a particle system: the stored image links it takes
// its frames from (its VX_NamedFileLinkData part) and how its picture was made (a built-in
// resource image, an image file, a soft circle, a text or a polygon). The kind-specific
// values are read, copied and stored with the scene; every picture comes from the links.
#pragma once

#include "scene/ReaderRegistry.h"
#include "scene/TextEffectParams.h"
#include "scene/TextFontParams.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Item.h"

class KVI_TextureSRC : public VX_NamedFileLinkData, public VX_IOF_Item {
public:
    // One empty image link, whose path and stamp the source takes.
    KVI_TextureSRC();

    // Writes the base section: "KVI_TextureSRC", version 1 and the link record.
    void Store(VX_IOF_Archive& archive) const override;
    virtual bool IsGenerated() const { return true; }
    virtual bool IsOutsideResources() const { return true; }
    // Every value copied; the copy's parameters have their own controls.
    virtual KVI_TextureSRC* Clone() const = 0;

    // Reads the base section (after the class's own fields).
    void LoadBase(VX_IOF_Archive& archive);

protected:
    KVI_TextureSRC(const KVI_TextureSRC&) = default;
    // Class name and version 1, as a concrete source stores itself before its own fields.
    static void StoreHeader(VX_IOF_Archive& archive, const char16_t* className);
};

// A built-in resource image.
class KVI_ResIDTex : public KVI_TextureSRC {
public:
    KVI_ResIDTex() = default;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    bool IsGenerated() const override { return false; }
    bool IsOutsideResources() const override { return false; }
    KVI_TextureSRC* Clone() const override { return new KVI_ResIDTex(*this); }
};

// An image file.
class KVI_ImgFileTex : public KVI_TextureSRC {
public:
    KVI_ImgFileTex() = default;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    bool IsGenerated() const override { return false; }
    KVI_TextureSRC* Clone() const override { return new KVI_ImgFileTex(*this); }
};

// A soft circle drawn by the authoring tool.
class KVI_SoftCircleTex : public KVI_TextureSRC {
public:
    KVI_SoftCircleTex() = default;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    KVI_TextureSRC* Clone() const override { return new KVI_SoftCircleTex(*this); }

    MediaParamTB<unsigned int> circleValue1{0u};
    MediaParamTB<unsigned int> circleValue2{0u};
    MediaParamTB<int> circleValue3{0};
};

// A polygon drawn by the authoring tool.
class KVI_PolygonTex : public KVI_TextureSRC {
public:
    KVI_PolygonTex() = default;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    KVI_TextureSRC* Clone() const override { return new KVI_PolygonTex(*this); }

    MediaParamTB<unsigned int> polygonValue1{0u};
    MediaParamTB<unsigned int> polygonValue2{0u};
    UINTSclaleTo<float> polygonScale{1.0f, 0.0f, 0};
    MediaParamTB<int> polygonValue4{0};
    MediaParamTB<int> polygonValue5{0};
};

// A text drawn by the authoring tool.
class KVI_TextTexure : public KVI_TextureSRC {
public:
    KVI_TextTexure() = default;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    KVI_TextureSRC* Clone() const override { return new KVI_TextTexure(*this); }

    MediaParamTB<kvi_string> text;
    TextFontParams font;
    TextEffectParams effect;
};

// The readers of the five sources, by class name.
ReaderMap<KVI_TextureSRC>& GetTextureSrcReaderRegistry();
// Class name, version, then the source; null for a class without a reader (which leaves the
// rest of the stream unreadable) or a failed read.
KVI_TextureSRC* ReadTextureSrc(VX_IOF_Archive& archive);
