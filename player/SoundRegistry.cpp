#include "player/SoundRegistry.h"

#include <algorithm>

SoundRegistry& SoundRegistry::Get() {
    static SoundRegistry registry;
    return registry;
}

void SoundRegistry::Enter(const void* sound, const KVI_DocResManager* document, const GUID& id) {
    // A document builds its sounds in archive order, so the rank among its live sounds of the
    // same GUID matches the rank of the same object in every other copy.
    int rank = 0;
    for (const Entry& e : entries)
        if (e.document == document && e.id == id) ++rank;
    entries.push_back({sound, document, id, rank});
}

void SoundRegistry::Leave(const void* sound) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.sound == sound; }),
                  entries.end());
}

bool SoundRegistry::IsVoice(const void* sound) const {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.sound == sound; });
    if (it == entries.end()) return false;
    for (const Entry& e : entries) {
        if (e.id == it->id && e.rank == it->rank) return &e == &*it;
    }
    return false;
}
