#include "player/SceneDocument.h"

#include <cstdio>
#include <string>


#include "platform/win32/resources.h"
#include "platform/win32/wstring.h"
#include "scene/DocumentContext.h"
#include "scene/VX_IOF_Archive.h"

bool ReadSlideList(VX_IOF_Archive& archive, std::vector<VX_SafePtr<VX_SlideContainer>>& slides) {
    // A slide is at least its class name and version.
    const std::int32_t count = archive.ReadCount(8);
    for (std::int32_t i = 0; i < count; ++i) {
        VX_SlideContainer* slide = archive.ReadSlide();
        if (!slide) {
            if (!archive.Failed()) archive.Fail("a slide that could not be read");
            return false;
        }
        slides.push_back(VX_SafePtr<VX_SlideContainer>(slide));
    }
    return !archive.Failed();
}

VX_SlideShow_Light* ReadSlideShow(VX_IOF_Archive& archive) {
    archive.ReadWString();  // "VX_SlideShow_Light"
    const std::int32_t version = archive.ReadInt();
    if (archive.Failed()) return nullptr;
    auto show = std::make_unique<VX_SlideShow_Light>();
    if (!ReadSlideList(archive, show->slides)) return nullptr;
    if (!ReadAudioPlaylist(archive, show->playlist)) return nullptr;
    if (version > 1) show->value.value = archive.ReadLong();
    return archive.Failed() ? nullptr : show.release();
}

HRESULT LoadSceneDocument(const void* data, std::size_t size, std::unique_ptr<SceneDocument>& out) {
    out.reset();
    if (!data || size == 0) return SceneLoadError;
    KVI_DocResManager* previous = GetCurrentDocument();
    auto document = std::make_unique<SceneDocument>();
    // The manager comes last in the archive, but it is made first and is current while the
    // objects before it are read: what they file under the current document is filed under
    // their own document, not under another monitor's.
    document->resources = std::make_unique<VX_DocResManager>();
    SetCurrentDocument(document->resources.get());
    bool read = false;
    {
        MemoryArchive archive(data, size);
        archive->ReadWString();  // the version text, "LRX v 5.0.0"
        archive->ReadUInt();     // 1
        document->root.reset(ReadSlideShow(*archive));
        const char* section = "the slide show";
        if (document->root) {
            section = "the document's resources";
            archive->ReadWString();  // "VX_DocResManager"
            const std::int32_t version = archive->ReadInt();
            read = !archive->Failed() && document->resources->ReadTables(*archive, version) &&
                   !archive->Failed();
        }
        // The saver shows its general error text; why the scene failed goes to the log.
        if (!read) {
            std::string where;
            if (!archive->FailedClass().empty()) {
                where = ", in an object of class \"";
                where += platform::Printable(archive->FailedClass());
                where += '"';
            }
            std::fprintf(stderr, "The scene cannot be read: %s (%s%s)\n",
                         archive->Failed() ? archive->Error().c_str() : "its data is incomplete",
                         section, where.c_str());
        }
    }
    if (!read) {
        document.reset();  // the root first, then its manager
        SetCurrentDocument(previous);
        return SceneLoadError;
    }
    out = std::move(document);
    return S_OK;
}

HRESULT LoadSceneDocument(std::unique_ptr<SceneDocument>& out) {
    out.reset();
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(107), u"DDS");
    if (!resource || SizeofResource(nullptr, resource) == 0) return SceneLoadError;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return SceneLoadError;
    // The locked resource stays mapped for the life of the process.
    return LoadSceneDocument(bytes, SizeofResource(nullptr, resource), out);
}
