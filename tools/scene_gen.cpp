// vxscenegen: writes the player's built-in scene archive field by field: the header, a slide
// show of one slide whose layer shows a background picture, a playlist of one embedded music
// track, and the document resource manager that carries the picture's bytes.
//
//   vxscenegen <out.lrx> <background picture> <music track>
//
// The picture and the track are made at build time (vximagegen, sox and lame); the same
// inputs always give the same bytes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/ArchiveWriter.h"

namespace {

using tools::ArchiveWriter;

// Where the scene's author kept the picture and the track; the player never reads these paths
// while the archive carries the bytes.
constexpr char16_t BackgroundPath[] = u"C:\\Lumen Reel\\Scenes\\Reel\\sky.png";
constexpr std::int64_t BackgroundStamp = 0x01D9A3C41E2B7000;  // the file's time stamp
constexpr char16_t TrackName[] = u"Reel theme";
constexpr char16_t TrackPath[] = u"C:\\Lumen Reel\\Music\\reel-theme.mp3";

bool ReadFile(const char* path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

// The layer: a 2D light layer of version 2, whose only field is its background link.
void WriteLayer(ArchiveWriter& w) {
    w.Header("VX_2D_Light", 2).WString(BackgroundPath).Int64(BackgroundStamp);
}

// One slide of version 6: mode, fade-in, fade-out, display, the stored integer, the name, the
// layer and the two (empty) object lists.
void WriteSlide(ArchiveWriter& w) {
    w.Header("VX_SlideContainer", 6).Int(0).Float(1.0f).Float(1.0f).Float(10.0f);
    w.Int(0).WString(u"Slide 0");
    WriteLayer(w);
    w.Int(0);  // first list
    w.Int(0);  // second list
}

// A playlist entry of version 2: name, the file blob (size, bytes, path), the volume raw.
void WriteTrack(ArchiveWriter& w, const std::vector<std::uint8_t>& track) {
    w.Header("VX_AudioFile", 2).WString(TrackName).Blob(track, TrackPath).UInt(100);
}

// The manager of version 4: the background link's picture in the image-link table, and empty
// frame-delay, other-link, GUID-image and pending-image tables.
void WriteManager(ArchiveWriter& w, const std::vector<std::uint8_t>& picture) {
    w.Header("VX_DocResManager", 4);
    w.Int(1).WString(BackgroundPath).Int64(BackgroundStamp);
    w.Int(1).EmbeddedFile(0, u"", picture, u"sky.png");
    w.Int(0);  // frame delays
    w.Int(0);  // other links
    w.Int(0);  // GUID images
    w.Int(0);  // pending image data
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vxscenegen <out.lrx> <background picture> <music track>\n");
        return 2;
    }
    std::vector<std::uint8_t> picture, track;
    if (!ReadFile(argv[2], picture) || !ReadFile(argv[3], track)) {
        std::fprintf(stderr, "vxscenegen: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", 2).Int(1);
    WriteSlide(w);
    w.Int(1);
    WriteTrack(w, track);
    w.Long(1);  // the show's value
    WriteManager(w, picture);
    w.Int(1).Int(0);  // eight trailing bytes, never read
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(w.Data().data()), std::streamsize(w.Size()));
    return out.good() ? 0 : 1;
}
