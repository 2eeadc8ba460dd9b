// The shell's run step: what each mode does, the input that ends the saver in each mode, the
// error texts, and the drifting error box painted into the saver windows.
#include <chrono>
#include <regex>

#include "platform/win32/clock.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"
#include "tests/player/saver_fixture.h"

using namespace saver_test;
using namespace platform::window;

namespace {

HWND Id(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

class Loop : public SaverTest {};

// The application's dialogs, recorded.
class DialogSaver : public RecordingSaver {
public:
    void ShowSettingsDialog() override { Record("ShowSettingsDialog", false); }
    void RunOptionN() override { Record("RunOptionN", false); }
};

TEST_F(Loop, EachModeRunsItsStep) {
    UseMonitors(1);
    struct Case {
        const char* switchText;
        bool failCreate;
        const char* hook;  // the hook Run calls, or null
        const char16_t* messageBox;
    } cases[] = {
        {"/c", false, "ShowSettingsDialog", nullptr},
        {"/c", true, nullptr, u"Could not find any compatible Direct3D devices."},
        {"/n", false, "RunOptionN", nullptr},
        {"/r", false, nullptr, nullptr},
        {"/a", false, nullptr, nullptr},  // no password to change here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchText);
        SetCommandLine({"saver.scr", c.switchText});
        DialogSaver saver;
        if (c.failCreate)
            saver.acceptCaps = [](const D3DCAPS9&, DWORD, D3DFORMAT) { return false; };
        saver.Create(nullptr);
        platform::dialog::TakeMessageBoxesForTesting();
        EXPECT_EQ(saver.Run(), 0);
        std::string hook = c.hook ? c.hook : "";
        EXPECT_EQ(saver.Calls("ShowSettingsDialog").size(), hook == "ShowSettingsDialog" ? 1u : 0u);
        EXPECT_EQ(saver.Calls("RunOptionN").size(), hook == "RunOptionN" ? 1u : 0u);
        auto boxes = platform::dialog::TakeMessageBoxesForTesting();
        if (c.messageBox) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.messageBox);
            EXPECT_EQ(boxes[0].caption, u"Lumen Reel");
            EXPECT_EQ(boxes[0].type, MB_ICONERROR);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_TRUE(saver.adapters.empty());
        EXPECT_FALSE(saver.direct3D);
    }
}

// A saver mode whose window could not be made has nothing to draw the error in and nothing
// that could end it: it ends at once, with the pending error in a message box.
TEST_F(Loop, ASaverWithoutAWindowEndsWithItsError) {
    struct Case {
        std::vector<std::string> commandLine;
        bool attached;
    } cases[] = {
        {{"saver.scr", "/p", "31337"}, true},  // the parent names no window
        {{"saver.scr", "/s"}, false},          // no monitor on the desktop to cover
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine[1]);
        platform::display::Monitor monitor;
        monitor.rect = {0, 0, 800, 600};
        monitor.current = {800, 600, 32, 60};
        monitor.primary = true;
        monitor.attached = c.attached;
        platform::display::ConfigureHeadless({monitor});
        SetCommandLine(c.commandLine);
        DialogSaver saver;
        saver.Create(nullptr);
        ASSERT_EQ(saver.mainWindow, nullptr);
        ASSERT_TRUE(saver.errorMode);
        platform::dialog::TakeMessageBoxesForTesting();
        EXPECT_EQ(saver.Run(), 0);
        auto boxes = platform::dialog::TakeMessageBoxesForTesting();
        ASSERT_EQ(boxes.size(), 1u);
        WCHAR text[512];
        saver.GetErrorText(saver.errorCode, text, 512);
        EXPECT_EQ(boxes[0].text, platform::WideOf(text));
        EXPECT_TRUE(saver.Calls("InitScene").empty());
        EXPECT_FALSE(saver.direct3D);
    }
}

