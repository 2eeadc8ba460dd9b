/*
 * Carries a slide from its archived form to a running one. Load fills the timing, the layer and
 * the two scene lists, and BuildRenderObjects replaces the scene lists by render objects. From
 * then on StartObjects, Update and Draw work on the render objects and the layer alone.
 * VX_SlideShow_Light drives that order. The layer pointer may be null, so it is tested before use.
 */
#include "player/VX_SlideContainer.h"

#include "platform/d3d9/d3d9.h"
#include "player/CurrentDevice.h"
#include "player/QuadGeometry.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<VX_SlideContainer, VX_SlideContainer> slideReader(u"VX_SlideContainer");

// An object is at least its class name (marker and length) and its version.
constexpr std::uint32_t MinObjectBytes = 8;

// A count, then that many scene objects. False at the first that cannot be read or is no
// scene object; the archive has failed then.
bool ReadSceneObjects(VX_IOF_Archive& archive,
                      std::list<std::unique_ptr<VX_ABObj_Constructor>>& objects) {
    const std::int32_t count = archive.ReadCount(MinObjectBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<VX_IOF_Item> item(archive.ReadObject());
        auto* object = dynamic_cast<VX_ABObj_Constructor*>(item.get());
        if (!object) {
            if (!archive.Failed())
                archive.Fail(item ? "a slide object that is no scene object"
                                  : "a slide object that could not be read");
            return false;
        }
        // Ownership moves to the list only after the cast succeeded; an object of another type
        // stays with `item` and is deleted on the return above.
        item.release();
        objects.emplace_back(object);
    }
    return !archive.Failed();
}

// Both passes use the same cast, so the count equals the objects written: of five entries with two
// that are no VX_ABObj, it writes 3 and then three objects.
void StoreObjects(VX_IOF_Archive& archive, const std::vector<VX_SafePtr<KVI_RenderObj>>& objects) {
    std::int32_t count = 0;
    for (const auto& o : objects)
        if (dynamic_cast<VX_ABObj*>(o.Get())) ++count;
    archive.Stream()->WriteInt(&count);
    for (const auto& o : objects)
        if (auto* ab = dynamic_cast<VX_ABObj*>(o.Get())) ab->Constructor()->Store(archive);
}

}  // namespace

VX_SlideContainer::VX_SlideContainer() {
    // With these defaults a slide gives way after 1 + 10 + 1 = 12 seconds.
    mode.SetValue(0);
    fadeIn.SetValue(1.0f);
    fadeOut.SetValue(1.0f);
    display.SetValue(10.0f);
    storedInteger.SetValue(0);
}

VX_SlideContainer::~VX_SlideContainer() = default;

// The field order must stay the one Load reads for version 6. The object lists come from the
// render objects, so they are empty until BuildRenderObjects has run.
void VX_SlideContainer::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"VX_SlideContainer", 6);
    VX_IOF_Virtual* s = archive.Stream();
    const std::int32_t m = mode.value, stored = storedInteger.value;
    const float in = fadeIn.value, out = fadeOut.value, shown = display.value;
    s->WriteInt(&m);
    s->WriteFloat(&in);
    s->WriteFloat(&out);
    s->WriteFloat(&shown);
    s->WriteInt(&stored);
    s->WriteWString(&name.value);
    if (layer.Get()) layer->Store(archive);
    StoreObjects(archive, firstObjects);
    StoreObjects(archive, secondObjects);
}

bool VX_SlideContainer::Load(VX_IOF_Archive& archive, int version) {
    if (version >= 5) {
        mode.value = archive.ReadInt();
        fadeIn.value = archive.ReadFloat();
        fadeOut.value = archive.ReadFloat();
        display.value = archive.ReadFloat();
    } else {
        // Whole seconds before version 5; the mode keeps its default.
        fadeIn.SetValue(float(archive.ReadUInt()));
        fadeOut.SetValue(float(archive.ReadUInt()));
        display.SetValue(float(archive.ReadUInt()));
    }
    storedInteger.value = archive.ReadInt();
    name.value = archive.ReadWString();
    // Only versions 3 to 5 store a period: a 50 in version 3 becomes 5000, versions 4 and 5 are
    // taken as they stand, and versions 1 and 2 use 1000.
    std::uint32_t duration = 1000;
    if (version >= 3 && version <= 5) {
        duration = archive.ReadUInt();
        if (version == 3) duration *= 100;
    }
    if (archive.Failed()) return false;
    VX_2D_Light* read = archive.Read2DLight();
    if (!read) {
        if (!archive.Failed()) archive.Fail("a slide whose layer could not be read");
        return false;
    }
    layer = VX_SafePtr<VX_2D_Light>(read);
    if (!ReadSceneObjects(archive, firstScene)) return false;
    // This runs before the second list is read, so the period reaches the first list only.
    if (version < 6) {
        for (auto& object : firstScene)
            if (KVI_Timing* line = object->timing.Current()) line->SetPeriod(duration);
    }
    if (version >= 2 && !ReadSceneObjects(archive, secondScene)) return false;
    return !archive.Failed();
}

