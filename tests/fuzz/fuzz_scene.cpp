// Feeds arbitrary bytes to the scene loader (first byte even) or to the WAV reader of the
// sound objects (first byte odd). With VX_FUZZ_SEEDS=<folder> it first writes seeds: scenes
// of each slide version with a sound object, a playlist entry and the manager's tables, and a
// WAV file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/SceneDocument.h"
#include "player/VX_Sound_Ctrl.h"
#include "scene/DocumentContext.h"
#include "tools/ArchiveWriter.h"

namespace {

void WriteSeed(const char* folder, int n, std::uint8_t selector,
               const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(n), std::ios::binary);
    out.put(char(selector));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> Wave() {
    tools::ArchiveWriter w;
    w.Bytes({'R', 'I', 'F', 'F'}).UInt(36 + 16).Bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    w.UInt(16).Short(1).Short(2).UInt(44100).UInt(44100 * 4).Short(4).Short(16);
    w.Bytes({'d', 'a', 't', 'a'}).UInt(16);
    for (int i = 0; i < 8; ++i) w.Short(std::int16_t(i * 1000));
    return w.Data();
}

std::vector<std::uint8_t> Scene(std::int32_t slideVersion) {
    tools::ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1).Header("VX_SlideShow_Light", 2).Int(1);
    w.Header("VX_SlideContainer", slideVersion);
    if (slideVersion >= 5)
        w.Int(0).Float(1).Float(1).Float(10);
    else
        w.UInt(1).UInt(1).UInt(10);
    w.Int(0).WString(u"Slide 0");
    if (slideVersion >= 3 && slideVersion <= 5) w.UInt(1000);
    w.Header("VX_2D_Light", 1).Int(1);
    w.Header("VX_WAV_Constructor", 1).WString(u"C:\\s.wav").Int64(1);
    w.Header("VX_Sound_Ctrl", 3).UInt(100).UInt(50);
    w.Header("VX_ABObj_Constructor", 4).WString(u"s").UInt(100);
    w.Header("KVI_RenderObjData", 1).WString(u"{00000000-0000-0000-0000-000000000001}");
    w.Header("KVI_SmartTiming", 1).Long(1).Long(0).Long(0);
    w.Header("KVI_RandomTimeLine", 1).UInt(100).UInt(200).UInt(100).UInt(100).UInt(50).UInt(50);
    w.Header("KVI_Timing", 1);
    if (slideVersion >= 2) w.Int(0);
    w.Int(1).Header("VX_AudioFile", 2).WString(u"t").Blob({1, 2, 3}, u"C:\\t.mp3").UInt(100);
    w.Long(1);
    w.Header("VX_DocResManager", 4).Int(0).Int(0);
    w.Int(1).WString(u"C:\\s.wav").Int64(1).Int(1).EmbeddedFile(0, u"", Wave(), u"s.wav");
    w.Int(0).Int(0);
    return w.Data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    int n = 0;
    for (std::int32_t version = 1; version <= 6; ++version)
        WriteSeed(folder, n++, 0, Scene(version));
    WriteSeed(folder, n++, 1, Wave());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        std::unique_ptr<SceneDocument> document;
        LoadSceneDocument(data + 1, size - 1, document);
        document.reset();
        SetCurrentDocument(nullptr);
    } else {
        VX_WAV_Constructor wav;  // no DirectSound: the data is read, no buffer is made
        wav.PrepareFromData(data + 1, size - 1);
    }
    return 0;
}
