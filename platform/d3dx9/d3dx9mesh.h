// D3DX meshes: indexed triangle meshes with one vertex format, a 16-bit index buffer and a
// subset id per face, loaded from .X files (text and binary forms), made from a vertex
// format, cloned, optimised and drawn subset by subset; vertex normals and bounding spheres.
//
// Behaviour chosen where the public documentation is silent:
// - Indices are 16-bit: D3DXMESH_32BIT is refused with D3DERR_INVALIDCALL, and .X data
//   with more than 65535 vertices after splitting, or more than 2^20 triangles, gives
//   D3DXERR_INVALIDDATA.
// - Vertex and index buffers live in the pool their option bits name (SYSTEMMEM, MANAGED,
//   otherwise DEFAULT) on the given device; the subset ids are kept beside them.
// - The .X loader reads uncompressed text and binary files with 32- or 64-bit floats
//   (compressed forms give D3DXERR_INVALIDDATA). Every Mesh in the file is merged into
//   one mesh, transformed by the FrameTransformMatrix chain of the frames around it;
//   polygons become triangle fans (v0, vi, vi+1). A vertex used with different normals
//   is split. The mesh's format is XYZ, plus NORMAL when a mesh has MeshNormals and TEX1
//   when one has MeshTextureCoords; the others get zeros there. A mesh without a
//   MeshMaterialList brings one white material. When a list has fewer face entries than
//   faces, its last entry covers the rest. Material ambient colours are black.
// - Adjacency (three DWORDs per face, 0xFFFFFFFF where no face shares the edge) joins
//   faces whose edges run between equal positions in opposite directions.
// - D3DXComputeNormals weights each face's normal by the face's angle at the vertex.
//   With adjacency, vertices joined through adjacent faces share one normal.
// - OptimizeInplace: COMPACT drops faces with a repeated index and vertices no face uses;
//   ATTRSORT orders faces by subset id, keeping their order within a subset; VERTEXCACHE
//   (which implies ATTRSORT) reorders each subset's faces for a 32-entry vertex cache and
//   numbers the vertices in order of first use. The corners of a face keep their order.
// - D3DXComputeBoundingSphere: the centre is the mean of the positions, the radius the
//   largest distance from it.
// - DrawSubset sets the mesh's FVF, stream 0 and indices on its device and draws the
//   faces of that subset (nothing, successfully, when no face has that id).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9core.h"
#include "platform/d3dx9/d3dx9math.h"

// Option bits: index size, and the pools of the vertex and index buffers.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_MANAGED = 0x220;

constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;

// One material of a loaded mesh; the file name points into the same buffer (null if none).
struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
};

// The loader names no effects: every instance has a null file name and no defaults.
struct D3DXEFFECTDEFAULT;
struct D3DXEFFECTINSTANCE {
    LPSTR pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};

struct ID3DXMesh;

struct ID3DXBaseMesh : IUnknown {
    static const IID IID_;
    virtual HRESULT DrawSubset(DWORD AttribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    // Options take the pools and usages of the clone's buffers; components the new format
    // shares with the old one are copied, the others are zero.
    virtual HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, IDirect3DDevice9* pD3DDevice,
                                 ID3DXMesh** ppCloneMesh) = 0;
    virtual HRESULT LockVertexBuffer(DWORD Flags, LPVOID* ppData) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD Flags, LPVOID* ppData) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
};

struct ID3DXMesh : ID3DXBaseMesh {
    static const IID IID_;
    // One DWORD subset id per face; the subsets DrawSubset draws are taken at unlock.
    virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // pAdjacencyIn may be null; when given its entries must name faces or be 0xFFFFFFFF.
    // pAdjacencyOut and pFaceRemap (new face to old, 0xFFFFFFFF past the new count) hold
    // the old face count; ppVertexRemap gets one DWORD per new vertex, its old index.
    virtual HRESULT OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut,
                                    DWORD* pFaceRemap, LPD3DXBUFFER* ppVertexRemap) = 0;
};
using LPD3DXBASEMESH = ID3DXBaseMesh*;
using LPD3DXMESH = ID3DXMesh*;

HRESULT D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF,
                          IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppMesh);

// Any of the buffer outputs and pNumMaterials may be null. Data that is not a readable .X
// file gives D3DXERR_INVALIDDATA, no bytes (an empty file, or a size of 0) among it; a file
// that cannot be read gives D3DERR_NOTFOUND; a null pointer D3DERR_INVALIDCALL. Text, binary
// and compressed files are read; the vertex format has a normal, a diffuse colour and
// texture coordinates when any mesh of the file carries them.
HRESULT D3DXLoadMeshFromXInMemory(LPCVOID Memory, DWORD SizeOfMemory, DWORD Options,
                                  IDirect3DDevice9* pD3DDevice, LPD3DXBUFFER* ppAdjacency,
                                  LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppEffectInstances,
                                  DWORD* pNumMaterials, ID3DXMesh** ppMesh);
HRESULT D3DXLoadMeshFromXW(LPCWSTR pFilename, DWORD Options, IDirect3DDevice9* pD3DDevice,
                           LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials,
                           LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials,
                           ID3DXMesh** ppMesh);

// The mesh's format must carry D3DFVF_NORMAL.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* pMesh, const DWORD* pAdjacency);

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* pFirstPosition, DWORD NumVertices,
                                  DWORD dwStride, D3DXVECTOR3* pCenter, FLOAT* pRadius);

// The bytes of one vertex of the format; 0 for a format this layer does not read.
UINT D3DXGetFVFVertexSize(DWORD FVF);
