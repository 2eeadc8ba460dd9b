/*
 * Files render objects in a map keyed by document and GUID, and turns the slide clock into each
 * object's own running time. Construction settles the GUID and files the object; destruction takes
 * the entry out again, using the document and GUID remembered from filing. In each frame Advance
 * moves the time line first, adds the elapsed time to localTime and hands the sum to Update.
 * Objects built without data are not filed, and the timing calls do nothing for them.
 */
#include "scene/KVI_RenderObj.h"

#include <map>
#include <utility>

#include "scene/DocumentContext.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// Every monitor loads its own copy of the document, with the same GUIDs: the map is keyed
// by document as well, so one monitor's objects never replace or unfile another's.
using GuidMapKey = std::pair<const KVI_DocResManager*, GUID>;

struct GuidMapLess {
    bool operator()(const GuidMapKey& a, const GuidMapKey& b) const {
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // < does not promise and the map needs.
        if (a.first != b.first) return std::less<const KVI_DocResManager*>()(a.first, b.first);
        return a.second < b.second;
    }
};

// Never destroyed: render objects owned by statics may outlive any exit-time destruction.
std::map<GuidMapKey, KVI_RenderObj*, GuidMapLess>& GuidMap() {
    static auto* map = new std::map<GuidMapKey, KVI_RenderObj*, GuidMapLess>;
    return *map;
}

// Makes the map while this file's statics are initialised instead of at the first lookup.
const bool guidMapMadeAtStartUp = (GuidMap(), true);

}  // namespace

KVI_RenderObj* FindRenderObject(const GUID& id) {
    return FindRenderObjectIn(GetCurrentDocument(), id);
}

KVI_RenderObj* FindRenderObjectIn(const KVI_DocResManager* document, const GUID& id) {
    auto it = GuidMap().find({document, id});
    return it == GuidMap().end() ? nullptr : it->second;
}

void UnfileRenderObject(KVI_DocResManager* document, const GUID& id) {
    GuidMap().erase({document, id});
}

KVI_RenderObj::KVI_RenderObj(KVI_RenderObjData* data) : data(data), document(GetCurrentDocument()) {
    if (!data) return;
    // The id must be final before filing, because it becomes the key. If CoCreateGuid fails, the
    // object is filed under the id it already had.
    if (IsNullGuid(data->id) || !data->keepGuid) {
        GUID fresh{};
        if (CoCreateGuid(&fresh) == S_OK) data->id = fresh;
    }
    filedId = data->id;
    GuidMap()[{document, filedId}] = this;
}

KVI_RenderObj::~KVI_RenderObj() {
    if (!data) return;
    auto it = GuidMap().find({document, filedId});
    // A later object may have replaced this one under the same key, and its entry must stay. The
    // key uses filedId because a VX_ABObj has already deleted its copy when this base destructor
    // runs.
    if (it != GuidMap().end() && it->second == this) GuidMap().erase(it);
}

void KVI_RenderObj::Render(VX_ABRender* renderer, int& depth) {
    if (NeedsScreenCopy()) renderer->SwapTarget(depth, true);
    Draw(renderer);
}

KVI_SmartTiming* KVI_RenderObj::GetTiming() { return data ? &data->timing : nullptr; }

void KVI_RenderObj::Restart() {
    if (!data) return;
    if (KVI_Timing* line = data->timing.Current()) line->Reset();
    data->Restart();
}

void KVI_RenderObj::StartTiming() {
    if (!data) return;
    if (KVI_Timing* line = data->timing.Current()) line->Start();
}

void KVI_RenderObj::ReleaseDevice() {
    if (data) data->ReleaseDevice();
}

void KVI_RenderObj::Advance(float slideTime) {
    if (!data) return;
    KVI_SmartTiming& timing = data->timing;
    const float previous = timing.lastSlideTime;
    timing.lastSlideTime = slideTime;
    KVI_Timing* line = timing.Current();
    if (line) line->Advance(slideTime);
    float d = slideTime - previous;
    // In clock mode 2 the object's time slows with the fade just computed by the line: from 2.0 to
    // 2.5 seconds at a fade of 0.5, localTime grows by 0.25, not 0.5.
    if (!(timing.flags & KVI_SmartTiming::KeepLocalTimeFlag) && timing.clockMode.value == 2 && line)
        d = d * line->GetFade();
    timing.localTime += d;
    Update(timing.localTime);
}

VX_ABObj::VX_ABObj(VX_ABObj_Constructor* copy) : KVI_RenderObj(copy), constructor(copy) {}

VX_ABObj::~VX_ABObj() {
    if (constructor) UnfileRenderObject(document, constructor->id);
}

int VX_ABObj::ExportPreset(VX_IOF_Archive& archive, const kvi_string& folder,
                           const kvi_string& name) {
    int opened = archive.Open(folder + constructor->GetPresetFolder(), name + u".kva_obj");
    if (opened == 1) {
        kvi_string tag = u"KVA_OBJ";
        std::int32_t one = 1;
        archive.Stream()->WriteWString(&tag);
        archive.Stream()->WriteInt(&one);
        constructor->Store(archive);
    }
    return opened;
}