TEST_F(Loop, ErrorTexts) {
    RecordingSaver saver;
    struct Case {
        HRESULT code;
        bool specific;
        const char16_t* text;
    } cases[] = {
        {E_FAIL, false, u"There was an unspecified problem with this screen saver."},
        {saver_error::MediaNotFound, true, u"Could not load required media."},
        {E_OUTOFMEMORY, true, u"Not enough memory."},
        {saver_error::NoPreview, true, u"No preview available"},
        // A failed hook has no text of its own, nor has a code outside the table.
        {saver_error::DeviceHookFailed, false,
         u"There was an unspecified problem with this screen saver."},
        {MakeHresult(0x80001234u), false,
         u"There was an unspecified problem with this screen saver."},
    };
    for (const Case& c : cases) {
        WCHAR buffer[400];
        EXPECT_EQ(saver.GetErrorText(c.code, buffer, 400), c.specific);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    WCHAR small[10];
    saver.GetErrorText(E_OUTOFMEMORY, small, 10);
    EXPECT_EQ(std::u16string(small), u"Not enoug");
}

// What ends the saver in each mode.
enum class Input {
    Key,
    LeftButton,
    RightButton,
    MiddleButton,
    Deactivation,
    FiveMoves,
    SixMoves,
    SamePosition,
    Suspend,
    CloseRequest,
};

void Deliver(Input input, HWND w) {
    switch (input) {
        case Input::Key:
            InjectKey(w, 'A', true);
            break;
        case Input::LeftButton:
        case Input::RightButton:
        case Input::MiddleButton:
            InjectMouseButton(w, int(input) - int(Input::LeftButton), true, 10, 10);
            break;
        case Input::Deactivation:
            InjectActivation(true);
            InjectActivation(false);
            break;
        case Input::FiveMoves:
        case Input::SixMoves:
            for (int i = 0; i < (input == Input::FiveMoves ? 5 : 6); ++i)
                InjectMouseMove(w, i, 2 * i);
            break;
        case Input::SamePosition:
            for (int i = 0; i < 10; ++i) InjectMouseMove(w, 3, 4);
            break;
        case Input::Suspend:
            InjectSuspend();
            break;
        case Input::CloseRequest:
            InjectCloseRequest(w);
            break;
    }
}

TEST_F(Loop, InputRulesPerMode) {
    UseMonitors(1, 800, 600);
    AddForeignWindowForTesting(Id(5151), {10, 10, 170, 130});
    struct Case {
        Input input;
        bool endsFullScreen, endsTest, endsPreview;
    } cases[] = {
        {Input::Key, true, false, false},
        {Input::LeftButton, true, false, false},
        {Input::RightButton, true, false, false},
        {Input::MiddleButton, true, false, false},
        {Input::Deactivation, true, false, false},
        {Input::FiveMoves, false, false, false},
        {Input::SixMoves, true, false, false},
        {Input::SamePosition, false, false, false},
        {Input::Suspend, true, true, false},
        // Closing destroys the test and preview windows; full screen swallows it.
        {Input::CloseRequest, false, true, true},
    };
    const std::pair<const char*, int> modes[] = {{"/s", 0}, {"/t", 1}, {"/p:5151", 2}};
    for (const Case& c : cases) {
        for (auto [switchText, column] : modes) {
            SCOPED_TRACE(std::string(switchText) + " input " + std::to_string(int(c.input)));
            SetCommandLine({"saver.scr", switchText});
            RecordingSaver saver;
            saver.Create(nullptr);
            ASSERT_FALSE(saver.errorMode);
            PumpMessages();
            saver.calls.clear();
            Deliver(c.input, saver.mainWindow);
            bool ended = PumpMessages();
            bool expected = column == 0   ? c.endsFullScreen
                            : column == 1 ? c.endsTest
                                          : c.endsPreview;
            EXPECT_EQ(ended, expected);
            EXPECT_EQ(saver.Calls("CleanupScene").size(), expected ? 1u : 0u);
            bool mouse = c.input >= Input::LeftButton && c.input <= Input::MiddleButton;
            mouse = mouse || (c.input >= Input::FiveMoves && c.input <= Input::SamePosition);
            if (column == 0 && mouse) {
                EXPECT_FALSE(IsCursorShown());  // hidden over the full-screen windows
            }
            InjectActivation(true);
            PumpMessages();
        }
    }
    // The preview ends when its parent goes.
    SetCommandLine({"saver.scr", "/p:5151"});
    RecordingSaver preview;
    preview.Create(nullptr);
    ASSERT_TRUE(IsWindow(preview.mainWindow));
    RemoveForeignWindowForTesting(Id(5151));
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(preview.Calls("CleanupScene").size(), 1u);
}

TEST_F(Loop, MouseMovesCountFromDeviceCreationAndSystemCommandsAreSwallowed) {
    UseMonitors(1, 800, 600);
    SetCommandLine({"saver.scr", "/s"});
    RecordingSaver saver;
    saver.Create(nullptr);
    for (int i = 0; i < 4; ++i) InjectMouseMove(saver.mainWindow, 100 + i, 100);
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(saver.mouseMoveCount, 4u);
    saver.CreateDevices();
    EXPECT_EQ(saver.mouseMoveCount, 0u);
    for (int i = 0; i < 5; ++i) InjectMouseMove(saver.mainWindow, 200 + i, 100);
    EXPECT_FALSE(PumpMessages());
    for (WPARAM command : {SC_CLOSE, SC_SCREENSAVE, SC_NEXTWINDOW, SC_PREVWINDOW})
        EXPECT_EQ(SendMessageW(saver.mainWindow, WM_SYSCOMMAND, command, 0), 0);
    EXPECT_TRUE(IsWindow(saver.mainWindow));
    EXPECT_EQ(SendMessageW(saver.mainWindow, WM_ERASEBKGND, 0, 0), 1);
    InjectMouseMove(saver.mainWindow, 300, 300);
    EXPECT_TRUE(PumpMessages());
    EXPECT_TRUE(saver.devices.empty());
    EXPECT_EQ(saver.Calls("DestroyDeviceResources").size(), 1u);
    // Further input before the quit message is taken ends nothing twice.
    SendMessageW(saver.mainWindow, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(saver.Calls("CleanupScene").size(), 1u);
}

TEST_F(Loop, MusicNotificationsAndTheOwnTimerOnly) {
    UseMonitors(1);
    SetCommandLine({"saver.scr", "/t"});
    RecordingSaver saver;
    saver.Create(nullptr);
    PostMessageW(saver.mainWindow, WM_APP, 0, 0);
    PumpMessages();
    saver.nextMusicEvent = -1;  // the graph has nothing more
    PostMessageW(saver.mainWindow, WM_APP, 0, 0);
    PumpMessages();
    EXPECT_EQ(saver.musicEvents, (std::vector<long>{1, -1}));
    // Only the preview timer ends the preview wait.
    saver.waitingForPreviewTimer = true;
    SendMessageW(saver.mainWindow, WM_TIMER, 5, 0);
    EXPECT_TRUE(saver.waitingForPreviewTimer);
    SendMessageW(saver.mainWindow, WM_TIMER, 1, 0);
    EXPECT_FALSE(saver.waitingForPreviewTimer);
}

TEST_F(Loop, FrameRateTextAfterASecond) {
    UseMonitors(1, 800, 600);
    SetCommandLine({"saver.scr", "/t"});
    RecordingSaver saver;
    saver.record = false;
    // The text appears once more than a second of frames has passed.
    auto start = std::chrono::steady_clock::now();
    saver.onFrame = [start](RecordingSaver& s) {
        if (!s.devices[0].frameRateText.empty() ||
            std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
            PostQuitMessage(0);
    };
    saver.Create(nullptr);
    ASSERT_EQ(saver.RunSaverLoop(), S_OK);
    ASSERT_EQ(saver.devices.size(), 1u);
    std::string text = platform::Utf16ToUtf8(saver.devices[0].frameRateText);
    // The frame rate, the adapter's display mode and the depth format.
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"([0-9]+\.[0-9][0-9] fps \(800x600x32\) \(D16\))")))
        << text;
    EXPECT_LE(saver.devices[0].frameRateText.size(), 39u);
    saver.ReleaseDevices();
}

