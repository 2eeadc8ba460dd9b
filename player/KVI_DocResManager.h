// KVI_DocResManager: the part of a document's resource manager that the document slot holds:
// the registry of the document's losable objects and the document's view.
#pragma once

#include <map>

#include "player/DocView.h"
#include "player/ResourceKey.h"

class KVI_LosableObj;

class KVI_DocResManager {
public:
    KVI_DocResManager() = default;
    // Objects still registered forget this document, so they never unregister from it later.
    ~KVI_DocResManager();
    KVI_DocResManager(const KVI_DocResManager&) = delete;
    KVI_DocResManager& operator=(const KVI_DocResManager&) = delete;

    // With an object: files it under the key unless the key is present (which keeps its
    // object). With null: removes the key.
    void UpdateLosable(const ResourceKey& key, KVI_LosableObj* object);

    // The lost and reset passes over the registered objects, in key order. An object may
    // create or destroy losable objects from its hook: the walk goes on from the next key.
    void NotifyLostDevice();
    void NotifyResetDevice();
    // Tells the registered objects that the view they size themselves by has changed.
    void NotifyViewResize();

    std::map<ResourceKey, KVI_LosableObj*> losableObjects;
    // Written by the 2D light layer each time it applies its view.
    DocView docView;

private:
    template <class Hook>
    void ForEachLosable(Hook hook);
};

// The current document's view; with no document current, a process-wide default (zero
// scales, a reset quad, zero size).
DocView& GetCurrentDocView();