void VX_SlideContainer::BuildRenderObjects() {
    if (built) return;
    // Set before the work, so a second call cannot append the objects twice.
    built = true;
    RestoreLayer();
    for (auto& object : firstScene)
        if (KVI_RenderObj* r = object->CreateRenderObject())
            firstObjects.push_back(VX_SafePtr<KVI_RenderObj>(r));
    for (auto& r : firstObjects) r->StartTiming();
    for (auto& object : secondScene)
        if (KVI_RenderObj* r = object->CreateRenderObject())
            secondObjects.push_back(VX_SafePtr<KVI_RenderObj>(r));
    // A scene object that gave no render object goes here too, and a later Store will not contain
    // it.
    firstScene.clear();
    secondScene.clear();
}

void VX_SlideContainer::RestoreLayer() {
    VX_2D_Light* l = layer.Get();
    if (!l) return;
    l->RestoreForSlide();
    QuadGeometry unit;  // corners at their texture coordinates, depth 1
    for (QuadCorner& c : unit.corners) {
        c.x = c.u;
        c.y = c.v;
        c.rhw = 1.0f;
    }
    // The unit view is a starting layout; for the playing slide
    // VX_SlideShow_Light::ApplyCurrentView then lays the layer over the back buffer.
    l->ApplyView(unit);
}

void VX_SlideContainer::WakeLayer(int pictureMode) {
    VX_2D_Light* l = layer.Get();
    if (!l || !l->Resting()) return;
    l->Wake();
    // The same order as in the slide's making: device resources and unit view first, then the
    // picture mode.
    RestoreLayer();
    SetPictureMode(pictureMode);
}

void VX_SlideContainer::Draw(int argument) {
    VX_2D_Light* l = layer.Get();
    if (!l) return;
    // n counts the objects that need a screen copy, plus one if the layer wants to be off-screen:
    // two such objects and a willing layer give 3. At 0 the slide is drawn without the clear and
    // without BeginOffscreen.
    int n = 0;
    for (auto it = firstObjects.rbegin(); it != firstObjects.rend(); ++it)
        if ((*it)->NeedsScreenCopy()) ++n;
    if (l->WantsOffscreen()) ++n;
    if (n > 0) {
        if (IDirect3DDevice9* device = CurrentD3DDevice())
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        l->BeginOffscreen();
    }
    l->DrawBackground(argument);
    l->RenderObjects(firstObjects, n);
    l->DrawViewBorders(argument);
}

// t does not always begin at 0: the show's first slide starts fully faded in, so with a fade-in of
// 1 second its first t is about 1, while later slides begin at 0.
void VX_SlideContainer::Update(float t) {
    if (VX_2D_Light* l = layer.Get()) l->Update(t);
    for (auto& r : firstObjects) r->Advance(t);
    for (auto& r : secondObjects) r->Advance(t);
}

void VX_SlideContainer::StartObjects() {
    // The second list is not restarted: when the slide comes round again, its objects get the new
    // t without a Restart.
    for (auto& r : firstObjects) r->Restart();
    if (VX_2D_Light* l = layer.Get()) {
        bool readers = false;
        for (auto& r : firstObjects) readers = readers || r->ReadsFrameBelow();
        l->SetFrameReaders(readers);
        l->SetDefaultStates();
    }
}

void VX_SlideContainer::SetVisibleAll(bool visible) {
    for (auto& r : secondObjects) r->SetVisible(visible);
    for (auto& r : firstObjects) r->SetVisible(visible);
}

void VX_SlideContainer::SetPictureMode(int pictureMode) {
    if (VX_2D_Light* l = layer.Get()) l->SetViewMode(pictureMode);
}

// VX_SlideShow_Light::ReleaseSlides calls this for unbuilt slides too; their object list is still
// empty, so only the layer has something to release.
void VX_SlideContainer::ReleaseDevice() {
    for (auto& r : firstObjects) r->ReleaseDevice();
    if (VX_2D_Light* l = layer.Get()) l->ReleaseDeviceResources();
}
