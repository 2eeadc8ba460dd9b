/*
 * Keeps the link between a document and its losable objects consistent from the document's side,
 * and passes device and view events on to them. The registry holds plain pointers, so an object
 * has to remove its key before it dies.
 */
#include "player/KVI_DocResManager.h"

#include "player/KVI_LosableObj.h"
#include "scene/DocumentContext.h"

KVI_DocResManager::~KVI_DocResManager() {
    for (auto& [key, object] : losableObjects)
        if (object->document == this) object->document = nullptr;
}

void KVI_DocResManager::UpdateLosable(const ResourceKey& key, KVI_LosableObj* object) {
    if (object)
        losableObjects.emplace(key, object);
    else
        losableObjects.erase(key);
}

template <class Hook>
void KVI_DocResManager::ForEachLosable(Hook hook) {
    auto it = losableObjects.begin();
    while (it != losableObjects.end()) {
        // The key is copied because the hook may erase this entry. If the hook for the second of
        // four keys removes the second and third, upper_bound goes on at the fourth.
        const ResourceKey current = it->first;
        hook(*it->second);
        it = losableObjects.upper_bound(current);
    }
}

void KVI_DocResManager::NotifyLostDevice() {
    ForEachLosable([](KVI_LosableObj& object) { object.OnLostDevice(); });
}

void KVI_DocResManager::NotifyResetDevice() {
    ForEachLosable([](KVI_LosableObj& object) { object.OnResetDevice(); });
}

void KVI_DocResManager::NotifyViewResize() {
    ForEachLosable([](KVI_LosableObj& object) { object.OnViewResize(); });
}

DocView& GetCurrentDocView() {
    if (KVI_DocResManager* document = GetCurrentDocument()) return document->docView;
    static DocView defaultView;
    return defaultView;
}
