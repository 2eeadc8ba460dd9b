// VX_2D_Light: the 2D light layer, the renderer of one slide. It holds the slide's background
// picture, the camera over it, the screen quad the picture is drawn on and a set of off-screen
// render targets, and it implements VX_ABRender, through which every render object draws.
// A frame: the slide counts the target switches its objects need, starts off-screen drawing
// when there are any, then calls DrawBackground, RenderObjects and DrawViewBorders. The
// concrete layers derive from it and override some of its operations.
#pragma once

#include <cstdint>
#include <vector>

#include "player/LayerQuad.h"
#include "player/QuadGeometry.h"
#include "player/RenderTargetSet.h"
#include "player/VXM_Camera.h"
#include "scene/ComHolder.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/MediaControl.h"
#include "scene/MediaControlSet.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"

class KVI_RenderObj;
class ScreenQuad;
class TexturedScreenQuad;

class VX_2D_Light : public VX_ABRender, public VX_IOF_Item {
public:
    // Flags bits, set only during RenderObjects.
    static constexpr std::uint32_t GroupTargetOpen = 1u;  // a spare-target run is being drawn
    static constexpr std::uint32_t ReplaceNextDraw = 2u;  // the next draw replaces the target

    VX_2D_Light();
    VX_2D_Light(const VX_2D_Light&) = delete;
    VX_2D_Light& operator=(const VX_2D_Light&) = delete;
    ~VX_2D_Light() override;

    void Store(VX_IOF_Archive& archive) const override { Save(archive); }

    // VX_ABRender.
    void PushView(unsigned int width, unsigned int height, int mode) override;
    void PopView() override;
    void DrawIndexedFx(TexturedGrid& grid, ComHolder<ID3DXEffect>* effect) override;
    void DrawFx(LayerQuad& mesh, ComHolder<ID3DXEffect>* effect) override;
    void DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>& mesh, ComHolder<ID3DXEffect>* effect,
                           unsigned int first, unsigned int count) override;
    void DrawColoredIndexedFx(VX_IndexedMesh<DX_V::PCT>& mesh,
                              ComHolder<ID3DXEffect>* effect) override;
    void DrawParts(MeshPart& part) override;
    void DrawMeshObject(SpriteArrayDrawSource& object) override;
    void DrawTwoSided(MeshPart& part) override;
    void DrawTexturedMesh(TexturedGridObject& grid, int argument) override;
    void SwapTarget(int& depth, bool keep) override;
    void DrawTechnique(VX_IndexedMesh<DX_V::PCT>& mesh, ComHolder<ID3DXEffect>* effect,
                       D3DXHANDLE technique, unsigned int primitiveCount) override;
    bool ReplacesTarget() override { return CopyMode(); }
    bool ProvidesTargetTexture() override { return true; }
    ComHolder<IDirect3DTexture9>& GetTargetTexture() override { return targetTexture; }
    LayerQuad& GetScreenQuad() override { return screenQuad; }
    unsigned int GetWidth() override { return screenQuad.Picture().width; }
    unsigned int GetHeight() override { return screenQuad.Picture().height; }

    // Device hooks. Restore: the quad's buffer, the picture, the border strips. Default
    // states: the fixed device states, the document's reset pass and the targets. Release:
    // the targets and the target texture; the quad and the picture stay.
    virtual void RestoreDeviceResources();
    virtual void SetDefaultStates();
    virtual void ReleaseDeviceResources();
    // The view state's border strips; the slide calls it last in every frame.
    virtual void DrawViewBorders(int argument);
    // Clears the target and draws the picture. The clear is left out where the picture
    // covers the whole target opaquely: nothing of what it held then shows.
    virtual void DrawBackground(int argument);
    // The camera, every frame.
    virtual void Update(float t);
    // Lays the layer out into the placement (kept while a pushed view is in effect).
    virtual void ApplyView(const QuadGeometry& placement);
    virtual void SetViewMode(int mode);
    bool IsCameraRunning() const { return camera.running.value == 1; }
    // The slide show's fade overlay; a null quad draws nothing.
    virtual void DrawScreenColored(ScreenQuad* quad);
    virtual void DrawScreenSprites(TexturedScreenQuad& quad);
    // Draws the objects back to front (the last listed first); `depth` is the number of
    // target switches the frame needs. A frame left off-screen by an object that asked for
    // the frame below and never swapped is brought back to the back buffer at the end.
    virtual void RenderObjects(std::vector<VX_SafePtr<KVI_RenderObj>>& objects, int depth);
    // Layers that cover the whole picture append it and answer true; the base adds nothing.
    virtual bool CollectBounds(std::vector<BoundsRect>& bounds) { return false; }
    virtual void BeginOffscreen();
    // Selects the other target of the pair and returns the one just left.
    virtual ComHolder<IDirect3DTexture9> NextTarget(bool clear);
    // Back to the saved target; returns the texture holding everything drawn off-screen.
    virtual ComHolder<IDirect3DTexture9> EndOffscreen(bool clear);
    // Sets the camera's running value, resets the camera and lays out again; returns whether
    // it was running.
    virtual bool SetCameraRunning(bool on);
    // True when every frame must start off-screen even without reading objects.
    virtual bool WantsOffscreen() { return false; }
    // Reloads the picture, sets the camera's extent and applies the stored placement.
    virtual void ResetView();
    virtual ComHolder<IDirect3DTexture9> GetBackgroundTexture();

    // Releases the off-screen targets and the target texture (a slide that gives way); the
    // next SetDefaultStates makes them again.
    void ReleaseTargets();
    // A slide that does not play lets go of its picture's texture (and the document of the
    // decoded picture, when nothing else shows it); the size stays for the layout.
    // LoadPicture makes it again.
    void ReleasePicture();
    void LoadPicture();
    // A slide that does not play rests its layer: the layer lets go of its picture's texture,
    // its off-screen targets and what it makes for its own drawing (ReleaseOwnResources), so
    // that a show of many slides holds the playing slide's alone. A resting layer restores
    // (RestoreForSlide) only what its slide's objects lay out against: the quad and its
    // picture's size; the first GetBackgroundTexture makes the picture. Wake ends the rest:
    // the next RestoreForSlide makes the layer whole again.
    void Rest();
    void Wake();
    bool Resting() const { return resting; }
    // RestoreDeviceResources, or the base's alone while resting.
    void RestoreForSlide();
    bool Load(VX_IOF_Archive& archive, int version);
    void Save(VX_IOF_Archive& archive) const;
    void LoadBackgroundImage(VX_ImageFileLink& link);
    // The targets at 3, 2 or 1 times the current back buffer, the first size that succeeds.
    void CreateTargets();
    // Whether the slide holds an object that reads the frame below (true until told).
    void SetFrameReaders(bool any) { frameReaders = any; }
    // Targets are kept for a slide with frame readers or a layer that draws off-screen itself.
    bool NeedsTargets() { return frameReaders || WantsOffscreen(); }
    // The targets made when NeedsTargets, otherwise released: the frame then stays on the
    // back buffer. Every layer's SetDefaultStates ends with it.
    void PrepareTargets();
    void UpdateDocView(unsigned int w, unsigned int h, const QuadGeometry& fitted);

    bool IsOffscreen() const { return offscreen; }
    std::uint32_t Flags() const { return flags; }
    const QuadGeometry& Placement() const { return placement; }
    bool IsPushed() const { return pushed; }
    int ViewMode() const { return viewMode; }
    RenderTargetSet& Targets() { return targets; }
    std::size_t PushedViews() const { return savedPlacements.size(); }

    VX_ImageFileLink backgroundLink;
    VXM_Camera camera;

