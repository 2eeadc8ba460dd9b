// SceneDocument: one loaded copy of the scene: the root slide show with its slides and
// playlist, and the document's resource manager, which the root's objects use. Each monitor
// loads its own. LoadSceneDocument reads it from the program's resource "DDS" 107.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/win32/types.h"
#include "player/VX_DocResManager.h"
#include "player/VX_SlideShow_Light.h"

class VX_IOF_Archive;

struct SceneDocument {
    SceneDocument() = default;
    SceneDocument(const SceneDocument&) = delete;
    SceneDocument& operator=(const SceneDocument&) = delete;
    // The root goes first: its objects are filed under the manager.
    ~SceneDocument() { root.reset(); }

    std::unique_ptr<VX_SlideShow_Light> root;
    std::unique_ptr<VX_DocResManager> resources;
};

// The code of a scene that cannot be loaded ("Could not load required media.").
constexpr HRESULT SceneLoadError = MakeHresult(0x8200000Bu);

// Loads a new copy of the scene from the program's resource "DDS" 107 and makes its manager
// the thread's current document (it is current while the archive is read, too). A missing resource,
// or an archive with an object that has no reader or cannot be read, gives SceneLoadError: whatever
// was read is freed, and the current document stays as it was.
HRESULT LoadSceneDocument(std::unique_ptr<SceneDocument>& out);
// The same from archive bytes.
HRESULT LoadSceneDocument(const void* data, std::size_t size, std::unique_ptr<SceneDocument>& out);

// The root: class name (not checked) and version, the slides, the playlist and, from version
// 2, the value. Null when anything in it fails.
VX_SlideShow_Light* ReadSlideShow(VX_IOF_Archive& archive);
// A count, then that many slides (class name looked up in the slide registry). False at the
// first slide that cannot be read.
bool ReadSlideList(VX_IOF_Archive& archive, std::vector<VX_SafePtr<VX_SlideContainer>>& slides);
