/*
 * Ties an object's registration to its lifetime, under a key of its own.
 */
#include "player/KVI_LosableObj.h"

#include "player/KVI_DocResManager.h"
#include "scene/DocumentContext.h"

KVI_LosableObj::KVI_LosableObj() : key(ResourceKey::NewUnique()), document(GetCurrentDocument()) {
    if (document) document->UpdateLosable(key, this);
}

// Delegating ignores the source, so its key is never filed twice.
KVI_LosableObj::KVI_LosableObj(const KVI_LosableObj&) : KVI_LosableObj() {}

KVI_LosableObj::~KVI_LosableObj() {
    if (document) document->UpdateLosable(key, nullptr);
}