protected:
    // The textures, buffers and grids a derived layer makes for its own drawing, let go of
    // while its slide rests; its RestoreDeviceResources makes them again. The base has none.
    virtual void ReleaseOwnResources() {}
    // The base ApplyView, which SetViewMode calls directly.
    void ApplyBaseView(const QuadGeometry& p);
    // Lays the layer out with the stored placement and the picture.
    void Layout(int mode, bool keepTarget);
    // View, projection and the composed world of the frame matrix on the device.
    void SetTransforms(const D3DXMATRIX& frameWorld);
    // Whether the picture, drawn with the device's transforms and states, replaces every
    // sample of the target (opaque, covering it, with states that take it whole).
    bool PictureCoversTarget(IDirect3DDevice9* device);
    // The last target's content over the whole current target, replacing it.
    void DrawTextureOverTarget(IDirect3DTexture9* texture, bool replace);
    bool CopyMode() const { return (flags & (GroupTargetOpen | ReplaceNextDraw)) != 0; }

    std::uint32_t flags = 0;
    LayerQuad screenQuad;
    bool pictureDeferred = false;
    bool resting = false;
    ComHolder<IDirect3DTexture9> targetTexture;
    int viewMode = 1;
    RenderTargetSet targets;
    MediaControlSet controls;
    QuadGeometry placement;
    bool pushed = false;
    std::vector<bool> savedPushed;
    std::vector<int> savedModes;
    std::vector<QuadGeometry> savedPlacements;
    // Placements saved by BeginOffscreen, restored by EndOffscreen.
    std::vector<QuadGeometry> offscreenPlacements;
    bool offscreen = false;
    bool frameReaders = true;
    // CreateTargets ran since the targets were last released (whether it made them or not).
    bool targetsTried = false;
    // The picture last looked at for transparent texels, and whether it has none.
    ComHolder<IDirect3DTexture9> opaqueChecked;
    bool pictureOpaque = false;
};

// The 2D-light registry's reader of the base layer is filed under "VX_2D_Light".
