// GuidKey: a fresh GUID with a text and a flag; names the document-kept textures and
// render targets of an object. Tables keyed by it compare the 16 GUID bytes only.
#pragma once

#include "platform/com/com.h"
#include "scene/kvi_string.h"

struct GuidKey {
    GuidKey();

    GUID id;
    kvi_string text;
    bool flag = true;

    bool operator<(const GuidKey& o) const { return id < o.id; }
    bool operator==(const GuidKey& o) const { return id == o.id; }
};