TEST(ErrorBox, BouncesOffTheBounds) {
    struct Case {
        float x, y, vx, vy, dt;
        float endX, endY, endVx, endVy;
        bool moved;
    } cases[] = {
        // 690 + 20 + 300 > 1000: the velocity reverses before the move.
        {690, 100, 100, 0, 0.2f, 670, 100, -100, 0, true},
        {10, 100, -100, 0, 0.2f, 30, 100, 100, 0, true},
        {100, 445, 0, 50, 0.2f, 100, 435, 0, -50, true},
        {100, 440, 0, 50, 0.2f, 100, 450, 0, 50, true},  // touching the edge is inside
        {100, 5, 0, -50, 0.2f, 100, 15, 0, 50, true},
        {100, 100, 100, 50, 0.2f, 120, 110, 100, 50, true},
        // Less than a pixel: drawn where it was.
        {100, 100, 1, 1, 0.2f, 100.2f, 100.2f, 1, 1, false},
    };
    const RECT bounds = {0, 0, 1000, 600};
    for (const Case& c : cases) {
        MonitorEntry m;
        m.errorX = c.x;
        m.errorY = c.y;
        m.errorWidth = 300;
        m.errorHeight = 150;
        m.errorVelocityX = c.vx;
        m.errorVelocityY = c.vy;
        bool moved = MoveErrorBox(m, bounds, c.dt);
        EXPECT_FLOAT_EQ(m.errorX, c.endX);
        EXPECT_FLOAT_EQ(m.errorY, c.endY);
        EXPECT_EQ(m.errorVelocityX, c.endVx);
        EXPECT_EQ(m.errorVelocityY, c.endVy);
        EXPECT_EQ(moved, c.moved);
    }
}

struct Sample {
    MonitorEntry box;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
};

