// KVI_LosableObj: base of the objects holding default-pool device resources; the document they
// belong to tells them when its device is lost and when it has been reset.
#pragma once

#include "player/ResourceKey.h"

class KVI_DocResManager;

class KVI_LosableObj {
public:
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;
    virtual void OnViewResize() {}

    // The document the object is registered with (the one current at its construction), or
    // null when none was current or that document is gone.
    KVI_DocResManager* Document() const { return document; }

    ResourceKey key;

protected:
    // Makes a fresh key and registers with the current document, if any.
    KVI_LosableObj();
    // A copy is another object: its own key, its own registration.
    KVI_LosableObj(const KVI_LosableObj& other);
    KVI_LosableObj& operator=(const KVI_LosableObj&) { return *this; }
    // Unregisters from the document it registered with, whichever document is current now.
    // Not virtual: owners delete the concrete objects, never through this base.
    ~KVI_LosableObj();

private:
    friend class KVI_DocResManager;
    KVI_DocResManager* document = nullptr;
};
