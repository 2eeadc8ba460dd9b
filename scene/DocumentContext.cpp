/*
 * Keeps the current document in a Win32 thread-local slot, so each thread sees its own, and the
 * maker in one global shared by all threads.
 */
#include "scene/DocumentContext.h"

#include "platform/win32/tls.h"

namespace {

DWORD DocumentSlot() {
    static const DWORD slot = TlsAlloc();
    return slot;
}

// Claims the slot during static initialisation instead of at the first call.
const DWORD allocatedAtStartUp = DocumentSlot();
ImageLinkMaker imageLinkMaker = nullptr;

}  // namespace

KVI_DocResManager* GetCurrentDocument() {
    return static_cast<KVI_DocResManager*>(TlsGetValue(DocumentSlot()));
}
void SetCurrentDocument(KVI_DocResManager* document) { TlsSetValue(DocumentSlot(), document); }
void SetImageLinkMaker(ImageLinkMaker maker) { imageLinkMaker = maker; }
ImageLinkMaker GetImageLinkMaker() { return imageLinkMaker; }
