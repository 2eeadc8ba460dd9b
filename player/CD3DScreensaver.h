// CD3DScreensaver: the screensaver shell. It turns the command line into a mode, lists the
// monitors and Direct3D adapters, makes the saver windows and one device per monitor, runs
// the message loop (frames, device loss, the drifting error box), and ends the saver on
// input. The application derives from it and overrides the hooks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/display.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"
#include "platform/win32/wstring.h"
#include "scene/ComHolder.h"

enum SaverMode : int {
    ModeSettings = 0,
    ModePreview = 1,
    ModeFullScreen = 2,
    ModeTest = 3,
    ModePasswordChange = 4,
    ModeOptionR = 5,
    ModeOptionN = 6,
};

// The shell's failure codes; GetErrorText maps them to the program's string table.
namespace saver_error {
constexpr HRESULT NoDirect3D = MakeHresult(0x82000001u);
constexpr HRESULT InitFailed = MakeHresult(0x82000007u);
constexpr HRESULT NoCompatibleDevices = MakeHresult(0x82000003u);
constexpr HRESULT NoDeviceForMode = MakeHresult(0x82000005u);
constexpr HRESULT MissingHardwareFeature = MakeHresult(0x82000006u);
constexpr HRESULT MissingFeatureForDesktop = MakeHresult(0x82000009u);
constexpr HRESULT MediaNotFound = MakeHresult(0x8200000Bu);
constexpr HRESULT ResetFailed = MakeHresult(0x8200000Cu);
constexpr HRESULT DeviceHookFailed = MakeHresult(0x8200000Du);
constexpr HRESULT CreateDeviceFailed = MakeHresult(0x8200000Eu);
constexpr HRESULT NoPreview = MakeHresult(0x8200000Fu);
}  // namespace saver_error

// Capacities of the shell's lists; more hardware than this is cut at the capacity.
namespace saver_limits {
constexpr std::size_t Monitors = 9;
constexpr std::size_t Adapters = 9;
constexpr std::size_t Devices = 9;
constexpr std::size_t DeviceTypes = 3;
constexpr std::size_t ListedModes = 100;
constexpr std::size_t Formats = 20;
constexpr std::size_t DeviceModes = 150;
constexpr std::size_t NameLength = 127;       // adapter and monitor names
constexpr std::size_t DeviceTextLength = 89;  // MonitorDevice::deviceText
constexpr std::size_t FrameRateTextLength = 39;
constexpr std::size_t ErrorTextLength = 399;
constexpr std::size_t TitleLength = 199;
// X11 window ids have 29 bits; a larger number on the command line names no window.
constexpr unsigned long long MaxWindowId = 0x1FFFFFFFull;
}  // namespace saver_limits

constexpr DWORD NoModeChosen = 0xFFFF;

// One listed monitor, in listing order.
struct MonitorEntry {
    WString adapterName;
    WString monitorName;
    HMONITOR monitor = nullptr;  // null for a monitor not attached to the desktop
    RECT screenRect{};           // desktop coordinates
    int adapterIndex = -1;
    HWND window = nullptr;  // the saver window on this monitor (full screen), or the one window
    // The drifting error box, in the window's client coordinates.
    float errorX = 0, errorY = 0, errorWidth = 0, errorHeight = 0;
    float errorVelocityX = 0, errorVelocityY = 0;
};

struct ModeChoice {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD behaviourFlags = 0;
    D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
};

// One device type of an adapter with the full-screen modes it can show.
struct DeviceChoice {
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    const char* typeName = "HAL";
    bool canDoWindowed = false;
    std::vector<ModeChoice> modes;  // at most saver_limits::DeviceModes
    DWORD currentMode = NoModeChosen;
    bool windowed = false;
    D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
};

// One Direct3D adapter with its devices and the registry's choices for it.
struct AdapterInfo {
    int monitorIndex = -1;
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktopMode{};
    std::vector<DeviceChoice> devices;  // at most saver_limits::DeviceTypes
    bool hasHal = false, hasCompatibleHal = false;
    bool hasSoftware = false, hasCompatibleSoftware = false;
    UINT preferredWidth = 0, preferredHeight = 0;  // 0: automatic
    D3DFORMAT preferredFormat = D3DFMT_UNKNOWN;
    bool leaveBlack = false;
    bool disableHardware = false;
    std::size_t currentDevice = 0;
    HWND deviceWindow = nullptr;
};

