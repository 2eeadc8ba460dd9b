// Mesh: the ID3DXMesh object, a device vertex buffer and 16-bit index buffer with one
// subset id per face kept beside them; FvfLayout: where a vertex format puts each field.
#pragma once

#include <vector>

#include "platform/d3dx9/d3dx9mesh.h"

namespace platform::d3dx9 {

// Byte offsets of a vertex format's fields; absent fields have offset -1.
struct FvfLayout {
    UINT size = 0;  // 0: not a format this layer reads
    UINT positionBytes = 0;
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    UINT texCount = 0;
    int tex[8] = {};
    UINT texFloats[8] = {};
};
FvfLayout DecodeFvf(DWORD fvf);

// Three neighbours per face: the face sharing each edge (corners k, k+1) between equal
// positions in the opposite direction, 0xFFFFFFFF where there is none.
std::vector<DWORD> GenerateAdjacency(const std::vector<BYTE>& vertices, UINT stride,
                                     const std::vector<WORD>& indices);

class Mesh final : public com::ComObject<ID3DXMesh> {
public:
    // Checks the arguments and makes zeroed buffers for the given counts.
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, Mesh** mesh);

    HRESULT DrawSubset(DWORD AttribId) override;
    DWORD GetNumFaces() override { return numFaces; }
    DWORD GetNumVertices() override { return numVertices; }
    DWORD GetFVF() override { return fvf; }
    DWORD GetNumBytesPerVertex() override { return layout.size; }
    DWORD GetOptions() override { return options; }
    HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, IDirect3DDevice9* pD3DDevice,
                         ID3DXMesh** ppCloneMesh) override;
    HRESULT LockVertexBuffer(DWORD Flags, LPVOID* ppData) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD Flags, LPVOID* ppData) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut,
                            DWORD* pFaceRemap, LPD3DXBUFFER* ppVertexRemap) override;

    HRESULT ComputeNormals(const DWORD* adjacency);
    // Replaces the whole contents: vertices in this mesh's format, three indices and one
    // subset id per face. The counts may differ from the old ones.
    HRESULT Replace(const std::vector<BYTE>& vertices, const std::vector<WORD>& indices,
                    const std::vector<DWORD>& faceAttributes);
    // Copies of the current contents.
    HRESULT Read(std::vector<BYTE>* vertices, std::vector<WORD>* indices);
    // The same, D3DERR_INVALIDCALL when an index names no vertex (the buffers were written
    // through their locks).
    HRESULT ReadValid(std::vector<BYTE>* vertices, std::vector<WORD>* indices);
    const std::vector<DWORD>& Attributes() const { return attributes; }
    const FvfLayout& Layout() const { return layout; }

protected:
    HRESULT QueryOtherInterface(REFIID riid, void** ppvObject) override;

private:
    // A run of consecutive faces with one subset id.
    struct Run {
        DWORD attribute;
        DWORD firstFace;
        DWORD faceCount;
    };

    Mesh() = default;
    HRESULT MakeBuffers(DWORD faces, DWORD vertices, com::Ref<IDirect3DVertexBuffer9>* vb,
                        com::Ref<IDirect3DIndexBuffer9>* ib);
    void FindRuns();

    com::Ref<IDirect3DDevice9> device;
    DWORD options = 0;
    DWORD fvf = 0;
    FvfLayout layout;
    DWORD numFaces = 0;
    DWORD numVertices = 0;
    com::Ref<IDirect3DVertexBuffer9> vertexBuffer;
    com::Ref<IDirect3DIndexBuffer9> indexBuffer;
    std::vector<DWORD> attributes;
    int attributeLocks = 0;
    std::vector<Run> runs;
};

}  // namespace platform::d3dx9
