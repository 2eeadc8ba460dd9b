// SoundRegistry: makes the sounds of a scene play once per process although every monitor
// plays its own copy of the document. The render objects of one sound object in the copies
// share a key (the GUID the archive gave the object, and its rank among the document's
// sounds of that GUID); of those registered under a key only the first, the voice, plays.
// When the voice goes, the next one under its key takes over.
#pragma once

#include <vector>

#include "platform/com/com.h"

class KVI_DocResManager;

class SoundRegistry {
public:
    static SoundRegistry& Get();

    // Registers a sound of the document under the archive GUID of its object.
    void Enter(const void* sound, const KVI_DocResManager* document, const GUID& id);
    void Leave(const void* sound);
    // True for the first sound registered under its key (an unregistered one: false).
    bool IsVoice(const void* sound) const;

private:
    struct Entry {
        const void* sound;
        const KVI_DocResManager* document;
        GUID id;
        int rank;
    };
    std::vector<Entry> entries;  // in registration order
};
