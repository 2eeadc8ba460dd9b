// FilterGraph: the interfaces of one DirectShow filter graph, as the music graph and every MP3
// sound object hold them, with RenderAndRun, the step that plays one source of a graph. The
// music graph: the one process-wide graph that plays the playlist, and its operations.
#pragma once

#include "platform/dshow/dshow.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"
#include "scene/kvi_string.h"

struct FilterGraph {
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaEventEx* events = nullptr;
    IBasicAudio* audio = nullptr;

    // Creates the graph and queries its interfaces; its events go to the window as `message`
    // (no window: no notifications). The first failure returns false and keeps what was
    // obtained so far.
    bool Create(HWND notifyWindow, LONG message);
    // Releases audio, events, seeking, control and builder, in this order.
    void Release();
    bool Exists() const { return builder != nullptr; }
};

// Stops the graph, disconnects every filter (each removed and added again), renders the
// source's "Output" pin and runs from the start. False without a source, its pin, a control
// or any filter, or when the pin cannot be rendered.
bool RenderAndRun(FilterGraph& graph, IBaseFilter* source);

// Volumes for IBasicAudio, in hundredths of a decibel. The sound object's: volume 0 to 100
// (100 full, 0 gives -4000) and balance 0 to 100 (50 centre, 0 gives -4000, 100 +4000);
// values beyond those ranges count as their ends.
LONG GraphVolume(unsigned int volume);
LONG GraphBalance(unsigned int balance);
// The music's: -10000 when muted, else from the playback volume (0 to 100) times the track's
// volume (0.0 to 1.0), both held to their ranges.
LONG MusicVolume(bool mute, unsigned int soundVolume, float trackVolume);

// The music graph. It exists between StartMusicGraph and ReleaseMusicGraph; every operation
// below does nothing without it.
FilterGraph& MusicGraph();
bool StartMusicGraph(HWND window);
void ReleaseMusicGraph();
// Plays a track: its source filter, rendered and run; a file that cannot be rendered that way
// is tried once more with RenderFile. The previous track's source leaves the graph first, so
// the graph holds one source however many tracks it played.
void PlayMusicFile(const kvi_string& path);
// Back to the start of the track, running.
void RewindMusic();
void SetMusicVolume(bool mute, unsigned int soundVolume, float trackVolume);
// The code of the next event waiting (its parameters freed), or -1 when none waits.
long GetMusicEvent();