// One created device, in creation order.
struct MonitorDevice {
    int adapterIndex = -1;
    int monitorIndex = -1;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    DWORD behaviourFlags = 0;
    ComHolder<IDirect3DDevice9> device;
    D3DPRESENT_PARAMETERS presentParameters{};
    bool resourcesCreated = false;
    bool resourcesRestored = false;
    WString deviceText;     // at most saver_limits::DeviceTextLength characters
    WString frameRateText;  // at most saver_limits::FrameRateTextLength characters
};

// The sort order of display modes: width, then height ascending, then format descending.
int CompareModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);
// Picks the next smaller mode of the choice after a failed creation; false when none is left.
bool FindNextLowerMode(DeviceChoice& choice);
// One step of the drifting error box inside `bounds`: a velocity that would carry the box past
// an edge reverses first. True when the box's whole-pixel position changed.
bool MoveErrorBox(MonitorEntry& entry, const RECT& bounds, float dt);

class CD3DScreensaver {
public:
    CD3DScreensaver();
    virtual ~CD3DScreensaver();
    CD3DScreensaver(const CD3DScreensaver&) = delete;
    CD3DScreensaver& operator=(const CD3DScreensaver&) = delete;

    // The one shell of the process, for the window and dialog procedures.
    static CD3DScreensaver* Current();

