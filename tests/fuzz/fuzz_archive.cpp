// Feeds arbitrary bytes to the archive reader: objects are read by class name until the
// stream ends or fails. With VX_FUZZ_SEEDS=<folder> it first writes one seed per filed
// class (its header followed by zero bytes), so the fuzzer starts inside every reader.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "scene/VX_IOF_Archive.h"
#include "scene/VX_IOF_Item.h"
#include "tools/ArchiveWriter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("VX_FUZZ_SEEDS");
  if (!folder) return 0;
  int n = 0;
  for (const auto& entry : GenericReaders()) {
    tools::ArchiveWriter w;
    w.WString(entry.first).Int(1);
    for (int i = 0; i < 64; ++i) w.Int(0);
    std::ofstream(std::string(folder) + "/seed" + std::to_string(n++), std::ios::binary)
        .write(reinterpret_cast<const char*>(w.Data().data()), std::streamsize(w.Size()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryArchive archive(data, size);
  while (!archive->Failed() && archive->Remaining() > 0) {
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    if (!item && !archive->Failed()) break;  // a load that refused: the stream may be out of step
  }
  return 0;
}
