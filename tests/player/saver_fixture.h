// Shared set-up for the shell's tests: a test application that records the shell's hooks and
// keeps a little device state of its own, simulated monitors, a fresh settings store, the
// error texts in the program's resources, and a command line.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/headless.h"
#include "platform/win32/display.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/resource_pack.h"
#include "platform/win32/resources.h"
#include "player/CD3DScreensaver.h"
#include "player/SaverSettings.h"

namespace saver_test {

// The application's side of every hook, recorded as "Hook" or "Hook <device index>".
class RecordingSaver : public CD3DScreensaver {
public:
    RecordingSaver() { windowTitle = u"Lumen Reel"; }

    std::vector<std::string> calls;
    // When false, Record adds nothing to calls, but frame, releases and restores still count.
    bool record = true;
    int frame = 0;
    // Index of the device the hooks act on, set by OnMonitorSelected. It indexes buffers and
    // targets, so a monitor must be selected before any per-device hook runs.
    int selected = -1;
    // restores counts attempts: it goes up before restoreResult can make the hook fail.
    int releases = 0, restores = 0;
    HWND musicWindow = nullptr;
    long nextMusicEvent = 1;
    std::vector<long> musicEvents;
    // Called in AdvanceScene, after `frame` has counted this frame.
    std::function<void(RecordingSaver&)> onFrame;
    // Left empty, acceptDevice and acceptCaps accept everything; when set, a false result becomes
    // E_FAIL.
    std::function<bool(IDirect3DDevice9*)> acceptDevice;
    std::function<bool(const D3DCAPS9&, DWORD, D3DFORMAT)> acceptCaps;
    // Left empty, restoring goes straight to the texture; a failure code returned from here ends
    // RestoreDeviceResources before the texture is created.
    std::function<HRESULT()> restoreResult;
    HRESULT direct3DReady = S_OK;
    bool readScreenSettings = false;

    // Per device: a managed vertex buffer (created) and a default-pool render target
    // (restored), as an application keeps them.
    std::vector<ComHolder<IDirect3DVertexBuffer9>> buffers{saver_limits::Devices};
    std::vector<ComHolder<IDirect3DTexture9>> targets{saver_limits::Devices};

    // With selected at 1, Record("RenderScene") stores "RenderScene 1"; passing false for
    // withDevice stores the bare name, for hooks that belong to no single device.
    void Record(const std::string& hook, bool withDevice = true) {
        if (record) calls.push_back(withDevice ? hook + " " + std::to_string(selected) : hook);
    }
    // The recorded hooks whose name starts with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const {
        // Searching backwards from position 0 can match only at the start, so "RenderScene" finds
        // the entries of all devices and "RenderScene 1" those of device 1.
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    // The call is recorded even when readScreenSettings is false, but the stored settings are then
    // left unread.
    void LoadSettings() override {
        Record("LoadSettings", false);
        if (!readScreenSettings) return;
        if (HKEY key = OpenSettingsKey()) {
            ReadScreenSettings(key);
            RegCloseKey(key);
        }
    }
    void OnMonitorSelected(int i) override { selected = i; }
    HRESULT OnDirect3DReady() override { return direct3DReady; }
    HRESULT CheckDeviceCaps(const D3DCAPS9& caps, DWORD flags, D3DFORMAT format) override {
        // The || binds tighter than the ?:, so an empty acceptCaps yields S_OK without being
        // called; calling an empty std::function would throw.
        return !acceptCaps || acceptCaps(caps, flags, format) ? S_OK : E_FAIL;
    }
    HRESULT CheckNewDevice(IDirect3DDevice9* d) override {
        return !acceptDevice || acceptDevice(d) ? S_OK : E_FAIL;
    }
    HRESULT InitScene() override {
        Record("InitScene", false);
        return S_OK;
    }
    // The managed pool lets the buffer survive a device reset, so it is made here once and not
    // again in RestoreDeviceResources.
    HRESULT CreateDeviceResources() override {
        Record("CreateDeviceResources");
        HRESULT hr = device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, Fvf,
                                                D3DPOOL_MANAGED, buffers[selected].Out(), nullptr);
        if (FAILED(hr)) return hr;
        void* p = nullptr;
        buffers[selected]->Lock(0, 0, &p, 0);
        // Strip order: bottom left, top left, bottom right, top right. The positions are already
        // in screen pixels, so the two triangles fill an opaque red 32 x 32 square in the top left
        // corner.
        const Vertex quad[4] = {{0, 32, 0, 1, 0xFFFF0000u},
                                {0, 0, 0, 1, 0xFFFF0000u},
                                {32, 32, 0, 1, 0xFFFF0000u},
                                {32, 0, 0, 1, 0xFFFF0000u}};
        std::memcpy(p, quad, sizeof quad);
        buffers[selected]->Unlock();
        return S_OK;
    }
    // Direct3D 9 refuses to reset a device while default-pool resources exist, so this texture
    // pairs with the release in ReleaseDeviceResources and is created anew after each reset.
    HRESULT RestoreDeviceResources() override {
        Record("RestoreDeviceResources");
        ++restores;
        if (restoreResult) {
            HRESULT hr = restoreResult();
            if (FAILED(hr)) return hr;
        }
        return device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, targets[selected].Out(), nullptr);
    }
    // The frame is counted and recorded before onFrame runs, so on the first call the callback
    // sees frame at 1 and its own AdvanceScene entry in calls.
    HRESULT AdvanceScene(float) override {
        ++frame;
        Record("AdvanceScene", false);
        if (onFrame) onFrame(*this);
        return S_OK;
    }
    HRESULT RenderScene() override {
        Record("RenderScene");
        // A failed BeginScene skips the drawing but still reports S_OK.
        if (FAILED(device->BeginScene())) return S_OK;
        // The blue channel tells devices apart: device 0 clears to black, device 2 to 0xFF000050
        // (2 * 40 = 80). From index 7 on, 280 would spill into green.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | DWORD(selected * 40), 1.0f, 0);
        device->SetFVF(Fvf);
        device->SetStreamSource(0, buffers[selected].Get(), 0, sizeof(Vertex));
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device->EndScene();
        return S_OK;
    }
    // Drops only the default-pool target; the managed buffer stays until DestroyDeviceResources.
    HRESULT ReleaseDeviceResources() override {
        Record("ReleaseDeviceResources");
        ++releases;
        targets[selected].Release();
        return S_OK;
    }
    HRESULT DestroyDeviceResources() override {
        Record("DestroyDeviceResources");
        buffers[selected].Release();
        return S_OK;
    }
    HRESULT CleanupScene() override {
        Record("CleanupScene", false);
        return S_OK;
    }
    void OnMusicEvent(long code) override { musicEvents.push_back(code); }
    // Returns the same code on each call until a test changes nextMusicEvent.
    long GetMusicEvent() override { return nextMusicEvent; }
    HRESULT StartMusicGraph(HWND notifyWindow) override {
        Record("StartMusicGraph", false);
        musicWindow = notifyWindow;
        return S_OK;
    }

    // The member order has to match Fvf: four floats for the transformed position, then the
    // diffuse colour. sizeof(Vertex) is also the stream stride.
    struct Vertex {
        float x, y, z, rhw;
        DWORD colour;
    };
    static constexpr DWORD Fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
};

