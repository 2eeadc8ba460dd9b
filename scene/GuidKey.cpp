/*
 * Fills id with a new GUID, or with zeros when CoCreateGuid does not return S_OK.
 */
#include "scene/GuidKey.h"

GuidKey::GuidKey() : id{} {
    if (CoCreateGuid(&id) != S_OK) id = GUID{};
}