// The error box runs on a simulated clock: each step moves it a quarter of a second, and the
// next timer tick after the loop has drawn the step samples the second window's box and
// pixels. After four samples a key ends the saver. However slowly the loop runs, the box moves
// by exactly a quarter second's drift between samples.
constexpr std::int64_t Step = 250'000'000;  // nanoseconds
RecordingSaver* sampled = nullptr;
std::vector<Sample> samples;
bool stepped = false;
float xAtStep = 0;
void SampleTimer(HWND w, UINT, UINT_PTR id, DWORD) {
    const MonitorEntry& box = sampled->monitors[1];
    if (box.errorWidth == 0) return;                // the box is not up yet
    if (stepped && box.errorX == xAtStep) return;  // the loop has not drawn the step yet
    if (stepped) {
        Sample s;
        s.box = box;
        ReadClientPixels(box.window, &s.pixels, &s.width, &s.height);
        samples.push_back(std::move(s));
        if (samples.size() == 4) {
            KillTimer(w, id);
            InjectKey(w, VK_SPACE, true);
            return;
        }
    }
    xAtStep = box.errorX;
    stepped = true;
    platform::clock::AdvanceSimulatedClockForTesting(Step);
}

std::uint32_t PixelAt(const Sample& s, int x, int y) {
    return s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)];
}

TEST_F(Loop, TheErrorBoxDriftsAcrossEveryFullScreenWindow) {
    UseMonitors(2, 640, 480);
    SetCommandLine({"saver.scr", "/s"});
    RecordingSaver saver;
    saver.direct3DReady = saver_error::MediaNotFound;
    saver.Create(nullptr);
    ASSERT_TRUE(saver.errorMode);
    sampled = &saver;
    samples.clear();
    stepped = false;
    platform::clock::UseSimulatedClockForTesting(true);
    SetTimer(saver.mainWindow, 7, 40, SampleTimer);
    EXPECT_EQ(saver.Run(), 0);
    platform::clock::UseSimulatedClockForTesting(false);
    EXPECT_EQ(saver.errorText, u"Could not load required media.");
    EXPECT_TRUE(saver.Calls("InitScene").empty());  // nothing starts under a pending error
    ASSERT_EQ(samples.size(), 4u);
    const DWORD window = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    for (const MonitorEntry& m : saver.monitors) {
        EXPECT_EQ(m.errorWidth, 300);
        EXPECT_EQ(m.errorVelocityX, 64);  // a tenth of the width per second
        EXPECT_EQ(m.errorVelocityY, 24);  // a twentieth of the height
    }
    float x = 170, y = 165;  // centred at the start
    for (const Sample& s : samples) {
        x += 64 * 0.25f;
        y += 24 * 0.25f;
        EXPECT_FLOAT_EQ(s.box.errorX, x);
        EXPECT_FLOAT_EQ(s.box.errorY, y);
        ASSERT_EQ(s.width, 640);
        int left = int(s.box.errorX), top = int(s.box.errorY);
        // Black around the box, its one-pixel frame black, the window colour inside, and
        // some text in the middle.
        EXPECT_EQ(PixelAt(s, left - 3, top + 20) & 0xFFFFFF, 0u);
        EXPECT_EQ(PixelAt(s, 5, 5) & 0xFFFFFF, 0u);
        EXPECT_EQ(PixelAt(s, left, top + 20) & 0xFFFFFF, 0u);
        EXPECT_EQ(PixelAt(s, left + 3, top + 3) & 0xFFFFFF, window);
        int ink = 0;
        for (int y = top + 50; y < top + 100; ++y)
            for (int x = left + 5; x < left + 295; ++x)
                if ((PixelAt(s, x, y) & 0xFFFFFF) != window) ++ink;
        EXPECT_GT(ink, 50);
    }
}

// The preview window sits on the second monitor: its error text fills it there too.
TEST_F(Loop, ThePreviewShowsItsErrorOnAnyMonitor) {
    UseMonitors(2, 640, 480);
    AddForeignWindowForTesting(Id(6161), {700, 100, 900, 250});
    SetCommandLine({"saver.scr", "/p", "6161"});
    RecordingSaver saver;
    saver.direct3DReady = saver_error::MediaNotFound;
    saver.Create(nullptr);
    ASSERT_TRUE(saver.errorMode);
    static std::vector<std::uint32_t> pixels;
    static int width = 0, height = 0;
    static HWND previewWindow = nullptr;
    previewWindow = saver.mainWindow;
    SetTimer(saver.mainWindow, 7, 200, [](HWND w, UINT, UINT_PTR id, DWORD) {
        KillTimer(w, id);
        ReadClientPixels(previewWindow, &pixels, &width, &height);
        RemoveForeignWindowForTesting(Id(6161));  // Windows closes the preview
    });
    EXPECT_EQ(saver.Run(), 0);
    ASSERT_EQ(width, 200);
    ASSERT_EQ(height, 150);
    EXPECT_EQ(saver.monitors[0].errorWidth, 200);
    const DWORD window = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    EXPECT_EQ(pixels[std::size_t(5) * 200 + 5] & 0xFFFFFF, window);
    int ink = 0;
    for (std::uint32_t p : pixels)
        if ((p & 0xFFFFFF) != window) ++ink;
    EXPECT_GT(ink, 50);
}

}  // namespace