    // Virtual operations, in slot order.
    virtual HRESULT Create(HINSTANCE instance);
    virtual int Run();
    virtual void ShowSettingsDialog() {}
    virtual void RunOptionN() {}
    virtual void LoadSettings() {}
    virtual void PaintWindow(HWND window, HDC dc);
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR SoundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        return 0;
    }
    virtual void UpdateDeviceText();
    virtual void UpdateFrameRateText();
    // Fills `buffer` (room for `length` characters with the terminator) with the text of
    // `code`; false when the code has no text of its own and the general text was used.
    virtual bool GetErrorText(HRESULT code, WCHAR* buffer, DWORD length);
    virtual void OnMonitorSelected(int deviceIndex) {}
    virtual HRESULT OnDirect3DReady() { return S_OK; }
    virtual HRESULT CheckDeviceCaps(const D3DCAPS9& caps, DWORD behaviourFlags,
                                    D3DFORMAT backBufferFormat) {
        return S_OK;
    }
    virtual HRESULT CheckNewDevice(IDirect3DDevice9* newDevice) { return S_OK; }
    virtual HRESULT InitScene() { return S_OK; }
    virtual HRESULT CreateDeviceResources() { return S_OK; }
    virtual HRESULT RestoreDeviceResources() { return S_OK; }
    virtual HRESULT AdvanceScene(float elapsed) { return S_OK; }
    virtual HRESULT RenderScene() { return S_OK; }
    virtual HRESULT ReleaseDeviceResources() { return S_OK; }
    virtual HRESULT DestroyDeviceResources() { return S_OK; }
    virtual HRESULT CleanupScene() { return S_OK; }
    virtual void OnMusicEvent(long eventCode) {}
    // The music graph belongs to the application: started in full-screen and test modes
    // with the window that receives its WM_APP notifications, and asked for its next event.
    virtual HRESULT StartMusicGraph(HWND notifyWindow) { return S_OK; }
    virtual long GetMusicEvent() { return -1; }

    // Start-up (create step).
    SaverMode ParseCommandLine(LPCWSTR commandLine);
    void EnumMonitors();
    HRESULT CreateSaverWindows();
    HRESULT BuildDeviceList();
    bool FindDepthStencilFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT format,
                                D3DFORMAT* depthStencilFormat);

    // Devices.
    HRESULT CreateDevices();
    int GetBestAdapter();
    HRESULT CreateFullScreenDevice(MonitorDevice& record);
    HRESULT CreateWindowedDevice(MonitorDevice& record);
    HRESULT CheckWindowedFormat(UINT adapter, D3DFORMAT backBufferFormat, DWORD* behaviourFlags,
                                D3DFORMAT* depthStencilFormat);
    void SelectMonitorDevice(std::size_t index);
    void ReleaseDevices();

    // Main loop, input and shutdown.
    HRESULT ShowErrorMessage(HRESULT code);
    void ChangePassword();
    HRESULT RunSaverLoop();
    void RenderFrame();
    void AnimateErrorBox();
    void Interrupt();
    // Ends the saver; while a frame renders, the end is noted and carried out once the frame
    // is over (the devices stay until then).
    void ShutdownSaver();
    // The application's RenderScene with the messages kept flowing: long image work (a
    // scene's pictures decoding as it loads) runs beside the loop, and the input, closed
    // window or end signal that arrives meanwhile makes the work still to do give up.
    void RenderSceneAnswering();
    // The messages that wait, handled; false once the saver is to end.
    bool AnswerMessages();
    // Whether an end arrived during the frame being rendered.
    bool EndNoted() const { return endNoted; }
    // Enters the error state with `code`; the error box takes over from the next idle step.
    void SetError(HRESULT code);

    // Registry: the display settings of every monitor with an adapter, under `key`.
    void ReadScreenSettings(HKEY key);
    void WriteScreenSettings(HKEY key);

    static LRESULT CALLBACK SaverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    SaverMode mode = ModeSettings;
    HINSTANCE instance = nullptr;
    HWND parentWindow = nullptr;
    std::string windowIdText;  // the window id on the command line, as written
    HWND mainWindow = nullptr;
    bool isWindows9x = false;
    bool waitingForPreviewTimer = false;
    unsigned mouseMoveCount = 0;
    HMODULE passwordLibrary = nullptr;
    void* verifyPassword = nullptr;
    bool checkingPassword = false;
    bool windowed = false;
    bool errorMode = false;
    HRESULT errorCode = S_OK;
    WString errorText;
    RECT renderTotalRect{};
    RECT renderCurrentRect{};
    std::vector<MonitorEntry> monitors;
    std::vector<std::unique_ptr<AdapterInfo>> adapters;
    ComHolder<IDirect3D9> direct3D;
    IDirect3DDevice9* device = nullptr;  // the current monitor's device, not owned here
    std::vector<MonitorDevice> devices;
    D3DSURFACE_DESC backBufferDesc{};
    float appTime = 0;
    float elapsedTime = 0;
    WString windowTitle;
    WString registryPath;  // the settings key under HKEY_CURRENT_USER, set by the application
    int antialiasing = 0;
    // The shell's current copies of the selected device's texts.
    WString deviceText;
    WString frameRateText;
    // "AllScreensSame": kept with the display settings, not used by playback.
    DWORD allScreensSame = 0;

    // Fixed configuration.
    const bool useDepthBuffer = true;
    const UINT minDepthBits = 16;
    const UINT minStencilBits = 0;
    const bool allowReference = false;
    const bool multithreaded = false;
    const bool oneScreenOnly = false;

private:
    HRESULT CreateDeviceFor(MonitorDevice& record, DeviceChoice& choice, AdapterInfo& adapter,
                            UINT adapterIndex);
    DWORD ChooseBehaviourFlags(UINT adapter, const D3DCAPS9& caps, D3DFORMAT format);
    void FillPresentParameters(MonitorDevice& record, const AdapterInfo& adapter,
                               const ModeChoice& mode, bool windowedDevice);
    void WriteFallbackMode(const AdapterInfo& adapter);
    void HandleDeviceLossAndRender();

    // The last mouse position seen (WM_MOUSEMOVE), the error box clock and the frame counter.
    POINT lastMousePosition{-1, -1};
    DWORD errorClockLast = 0;
    bool errorClockStarted = false;
    unsigned framesSinceMeasure = 0;
    float lastMeasureTime = 0;
    bool frameRateClockStarted = false;
    bool ending = false;
    // Set while RenderScene runs: an end then is only noted (endNoted), and a quit message
    // taken meanwhile is posted again afterwards.
    bool rendering = false;
    bool endNoted = false;
    bool quitNoted = false;
    int quitCode = 0;
};
