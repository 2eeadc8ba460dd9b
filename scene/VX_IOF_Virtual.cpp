#include "scene/VX_IOF_Virtual.h"

// Embedded-file record: 4-byte resource id, wide module name (kept when stored empty), then
// the file blob.
void VX_IOF_R<ResourceBuffer>::ReadEmbeddedFile(VX_EmbeddedFile* dest) {
    std::int32_t id = 0;
    buffer->Read(&id, 4);
    dest->SetResourceId(id);
    kvi_string module = dest->GetModule();
    buffer->ReadWString(&module, true);
    dest->SetModule(module);
    ReadFileBlob(dest);
}

// File blob: 4-byte size, the bytes, wide file name.
void VX_IOF_R<ResourceBuffer>::ReadFileBlob(VX_FileBlob* dest) {
    std::vector<std::uint8_t> bytes;
    buffer->ReadBlob(&bytes);
    kvi_string name = dest->GetFileName();
    buffer->ReadWString(&name, false);
    dest->SetFileName(name);
    dest->TakeData(std::move(bytes));
}
