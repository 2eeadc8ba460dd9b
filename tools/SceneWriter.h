// SceneWriter: writes a whole scene archive from a short description (the slides with their
// timing, layer and objects, the playlist, the document's resource tables), in the form the
// program itself stores: the version text, a slide show of version 2 whose slides are of
// version 6, the resource manager of version 4 and the eight bytes that follow it.
//
// Objects and derived layers are written by field writers (tools/scene_objects/, one file per
// subsystem), so a test scene names its objects and their fields and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/ArchiveWriter.h"

namespace tools {

// Writes one object record (class header, own fields, base sections) into the archive.
using ObjectWriter = std::function<void(ArchiveWriter&)>;

// A link as the scene stores it: a file path and its time stamp, or a resource module's name
// and a resource id.
struct SceneLink {
    std::u16string path;
    std::int64_t stamp = 0;
};

// A resource of common_res.dll, the module the program finds beside itself.
inline SceneLink CommonRes(std::int64_t id) { return {u"common_res.dll", id}; }

inline ArchiveWriter& WriteLink(ArchiveWriter& w, const SceneLink& link) {
    return w.WString(link.path).Int64(link.stamp);
}

// The slide's layer: the plain layer's section with its background link, preceded by the
// record of a derived layer (its class header and own fields) when `derived` is set.
struct SceneLayer {
    SceneLink background = CommonRes(6);
    ObjectWriter derived;
};

// One slide: mode, fade-in, fade-out and display (seconds), the stored integer, the name, the
// layer and the slide's two object lists.
struct SceneSlide {
    std::int32_t mode = 1;
    float fadeIn = 1.0f, fadeOut = 1.0f, display = 10.0f;
    std::int32_t stored = 0;
    std::u16string name = u"Slide 0";
    SceneLayer layer;
    std::vector<ObjectWriter> objects;
    std::vector<ObjectWriter> secondObjects;
};

// A playlist entry: its name, the track's bytes with the path they came from, the raw volume.
struct SceneTrack {
    std::u16string name;
    std::vector<std::uint8_t> bytes;
    std::u16string path;
    std::uint32_t volumeRaw = 100;
};

// An embedded file of a link: a resource id and module (0 and empty for a file the archive
// carries), its bytes and its file name.
struct SceneFile {
    std::int32_t id = 0;
    std::u16string module;
    std::vector<std::uint8_t> bytes;
    std::u16string fileName;
};

// A link and the files the document keeps for it (one per frame for an image sequence).
struct SceneLinkFiles {
    SceneLink link;
    std::vector<SceneFile> files;
};

// A picture the document keeps under a GUID: the GUID text, its string, its flag, the blob.
struct SceneGuidImage {
    std::u16string guid;
    std::u16string text;
    bool flag = true;
    std::vector<std::uint8_t> bytes;
    std::u16string fileName;
};

// An image record of the pending-image table: its bytes and its frame delay.
struct SceneImageRecord {
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> bytes;
    float delay = 0.0f;
};

// The document resource manager's tables, in the order they are stored.
struct SceneResources {
    std::vector<SceneLinkFiles> images;
    std::vector<std::pair<SceneLink, std::vector<float>>> frameDelays;
    std::vector<SceneLinkFiles> others;
    std::vector<SceneGuidImage> guidImages;
    std::vector<std::pair<SceneLink, std::vector<SceneImageRecord>>> pendingImages;
};

struct SceneDescription {
    std::vector<SceneSlide> slides;
    std::vector<SceneTrack> playlist;
    std::int32_t showValue = 1;
    SceneResources resources;
};

inline void WriteObjects(ArchiveWriter& w, const std::vector<ObjectWriter>& objects) {
    w.Int(std::int32_t(objects.size()));
    for (const ObjectWriter& object : objects) object(w);
}

inline void WriteSlide(ArchiveWriter& w, const SceneSlide& s) {
    w.Header("VX_SlideContainer", 6).Int(s.mode).Float(s.fadeIn).Float(s.fadeOut).Float(s.display);
    w.Int(s.stored).WString(s.name);
    if (s.layer.derived) s.layer.derived(w);
    WriteLink(w.Header("VX_2D_Light", 2), s.layer.background);
    WriteObjects(w, s.objects);
    WriteObjects(w, s.secondObjects);
}

inline void WriteTrack(ArchiveWriter& w, const SceneTrack& t) {
    w.Header("VX_AudioFile", 2).WString(t.name).Blob(t.bytes, t.path).UInt(t.volumeRaw);
}

inline void WriteLinkTable(ArchiveWriter& w, const std::vector<SceneLinkFiles>& table) {
    w.Int(std::int32_t(table.size()));
    for (const SceneLinkFiles& entry : table) {
        WriteLink(w, entry.link).Int(std::int32_t(entry.files.size()));
        for (const SceneFile& f : entry.files) w.EmbeddedFile(f.id, f.module, f.bytes, f.fileName);
    }
}

inline void WriteResources(ArchiveWriter& w, const SceneResources& r) {
    w.Header("VX_DocResManager", 4);
    WriteLinkTable(w, r.images);
    w.Int(std::int32_t(r.frameDelays.size()));
    for (const auto& [link, delays] : r.frameDelays) {
        WriteLink(w, link).Int(std::int32_t(delays.size()));
        for (float d : delays) w.Float(d);
    }
    WriteLinkTable(w, r.others);
    w.Int(std::int32_t(r.guidImages.size()));
    for (const SceneGuidImage& g : r.guidImages)
        w.WString(g.guid).WString(g.text).Bool(g.flag).Blob(g.bytes, g.fileName);
    w.Int(std::int32_t(r.pendingImages.size()));
    for (const auto& [link, records] : r.pendingImages) {
        WriteLink(w, link).Int(std::int32_t(records.size()));
        for (const SceneImageRecord& record : records) {
            w.UInt(record.tag).Int(std::int32_t(record.bytes.size()));
            w.Append(record.bytes).Float(record.delay);
        }
    }
}

// The whole archive.
inline std::vector<std::uint8_t> WriteScene(const SceneDescription& scene) {
    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", 2).Int(std::int32_t(scene.slides.size()));
    for (const SceneSlide& slide : scene.slides) WriteSlide(w, slide);
    w.Int(std::int32_t(scene.playlist.size()));
    for (const SceneTrack& track : scene.playlist) WriteTrack(w, track);
    w.Long(scene.showValue);
    WriteResources(w, scene.resources);
    w.Int(1).Int(0);  // eight trailing bytes, never read
    return w.Data();
}

// The usual test scene: one slide on the given layer (the plain layer over common_res.dll's
// picture 6 by default) with the given objects.
inline SceneDescription OneSlide(std::vector<ObjectWriter> objects, SceneLayer layer = {}) {
    SceneDescription scene;
    SceneSlide slide;
    slide.layer = std::move(layer);
    slide.objects = std::move(objects);
    scene.slides.push_back(std::move(slide));
    return scene;
}

}  // namespace tools
