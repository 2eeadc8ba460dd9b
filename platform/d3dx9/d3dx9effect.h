// D3DX effects over our own effect format (effect_format.md): techniques of passes whose
// GLSL stages and render states the effect sets on the device, with parameters by name.
//
// Behaviour chosen where the public documentation is silent:
// - Names are case-sensitive. Setting a parameter the file does not declare, or one of
//   another type, returns D3DERR_INVALIDCALL and changes nothing.
// - SetFloatArray with fewer floats than the parameter holds writes the first ones and
//   leaves the rest; SetFloat on a vector writes its first component.
// - A value set between BeginPass and the draw reaches that draw.
// - Begin saves every device state that the technique's passes set (render, stage and
//   sampler states, stage textures, the programmable stages) and End restores it, whatever
//   the flags. States the caller sets after BeginPass win for that draw.
// - The device keeps the effect's programs over Reset, so OnLostDevice only closes an open
//   Begin and OnResetDevice has nothing to restore.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9core.h"
#include "platform/d3dx9/d3dx9math.h"

// A parameter or technique: its name, or a handle this effect returned.
using D3DXHANDLE = LPCSTR;

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

// Include handlers and effect pools are never used: our format has no includes, and
// D3DXCreateEffect refuses a pool.
struct ID3DXInclude;
struct ID3DXEffectPool;

struct ID3DXEffect : IUnknown {
    static const IID IID_;
    virtual HRESULT SetTechnique(D3DXHANDLE hTechnique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT SetFloat(D3DXHANDLE hParameter, FLOAT f) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE hParameter, const FLOAT* pf, UINT Count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix) = 0;
    // Null unbinds; the effect holds a reference to the texture while it is set.
    virtual HRESULT SetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9* pTexture) = 0;
    // *pPasses receives the current technique's pass count.
    virtual HRESULT Begin(UINT* pPasses, DWORD Flags) = 0;
    virtual HRESULT BeginPass(UINT Pass) = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};
using LPD3DXEFFECT = ID3DXEffect*;

// Compiles an effect file of our format. A file that does not parse or compile reports
// "file:line: message" on stderr, fills *ppCompilationErrors when asked, and returns
// D3DXERR_INVALIDDATA. pDefines become #define lines in every stage; pInclude is unused.
HRESULT D3DXCreateEffect(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                         const D3DXMACRO* pDefines, ID3DXInclude* pInclude, DWORD Flags,
                         ID3DXEffectPool* pPool, ID3DXEffect** ppEffect,
                         LPD3DXBUFFER* ppCompilationErrors);
