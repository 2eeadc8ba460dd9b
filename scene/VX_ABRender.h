// VX_ABRender: the rendering interface of a slide's 2D light layer, handed to every render
// object's Render and Draw. The layer (VX_2D_Light) implements it; render objects of every
// subsystem draw through it. Each drawing operation sets the view, projection and composed
// world of the current view state, a fixed vertex format and the device states of its kind
// of geometry.
#pragma once

#include "platform/d3dx9/d3dx9effect.h"
#include "scene/ComHolder.h"
#include "scene/SpriteArrayDraw.h"

class LayerQuad;     // the layer's screen quad: four XYZ|TEX1 vertices over the picture
class TexturedGrid;  // an indexed grid of XYZ|TEX1 vertices
struct MeshPart;     // a 3D object's mesh with its texture and the frames it is drawn at
template <class V>
class VX_IndexedMesh;
namespace DX_V {
struct PCT;  // position, colour and texture coordinates: XYZ|DIFFUSE|TEX1, 24 bytes
}

// An object the layer draws as one textured grid (DrawTexturedMesh). Prepare, its first
// operation, sets the object's own world transform and texture states.
class TexturedGridObject {
public:
    virtual void Prepare(int argument) = 0;
    virtual IDirect3DTexture9* GridTexture() = 0;
    virtual TexturedGrid& Grid() = 0;

protected:
    ~TexturedGridObject() = default;
};

class VX_ABRender {
public:
    // Saves the view and lays the layer out for a target of that size and placement mode.
    virtual void PushView(unsigned int width, unsigned int height, int mode) = 0;
    // Restores the view saved by the matching PushView; with nothing pushed it does nothing.
    virtual void PopView() = 0;
    // Every pass of the effect's current technique over the grid's indexed triangles.
    virtual void DrawIndexedFx(TexturedGrid& grid, ComHolder<ID3DXEffect>* effect) = 0;
    // Every pass of the effect over a non-indexed XYZ|TEX1 quad; while the frame is being
    // gathered off-screen each pass replaces the target (source ONE, destination ZERO).
    virtual void DrawFx(LayerQuad& mesh, ComHolder<ID3DXEffect>* effect) = 0;
    // Quads first .. first + count - 1 of the mesh, with every pass of the effect, or once
    // with alpha-blended fixed-function states when the effect is null (the caller binds the
    // texture).
    virtual void DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>& mesh, ComHolder<ID3DXEffect>* effect,
                                   unsigned int first, unsigned int count) = 0;
    // Every indexed triangle of the mesh, with every pass of the effect's current technique.
    virtual void DrawColoredIndexedFx(VX_IndexedMesh<DX_V::PCT>& mesh,
                                      ComHolder<ID3DXEffect>* effect) = 0;
    // The part once per frame of its frame list, culled by each frame's cull-side flag; a
    // transparent part a second time with the opposite culling.
    virtual void DrawParts(MeshPart& part) = 0;
    // A sprite array object: its current frame texture, then its second texture if it has one.
    virtual void DrawMeshObject(SpriteArrayDrawSource& object) = 0;
    // The part once per child frame of its frame node, back faces then front faces.
    virtual void DrawTwoSided(MeshPart& part) = 0;
    // Lets the object prepare with the argument, then draws its grid with its texture.
    virtual void DrawTexturedMesh(TexturedGridObject& grid, int argument) = 0;
    // Hands the frame drawn so far over as the target texture ("Background" of the shader
    // effects) and draws on into a fresh target; `depth` counts the switches left in the
    // frame. With keep false, the last switch first draws the previous target texture over
    // the back buffer.
    virtual void SwapTarget(int& depth, bool keep) = 0;
    // Selects the technique and draws the mesh's first primitiveCount indexed triangles with
    // every pass.
    virtual void DrawTechnique(VX_IndexedMesh<DX_V::PCT>& mesh, ComHolder<ID3DXEffect>* effect,
                               D3DXHANDLE technique, unsigned int primitiveCount) = 0;
    // Whether the draws replace the target now (the frame being gathered off-screen), so that
    // a pass over part of the screen would leave the rest of the target undrawn.
    virtual bool ReplacesTarget() { return false; }
    // Whether GetTargetTexture can be bound as "Background".
    virtual bool ProvidesTargetTexture() = 0;
    // The texture that holds what lies behind the object being drawn.
    virtual ComHolder<IDirect3DTexture9>& GetTargetTexture() = 0;
    virtual LayerQuad& GetScreenQuad() = 0;
    // Width and height of the layer's picture in pixels.
    virtual unsigned int GetWidth() = 0;
    virtual unsigned int GetHeight() = 0;

protected:
    ~VX_ABRender() = default;
};
