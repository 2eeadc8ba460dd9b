#include "player/CZedezScreensaver.h"

#include "platform/dsound/dsound.h"
#include "platform/win32/dialog.h"
#include "platform/win32/resources.h"
#include "platform/win32/system.h"
#include "player/CurrentDevice.h"
#include "player/FilterGraph.h"
#include "player/SaverSettings.h"
#include "player/SettingsDialogs.h"
#include "player/VX_AudioFile.h"
#include "player/VX_Sound_Ctrl.h"
#include "scene/DocumentContext.h"

namespace {

constexpr UINT TitleString = 1000;
constexpr int SettingsDialog = 106;
constexpr int OptionNDialog = 109;

// The sound values of playback, read again from the settings key.
MusicSettings ReadMusicSettings() {
    SoundValues& values = PlaybackSoundValues();
    ReadSoundValues(values);
    return MusicSettings{values.volume, values.mute != 0};
}

}  // namespace

void ApplyMasterVolume() {
    MusicSettings settings = ReadMusicSettings();
    IDirectSoundBuffer* primary = GetPrimarySoundBuffer();
    if (!primary) return;
    SetMasterVolume(settings.mute, settings.volume);
    // A device reset stopped the primary buffer; it plays again with the stored volume.
    primary->Play(0, 0, DSBPLAY_LOOPING);
}

// ---- MonitorScene ---------------------------------------------------------------------

MonitorScene::MonitorScene() : sceneTransform(std::make_unique<SceneTransform>()) {
    viewState.sceneTransform = sceneTransform.get();
}

MonitorScene::~MonitorScene() { ReleaseDocument(); }

void MonitorScene::ReleaseDocument() {
    // The document's objects reach their manager through the current document.
    if (document) {
        KVI_DocResManager* previous = GetCurrentDocument();
        SetCurrentDocument(document->resources.get());
        document.reset();
        SetCurrentDocument(previous == resourceManager ? nullptr : previous);
    }
    resourceManager = nullptr;
    splash.texture.Release();
    splash.vertices.Release();
    for (ColorQuad& border : viewState.borders) border.vertices.Release();
    splashShown = false;
    sceneLoaded = false;
}

void MonitorScene::MakeCurrent(IDirect3DDevice9* device) {
    MakeDeviceCurrent(device);
    GetCurrentDevice().renderTargetScale = 3;
    SetCurrentViewState(&viewState);
    if (resourceManager) SetCurrentDocument(resourceManager);
}

void MonitorScene::DrawSplash() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    splash.SetSplashImage();
    splash.SetAlpha(1.0f);
    if (FAILED(device->BeginScene())) return;  // the next frame tries again
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, splash.texture.Get());
    device->SetFVF(TexturedScreenQuad::Fvf);
    device->SetStreamSource(0, splash.vertices.buffer.Get(), 0, TexturedScreenQuad::Stride);
    // The quad alone on the frame, at z 0: it needs no depth test (nor a depth buffer made for
    // it).
    DWORD depthTest = D3DZB_TRUE;
    device->GetRenderState(D3DRS_ZENABLE, &depthTest);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->DrawPrimitive(splash.primitiveType, 0, splash.primitiveCount);
    device->SetRenderState(D3DRS_ZENABLE, depthTest);
    device->EndScene();
    splashShown = true;
}

void MonitorScene::LoadScene(CZedezScreensaver& app) {
    sceneLoaded = true;
    if (document) {
        // After a device reset: the layer's states and targets again. The music graph lives
        // through resets, so the track that was playing goes on.
        document->root->RestoreCurrentSlide();
        ApplyMasterVolume();
        return;
    }
    if (FAILED(LoadSceneDocument(document)) || !document) {
        document.reset();
        sceneLoaded = false;
        app.SetError(saver_error::MediaNotFound);
        return;
    }
    // An end that arrived while the pictures decoded, or while a slide was built: what is left
    // of the load is not done.
    VX_SlideShow_Light& show = *document->root;
    show.SetPictureMode(ReadPicturePosition());
    show.BuildNextSlide();
    if (app.EndNoted()) {
        resourceManager = document->resources.get();
        ReleaseDocument();
        return;
    }
    resourceManager = document->resources.get();
    // The splash is not shown again while the document lives: its picture goes.
    splash.texture.Release();
    splash.vertices.Release();
    // Every monitor plays its own copy of the scene, but the music plays once: the first copy
    // loaded gives the playlist, which starts at its first track.
    if (MusicPlaylist::Get().Adopt(show.playlist)) {
        for (auto& entry : show.playlist)
            if (entry) entry->PrepareFile();
        PlayNextTrack(1);
    }
    ApplyMasterVolume();
    heapCompacted = false;
}

void MonitorScene::PlayNextTrack(long eventCode) {
    if (eventCode != 1) return;
    MusicPlaylist::Get().OnMusicEvent(eventCode, ReadMusicSettings());
}

// ---- CZedezScreensaver ----------------------------------------------------------------

CZedezScreensaver::CZedezScreensaver() {
    WCHAR title[saver_limits::TitleLength + 1];
    if (LoadStringW(nullptr, TitleString, title, int(std::size(title))) == 0) title[0] = 0;
    windowTitle = platform::WideOf(title);
    registryPath = SettingsKeyPath;
    InitCommonControls();
}

