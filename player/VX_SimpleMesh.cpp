/*
 * Serves VX_IndexedMesh::SetQuadCount: an index buffer is reused while it is large enough and
 * belongs to the current device, otherwise it is replaced.
 */
#include "player/VX_SimpleMesh.h"

#include "player/CurrentDevice.h"

bool CreateIndexBuffer16(ComHolder<IDirect3DIndexBuffer9>& holder, UINT& capacity, UINT bytes,
                         bool* kept) {
    *kept = false;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (holder && bytes <= capacity) {
        IDirect3DDevice9* owner = nullptr;
        if (SUCCEEDED(holder->GetDevice(&owner)) && owner) {
            // GetDevice added a reference; only the pointer's identity is needed, so it is given
            // back before the comparison.
            owner->Release();
            if (owner == device) {
                *kept = true;
                return true;
            }
        }
    }
    holder.Release();
    capacity = 0;
    if (!device || bytes == 0) return false;
    if (FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         holder.Out(), nullptr)))
        return false;
    capacity = bytes;
    return true;
}