// No program name is put in front, so args[0] becomes argv[0].
inline void SetCommandLine(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    platform::process::SetCommandLine(int(argv.size()), argv.data());
}

// Simulated monitors side by side, each with the given modes (empty: the common modes).
inline void UseMonitors(int count, DWORD width = 800, DWORD height = 600,
                        std::vector<platform::display::Mode> modes = {}) {
    std::vector<platform::display::Monitor> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        platform::display::Monitor& m = list[std::size_t(i)];
        // With the default width, monitor 1 spans x from 800 to 1600, starting where monitor 0
        // ends.
        m.rect = {LONG(i) * LONG(width), 0, LONG(i + 1) * LONG(width), LONG(height)};
        m.current = {width, height, 32, 60};
        m.modes = modes;
    }
    platform::display::ConfigureHeadless(list);
}

// The error texts the shell shows, as the program's string table holds them.
inline const std::vector<std::pair<UINT, std::u16string>>& ErrorStrings() {
    static const std::vector<std::pair<UINT, std::u16string>> strings = {
        {2100, u"There was an unspecified problem with this screen saver."},
        {2103, u"Could not create the Direct3D device."},
        {2104, u"Could not find any compatible Direct3D devices."},
        {2108, u"Could not load required media."},
        {2110, u"Not enough memory."},
        {2112, u"No preview available"},
    };
    return strings;
}

inline void InstallErrorStrings() {
    using platform::resources::PackItem;
    using platform::resources::ResourceKey;
    std::vector<PackItem> items;
    for (const auto& [id, text] : ErrorStrings()) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
        // Each text is an entry of its own under its id, stored as UTF-16 without a terminator:
        // the 18 characters of "Not enough memory." take 36 bytes.
        items.push_back({ResourceKey::Number(6), ResourceKey::Number(id),
                         std::vector<BYTE>(bytes, bytes + text.size() * 2)});
    }
    // Static, so the bytes behind the pointer passed on outlive this call; a later call replaces
    // them.
    static std::vector<BYTE> pack;
    pack = platform::resources::WritePack(items);
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
}

// Takes every waiting message; true when the quit message was among them.
inline bool PumpMessages() {
    bool quit = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = true;
            // The quit message is noted, not dispatched, and the loop goes on until the queue is
            // empty. Since it is removed, a second call returns false unless another was posted.
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return quit;
}

// A DWORD of the settings key's subkey `sub` (empty: the key itself), or -1 when missing.
inline long long SettingsDword(const std::u16string& sub, LPCWSTR name) {
    // sub is appended as it stands, with no separator added.
    std::u16string path = std::u16string(SettingsKeyPath) + sub;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != 0) return -1;
    DWORD v = 0;
    bool found = ReadDword(key, name, &v);
    RegCloseKey(key);
    // The wider type keeps a stored 0xFFFFFFFF, returned as 4294967295, distinct from the -1 for a
    // missing value.
    return found ? (long long)v : -1;
}
inline void SetSettingsDword(const std::u16string& sub, LPCWSTR name, DWORD value) {
    std::u16string path = std::u16string(SettingsKeyPath) + sub;
    HKEY key = nullptr;
    // Creates the key when it is missing and opens it otherwise. A failed ASSERT_EQ leaves only
    // this helper, so the calling test carries on unless it checks for the failure.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    WriteDword(key, name, value);
    RegCloseKey(key);
}

// Starts each test without stored settings and with the error texts installed, and takes leftover
// messages off the queue before and after it.
class SaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store goes first and the caches after it, so that values cached from an earlier
        // test's store are not used again. A store that does not exist is no error for remove.
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        InstallErrorStrings();
        PumpMessages();
    }
    void TearDown() override {
        PumpMessages();
        // Replaces the monitors a test set through UseMonitors with an empty list.
        platform::display::ConfigureHeadless({});
    }

    static long long StoredDword(const std::u16string& sub, LPCWSTR name) {
        return SettingsDword(sub, name);
    }
    static void StoreDword(const std::u16string& sub, LPCWSTR name, DWORD value) {
        SetSettingsDword(sub, name, value);
    }
};

}  // namespace saver_test