CZedezScreensaver::~CZedezScreensaver() {
    // The scenes let go of their device objects while the devices still exist.
    for (MonitorScene& scene : scenes) scene.ReleaseDocument();
    SetCurrentDocument(nullptr);
    SetCurrentViewState(nullptr);
    MakeDeviceCurrent(nullptr);
}

CZedezScreensaver* CZedezScreensaver::Current() {
    return dynamic_cast<CZedezScreensaver*>(CD3DScreensaver::Current());
}

void CZedezScreensaver::ShowSettingsDialog() {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(SettingsDialog), parentWindow, SettingsDialogProc,
                    0);
}

void CZedezScreensaver::RunOptionN() {
    // The program's resources hold no such dialog: the call returns at once.
    DialogBoxParamW(instance, MAKEINTRESOURCEW(OptionNDialog), nullptr, SettingsDialogProc, 0);
}

void CZedezScreensaver::LoadSettings() {
    if (HKEY key = OpenSettingsKey()) {
        ReadScreenSettings(key);
        RegCloseKey(key);
    }
}

void CZedezScreensaver::SaveSettings() {
    if (HKEY key = OpenSettingsKey()) {
        WriteScreenSettings(key);
        RegCloseKey(key);
    }
}

void CZedezScreensaver::ShowDisplayDialog(HWND owner) {
    int id = adapters.size() < 2 ? DisplayDialog : DisplayDialogMonitors;
    DialogBoxParamW(instance, MAKEINTRESOURCEW(id), owner, DisplayDialogProc, 0);
}

INT_PTR CZedezScreensaver::SoundDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    return RunSoundDialog(dialog, message, wParam, lParam);
}

void CZedezScreensaver::OnMonitorSelected(int deviceIndex) {
    if (deviceIndex < 0 || std::size_t(deviceIndex) >= scenes.size()) return;
    currentScene = &scenes[std::size_t(deviceIndex)];
    currentScene->MakeCurrent(device);
}

HRESULT CZedezScreensaver::CheckDeviceCaps(const D3DCAPS9& caps, DWORD,
                                           D3DFORMAT backBufferFormat) {
    if (!(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP)) return E_FAIL;
    if (!direct3D ||
        FAILED(direct3D->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, backBufferFormat,
                                           0, D3DRTYPE_TEXTURE, D3DFMT_V8U8)))
        return E_FAIL;
    return S_OK;
}

HRESULT CZedezScreensaver::RestoreDeviceResources() {
    try {
        StartDirectSound(mainWindow);
    } catch (...) {
        SetError(saver_error::MediaNotFound);
    }
    return S_OK;
}

HRESULT CZedezScreensaver::RenderScene() {
    if (!currentScene) return S_OK;
    MonitorScene& scene = *currentScene;
    if (scene.sceneLoaded && scene.document) {
        scene.document->root->Update(appTime);
        if (SUCCEEDED(device->BeginScene())) scene.document->root->Draw(0);
        device->EndScene();
        // After the scene's first frame the archive, the decoded pictures and the shader
        // compilers' work are freed: the heap gives their pages back rather than hold them
        // for the whole run.
        if (!scene.heapCompacted) {
            HeapCompact(GetProcessHeap(), 0);
            scene.heapCompacted = true;
        } else {
            // The other slides, one a frame.
            scene.document->root->BuildNextSlide();
        }
    } else if (scene.splashShown) {
        scene.LoadScene(*this);
    } else {
        scene.DrawSplash();
    }
    return S_OK;
}

HRESULT CZedezScreensaver::ReleaseDeviceResources() {
    // A reset keeps the music playing; the end of the saver (or its error box) stops it.
    bool resetting = device && device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET;
    if (IDirectSoundBuffer* primary = GetPrimarySoundBuffer()) {
        primary->SetVolume(0);
        primary->Stop();
    }
    if (!resetting) ReleaseMusicGraph();
    if (currentScene) {
        if (currentScene->document) currentScene->document->root->ReleaseSlides();
        currentScene->sceneLoaded = false;
    }
    return S_OK;
}

HRESULT CZedezScreensaver::DestroyDeviceResources() {
    if (currentScene) currentScene->ReleaseDocument();
    return S_OK;
}

HRESULT CZedezScreensaver::CleanupScene() {
    MusicPlaylist::Get().Clear();
    return S_OK;
}

void CZedezScreensaver::OnMusicEvent(long eventCode) {
    if (currentScene) currentScene->PlayNextTrack(eventCode);
}

HRESULT CZedezScreensaver::StartMusicGraph(HWND notifyWindow) {
    return ::StartMusicGraph(notifyWindow) ? S_OK : E_FAIL;
}

long CZedezScreensaver::GetMusicEvent() { return ::GetMusicEvent(); }

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    GdiplusStartup(&token, &input, nullptr);
    CZedezScreensaver app;
    if (FAILED(app.Create(instance))) {
        WCHAR text[512];
        app.GetErrorText(app.errorCode, text, 512);
        MessageBoxW(app.mainWindow, text, app.windowTitle.c_str(), MB_ICONERROR);
        return 0;
    }
    return app.Run();
}
