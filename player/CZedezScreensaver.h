// CZedezScreensaver: the saver application on the shell. Every monitor device gets its own
// MonitorScene: the splash on its first frame, its own copy of the scene loaded on the second,
// the scene updated and drawn on every later frame. The application also keeps the master
// volume, the music playlist's progress and the settings dialogs.
#pragma once

#include <array>
#include <memory>

#include "player/CD3DScreensaver.h"
#include "player/SceneDocument.h"
#include "player/SceneTransform.h"
#include "player/ScreenQuad.h"
#include "player/ViewState.h"

class CZedezScreensaver;

// One monitor device's scene: the splash quad, the monitor's copy of the document with its
// resource manager, and the monitor's view state and scene transform.
class MonitorScene {
public:
    MonitorScene();
    ~MonitorScene();
    MonitorScene(const MonitorScene&) = delete;
    MonitorScene& operator=(const MonitorScene&) = delete;

    // The device, its back-buffer size and the target factor 3 become current, the view
    // state becomes the render context, and the scene's manager the current document when
    // the scene has one.
    void MakeCurrent(IDirect3DDevice9* device);
    // The built-in image 5 centred on black; the scene is loaded on the next frame.
    void DrawSplash();
    // Loads the document (or, after a device reset, restores its current slide) and sets the
    // master volume. A document that cannot be loaded puts the shell into its error state.
    void LoadScene(CZedezScreensaver& app);
    // The music playlist's next track on a completion (code 1).
    void PlayNextTrack(long eventCode);
    // The device goes: the document and the splash let go of their device objects.
    void ReleaseDocument();

    TexturedScreenQuad splash;
    std::unique_ptr<SceneDocument> document;
    VX_DocResManager* resourceManager = nullptr;  // the document's, not owned here
    ViewState viewState;
    std::unique_ptr<SceneTransform> sceneTransform;
    bool splashShown = false;
    bool sceneLoaded = false;
    bool heapCompacted = false;  // after the first frame of a loaded document
};

class CZedezScreensaver : public CD3DScreensaver {
public:
    CZedezScreensaver();
    ~CZedezScreensaver() override;

    // The one application of the process (the shell's object), for the dialog procedures.
    static CZedezScreensaver* Current();

    void ShowSettingsDialog() override;
    void RunOptionN() override;
    void LoadSettings() override;
    INT_PTR SoundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMonitorSelected(int deviceIndex) override;
    HRESULT CheckDeviceCaps(const D3DCAPS9& caps, DWORD behaviourFlags,
                            D3DFORMAT backBufferFormat) override;
    HRESULT RestoreDeviceResources() override;
    HRESULT RenderScene() override;
    HRESULT ReleaseDeviceResources() override;
    HRESULT DestroyDeviceResources() override;
    HRESULT CleanupScene() override;
    void OnMusicEvent(long eventCode) override;
    HRESULT StartMusicGraph(HWND notifyWindow) override;
    long GetMusicEvent() override;

    // Opens the settings key and writes the display settings of every monitor.
    void SaveSettings();
    // Dialog 200 with one adapter, else dialog 201.
    void ShowDisplayDialog(HWND owner);

    std::array<MonitorScene, saver_limits::Devices + 1> scenes;
    MonitorScene* currentScene = nullptr;
};

// Sets the master volume from the stored sound values: -10000 muted, else volume × 50 − 5000;
// nothing without a primary buffer.
void ApplyMasterVolume();

// WinMain: builds the application, runs its create and run steps, and returns Run's result.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
