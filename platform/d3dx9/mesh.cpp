// The mesh object: creation from a vertex format, buffer locks, clones and drawing by
// subset. The subsets are runs of consecutive faces with one id, found whenever the ids
// change, so a sorted mesh draws each subset with one call.
#include "platform/d3dx9/mesh.h"

#include <cstring>
#include <new>

const IID ID3DXBaseMesh::IID_ = {
    0x7ED943DD, 0x52E8, 0x40B5, {0xA8, 0xD8, 0x76, 0x68, 0x5C, 0x40, 0x63, 0x30}};
const IID ID3DXMesh::IID_ = {
    0x4020E5C2, 0x1403, 0x4929, {0x88, 0x3F, 0xE2, 0xE8, 0x49, 0xFA, 0xC1, 0x95}};

namespace platform::d3dx9 {
namespace {

// Option bits beyond the header's: per-buffer pools and usages, and drawing hints that
// change nothing here (no clipping, points, patches, shared buffers, hardware only,
// software processing).
constexpr DWORD VbSystemMem = 0x010, VbWriteOnly = 0x040, VbDynamic = 0x080;
constexpr DWORD IbSystemMem = 0x100, IbManaged = 0x200, IbWriteOnly = 0x400, IbDynamic = 0x800;
constexpr DWORD HintBits = 0x002 | 0x004 | 0x008 | 0x1000 | 0x2000 | 0x4000 | 0x18000;
constexpr DWORD KnownOptions = D3DXMESH_32BIT | VbSystemMem | D3DXMESH_VB_MANAGED | VbWriteOnly |
                               VbDynamic | IbSystemMem | IbManaged | IbWriteOnly | IbDynamic |
                               HintBits;

// False when both pool bits are set, with *pool left unwritten; with neither bit the buffer goes
// to the default pool, whose resources Direct3D 9 requires to be released before a device reset.
bool PoolOf(DWORD options, DWORD systemBit, DWORD managedBit, D3DPOOL* pool) {
    if ((options & systemBit) && (options & managedBit)) return false;
    *pool = (options & systemBit)    ? D3DPOOL_SYSTEMMEM
            : (options & managedBit) ? D3DPOOL_MANAGED
                                     : D3DPOOL_DEFAULT;
    return true;
}

// The vertex and index buffers have separate bits for the same two usages, so the caller passes
// the pair that belongs to its buffer.
DWORD UsageOf(DWORD options, DWORD writeOnlyBit, DWORD dynamicBit) {
    return ((options & writeOnlyBit) ? D3DUSAGE_WRITEONLY : 0) |
           ((options & dynamicBit) ? D3DUSAGE_DYNAMIC : 0);
}

}  // namespace

// Walks the vertex fields in the fixed order of a flexible vertex format and records the byte
// offset of each one present. Size is set only at the end, so a size of 0 marks a refused format,
// and callers must test that rather than the other fields. Position, normal and one 2D texture set
// give the normal at 12, the texture at 24 and a size of 32.
FvfLayout DecodeFvf(DWORD fvf) {
    FvfLayout l;
    // Reserved bits: 0x0001, 0x2000, 0x4000 outside the XYZW position value.
    constexpr DWORD XyzW = 0x4002, LastBetaUbyte4 = 0x1000, LastBetaColor = 0x8000;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    // Bit 0x4000 is legal only as part of the XYZW position value, so it is judged together with
    // the whole position field.
    if ((fvf & 0x2001u) || ((fvf & 0x4000u) && position != XyzW)) return l;
    switch (position) {
        case D3DFVF_XYZ:
            l.positionBytes = 12;
            break;
        case D3DFVF_XYZRHW:
        case XyzW:
            l.positionBytes = 16;
            break;
        case 0x006:
        case 0x008:
        case 0x00A:
        case 0x00C:
        case 0x00E:
            // Each step of 2 in the position code adds one 4-byte beta: 0x006 gives 12 + 4 = 16
            // bytes and 0x00E gives 12 + 20 = 32.
            l.positionBytes = 12 + 4 * ((position - 4) / 2);
            break;  // XYZ and betas
        default:
            return l;  // a mesh needs positions
    }
    // These flags describe the last beta, so they are refused for the plain XYZ and XYZRHW
    // positions, which have none.
    if ((fvf & (LastBetaUbyte4 | LastBetaColor)) && position < 0x006) return l;
    UINT offset = l.positionBytes;
    // Each call advances the running offset, so the calls below must stay in memory order: normal,
    // point size, diffuse, specular.
    auto field = [&](DWORD bit, int* at, UINT bytes) {
        if (fvf & bit) {
            *at = int(offset);
            offset += bytes;
        }
    };
    field(D3DFVF_NORMAL, &l.normal, 12);
    field(D3DFVF_PSIZE, &l.pointSize, 4);
    field(D3DFVF_DIFFUSE, &l.diffuse, 4);
    field(D3DFVF_SPECULAR, &l.specular, 4);
    l.texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold more than the 8 sets a vertex may have; the check also keeps the
    // loop from indexing past them.
    if (l.texCount > 8) return FvfLayout();
    // Indexed by the 2-bit size code of a texture set, where 0 means the usual two floats and 3
    // means one. The codes start at bit 16, so set 1 is read from bits 18 and 19.
    static constexpr UINT FloatsOfFormat[4] = {2, 3, 4, 1};
    for (UINT i = 0; i < l.texCount; ++i) {
        l.tex[i] = int(offset);
        l.texFloats[i] = FloatsOfFormat[(fvf >> (16 + 2 * i)) & 3];
        offset += 4 * l.texFloats[i];
    }
    l.size = offset;
    return l;
}

// Builds a mesh whose buffers are not filled in and whose faces all have id 0. *mesh is null on
// every failure, and on success the caller owns the reference detached from made. Until then made
// holds the object, so an early return releases whatever was built.
HRESULT Mesh::Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                     IDirect3DDevice9* device, Mesh** mesh) {
    *mesh = nullptr;
    if (!device || numFaces == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
    // The 32-bit flag is a known option but still refused, because indices are 16-bit throughout
    // this class.
    if ((options & ~KnownOptions) || (options & D3DXMESH_32BIT)) return D3DERR_INVALIDCALL;
    // The face limit keeps the index buffer size, 6 bytes a face, within 32 bits.
    if (numVertices > 0xFFFF || numFaces > 0xFFFFFFFFu / 6) return D3DERR_INVALIDCALL;
    FvfLayout layout = DecodeFvf(fvf);
    if (layout.size == 0) return D3DERR_INVALIDCALL;
    try {
        com::Ref<Mesh> made(new Mesh);
        made->device = com::Ref<IDirect3DDevice9>(device, true);
        // Options, format and layout must be in place before MakeBuffers, which reads them from
        // the object.
        made->options = options;
        made->fvf = fvf;
        made->layout = layout;
        HRESULT hr =
            made->MakeBuffers(numFaces, numVertices, &made->vertexBuffer, &made->indexBuffer);
        if (FAILED(hr)) return hr;
        // FindRuns reads numFaces and attributes, so both are set first; with all ids 0 it yields
        // a single run over the whole mesh.
        made->numFaces = numFaces;
        made->numVertices = numVertices;
        made->attributes.assign(numFaces, 0);
        made->FindRuns();
        *mesh = made.detach();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Creates buffers for the given counts from the object's options and layout, but hands them out
// instead of storing them, so Replace can prepare new ones while the mesh keeps its own. Nothing
// is written into them here.
HRESULT Mesh::MakeBuffers(DWORD faces, DWORD vertices, com::Ref<IDirect3DVertexBuffer9>* vb,
                          com::Ref<IDirect3DIndexBuffer9>* ib) {
    D3DPOOL vbPool, ibPool;
    if (!PoolOf(options, VbSystemMem, D3DXMESH_VB_MANAGED, &vbPool) ||
        !PoolOf(options, IbSystemMem, IbManaged, &ibPool))
        return D3DERR_INVALIDCALL;
    // Multiplied in 64 bits so that the range test below sees the true size and not a wrapped one.
    // A face takes three 2-byte indices.
    std::uint64_t vbBytes = std::uint64_t(vertices) * layout.size;
    std::uint64_t ibBytes = std::uint64_t(faces) * 6;
    if (vbBytes > 0xFFFFFFFFu || ibBytes > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    HRESULT hr = device->CreateVertexBuffer(UINT(vbBytes), UsageOf(options, VbWriteOnly, VbDynamic),
                                            fvf, vbPool, vb->out(), nullptr);
    if (FAILED(hr)) return hr;
    return device->CreateIndexBuffer(UINT(ibBytes), UsageOf(options, IbWriteOnly, IbDynamic),
                                     D3DFMT_INDEX16, ibPool, ib->out(), nullptr);
}

HRESULT Mesh::QueryOtherInterface(REFIID riid, void** ppvObject) {
    if (riid != ID3DXBaseMesh::IID_) return E_NOINTERFACE;
    *ppvObject = static_cast<ID3DXBaseMesh*>(this);
    // The pointer handed out carries its own reference, as COM requires.
    AddRef();
    return S_OK;
}

// Rebuilds the draw list from the face ids; it must run after any change to attributes or
// numFaces. Ids 0,0,1,0 give three runs: id 0 from face 0 for two faces, id 1 from face 2, and id
// 0 again from face 3. Unsorted ids thus cost more draw calls but still draw correctly.
void Mesh::FindRuns() {
    runs.clear();
    for (DWORD f = 0; f < numFaces; ++f) {
        if (!runs.empty() && runs.back().attribute == attributes[f])
            ++runs.back().faceCount;
        else
            runs.push_back({attributes[f], f, 1});
    }
}

HRESULT Mesh::DrawSubset(DWORD AttribId) {
    // While the ids are locked the caller may be changing them, and runs is not brought up to date
    // until the last unlock.
    if (attributeLocks > 0) return D3DERR_INVALIDCALL;
    bool prepared = false;
    for (const Run& run : runs) {
        if (run.attribute != AttribId) continue;
        // Device state is set once, on the first matching run, so an id with no faces returns
        // D3D_OK without touching the device.
        if (!prepared) {
            HRESULT hr = device->SetFVF(fvf);
            if (SUCCEEDED(hr)) hr = device->SetStreamSource(0, vertexBuffer.get(), 0, layout.size);
            if (SUCCEEDED(hr)) hr = device->SetIndices(indexBuffer.get());
            if (FAILED(hr)) return hr;
            prepared = true;
        }
        // Runs count faces while the draw call counts indices: a run starting at face 2 begins at
        // index 6.
        HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, numVertices,
                                                  run.firstFace * 3, run.faceCount);
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

HRESULT Mesh::LockVertexBuffer(DWORD Flags, LPVOID* ppData) {
    if (!ppData) return D3DERR_INVALIDCALL;
    // Offset and size 0 lock the whole buffer.
    return vertexBuffer->Lock(0, 0, ppData, Flags);
}

HRESULT Mesh::UnlockVertexBuffer() { return vertexBuffer->Unlock(); }

HRESULT Mesh::LockIndexBuffer(DWORD Flags, LPVOID* ppData) {
    if (!ppData) return D3DERR_INVALIDCALL;
    return indexBuffer->Lock(0, 0, ppData, Flags);
}

HRESULT Mesh::UnlockIndexBuffer() { return indexBuffer->Unlock(); }

// Hands out the id array itself, one DWORD per face, and ignores Flags. Locks nest by count, and
// while one is held drawing, cloning and Replace are refused, so the array is not reassigned under
// the caller.
HRESULT Mesh::LockAttributeBuffer(DWORD Flags, DWORD** ppData) {
    if (!ppData) return D3DERR_INVALIDCALL;
    ++attributeLocks;
    *ppData = attributes.data();
    return D3D_OK;
}

HRESULT Mesh::UnlockAttributeBuffer() {
    if (attributeLocks == 0) return D3DERR_INVALIDCALL;
    // Only the last unlock rebuilds the runs, since an outer holder may still be writing ids.
    if (--attributeLocks == 0) {
        try {
            FindRuns();
        } catch (const std::bad_alloc&) {
            // A half-built list would draw part of the mesh; with an empty one DrawSubset draws
            // nothing until the runs are rebuilt.
            runs.clear();
            return E_OUTOFMEMORY;
        }
    }
    return D3D_OK;
}

// Copies both buffers out under read-only locks, sized by the mesh's own counts and layout.
// Indices are returned as stored, without a range check.
HRESULT Mesh::Read(std::vector<BYTE>* vertices, std::vector<WORD>* indices) {
    void* data = nullptr;
    HRESULT hr = vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    vertices->assign(bytes, bytes + std::size_t(numVertices) * layout.size);
    vertexBuffer->Unlock();
    hr = indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    indices->resize(std::size_t(numFaces) * 3);
    std::memcpy(indices->data(), data, indices->size() * 2);
    indexBuffer->Unlock();
    return D3D_OK;
}

// Callers fill the index buffer through a plain lock, so its values may be anything. Use this form
// before indices are used to address vertices.
HRESULT Mesh::ReadValid(std::vector<BYTE>* vertices, std::vector<WORD>* indices) {
    HRESULT hr = Read(vertices, indices);
    if (FAILED(hr)) return hr;
    for (WORD i : *indices)
        if (i >= numVertices) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Swaps in new geometry given in the mesh's current layout, with three indices and one id per
// face. The sizes must agree exactly: with 32-byte vertices, 96 bytes are 3 vertices, while 100
// bytes are refused. The counts follow from the arrays, so the mesh may grow or shrink.
HRESULT Mesh::Replace(const std::vector<BYTE>& vertices, const std::vector<WORD>& indices,
                      const std::vector<DWORD>& faceAttributes) {
    DWORD faces = DWORD(faceAttributes.size());
    DWORD count = DWORD(vertices.size() / layout.size);
    if (faces == 0 || count == 0 || indices.size() != std::size_t(faces) * 3 ||
        vertices.size() != std::size_t(count) * layout.size || attributeLocks > 0)
        return D3DERR_INVALIDCALL;
    com::Ref<IDirect3DVertexBuffer9> vb = vertexBuffer;
    com::Ref<IDirect3DIndexBuffer9> ib = indexBuffer;
    // Unchanged counts reuse the existing buffers. Otherwise vb and ib are pointed at new ones and
    // the members keep the old ones until both copies have succeeded.
    if (count != numVertices || faces != numFaces) {
        HRESULT hr = MakeBuffers(faces, count, &vb, &ib);
        if (FAILED(hr)) return hr;
    }
    void* data = nullptr;
    HRESULT hr = vb->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(data, vertices.data(), vertices.size());
    vb->Unlock();
    hr = ib->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(data, indices.data(), indices.size() * 2);
    ib->Unlock();
    attributes = faceAttributes;
    vertexBuffer = vb;
    indexBuffer = ib;
    numVertices = count;
    numFaces = faces;
    // Comes last because it reads the new ids and face count.
    FindRuns();
    return D3D_OK;
}

// Copies the mesh into a new one with its own options, vertex format and device. Vertices are
// converted field by field, while indices and face ids carry over unchanged. *ppCloneMesh stays
// null on failure.
HRESULT Mesh::CloneMeshFVF(DWORD Options, DWORD FVF, IDirect3DDevice9* pD3DDevice,
                           ID3DXMesh** ppCloneMesh) {
    if (!ppCloneMesh) return D3DERR_INVALIDCALL;
    *ppCloneMesh = nullptr;
    if (attributeLocks > 0) return D3DERR_INVALIDCALL;
    try {
        std::vector<BYTE> source;
        std::vector<WORD> indices;
        HRESULT hr = Read(&source, &indices);
        if (FAILED(hr)) return hr;
        Mesh* made = nullptr;
        hr = Create(numFaces, numVertices, Options, FVF, pD3DDevice, &made);
        if (FAILED(hr)) return hr;
        com::Ref<Mesh> clone(made);
        const FvfLayout& to = clone->layout;
        // Zero-filled, so fields the source lacks read as 0 in the clone.
        std::vector<BYTE> target(std::size_t(numVertices) * to.size, 0);
        auto copy = [&](const BYTE* from, BYTE* into, int a, int b, UINT bytes) {
            // A negative offset marks a field that one of the formats does not have.
            if (a >= 0 && b >= 0) std::memcpy(into + b, from + a, bytes);
        };
        for (DWORD v = 0; v < numVertices; ++v) {
            const BYTE* from = source.data() + std::size_t(v) * layout.size;
            BYTE* into = target.data() + std::size_t(v) * to.size;
            // The shorter position wins: going from XYZRHW to XYZ drops the fourth float, and the
            // other way round leaves it 0.
            std::memcpy(into, from, std::min(layout.positionBytes, to.positionBytes));
            copy(from, into, layout.normal, to.normal, 12);
            copy(from, into, layout.pointSize, to.pointSize, 4);
            copy(from, into, layout.diffuse, to.diffuse, 4);
            copy(from, into, layout.specular, to.specular, 4);
            // Sets are matched by number and cut to the shorter one; a 2-float set copied into a
            // 3-float set leaves the third float 0.
            for (UINT t = 0; t < std::min(layout.texCount, to.texCount); ++t)
                copy(from, into, layout.tex[t], to.tex[t],
                     4 * std::min(layout.texFloats[t], to.texFloats[t]));
        }
        // The clone was created with these same counts, so this fills its existing buffers and
        // then builds its runs from the copied ids.
        hr = clone->Replace(target, indices, attributes);
        if (FAILED(hr)) return hr;
        *ppCloneMesh = clone.detach();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::d3dx9

using platform::d3dx9::Mesh;

// Create nulls its output before any check, so *ppMesh is null whenever this fails.
HRESULT D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF,
                          IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppMesh) {
    if (!ppMesh) return D3DERR_INVALIDCALL;
    Mesh* mesh = nullptr;
    HRESULT hr = Mesh::Create(NumFaces, NumVertices, Options, FVF, pD3DDevice, &mesh);
    *ppMesh = mesh;
    return hr;
}

// Gives 0 for a format DecodeFvf refuses, such as one without a position.
UINT D3DXGetFVFVertexSize(DWORD FVF) { return platform::d3dx9::DecodeFvf(FVF).size; }
