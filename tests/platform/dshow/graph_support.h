// What the DirectShow tests share: the generated media, a graph with all its interfaces, a
// headless notification window, and the player's RenderAndRun step.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/win32/window.h"
#include "platform/win32/wstring.h"
#include "tests/support/notify_window.h"
#include "tests/support/wave_file.h"

namespace testing_dshow {

// Media made at build time by sox and lame: half a second of a tone in each format, on the
// drive M: (the media folder).
inline WString Media(const char* name) { return u"M:\\" + platform::Utf8ToUtf16(name); }

// A file of the test's working folder: its Linux path, and its Windows path on the drive W:.
inline std::string WorkFile(const char* name) {
    return (std::filesystem::current_path() / name).string();
}
inline WString WorkPath(const std::string& name) { return u"W:\\" + platform::Utf8ToUtf16(name); }

// A 16-bit stereo 44.1 kHz WAV of a constant level, written in the working folder; returns
// its Windows path.
inline WString WriteLevelWave(const std::string& path, int frames, std::int16_t left,
                              std::int16_t right) {
    const std::vector<std::uint8_t> b =
        test_support::MakeWave({.frames = std::uint32_t(frames), .left = left, .right = right});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return WorkPath(std::filesystem::path(path).filename().string());
}

struct Graph {
    Graph() {
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr,
                                   CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
        EXPECT_EQ(builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)),
                  S_OK);
        EXPECT_EQ(builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)),
                  S_OK);
        EXPECT_EQ(builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)),
                  S_OK);
        EXPECT_EQ(builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
    }
    ~Graph() {
        audio->Release();
        events->Release();
        seeking->Release();
        control->Release();
        builder->Release();
    }

    // Waits for the next event (up to seconds) and returns its code, or -1.
    LONG NextEvent(int seconds = 10) {
        LONG code;
        LONG_PTR p1, p2;
        if (FAILED(events->GetEvent(&code, &p1, &p2, seconds * 1000))) return -1;
        EXPECT_EQ(p1, S_OK);
        events->FreeEventParams(code, p1, p2);
        return code;
    }

    std::vector<IBaseFilter*> Filters() {
        std::vector<IBaseFilter*> out;
        IEnumFilters* e = nullptr;
        EXPECT_EQ(builder->EnumFilters(&e), S_OK);
        IBaseFilter* f = nullptr;
        ULONG n = 0;
        while (e->Next(1, &f, &n) == S_OK) out.push_back(f);
        e->Release();
        return out;
    }

    // The player's step that plays one source of a graph: stop, disconnect every filter by
    // removing and adding it again, render the source's output and run from the start.
    bool RenderAndRun(IBaseFilter* source) {
        IPin* pin = nullptr;
        if (!source || FAILED(source->FindPin(u"Output", &pin))) return false;
        control->Stop();
        auto all = Filters();
        for (IBaseFilter* f : all) {
            builder->RemoveFilter(f);
            builder->AddFilter(f, nullptr);
            f->Release();
        }
        HRESULT hr = builder->Render(pin);
        pin->Release();
        if (FAILED(hr)) return false;
        LONGLONG zero = 0;
        seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                              AM_SEEKING_NoPositioning);
        control->Run();
        return true;
    }

    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaEventEx* events = nullptr;
    IBasicAudio* audio = nullptr;
};

using test_support::NotifyWindow;

}  // namespace testing_dshow
