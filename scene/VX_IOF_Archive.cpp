/*
 * Reads and writes the archive's shared building blocks: section headers, counts, GUIDs, embedded
 * files and objects chosen by class name. ReadObject opens an object with BeginObject, lets the
 * reader registered for its class create it, and closes it with EndObject. The depth and the stack
 * of open class names must move together, because they limit nesting and tell which class a
 * failure belongs to.
 */
#include "scene/VX_IOF_Archive.h"

std::int32_t VX_IOF_Archive::ReadSectionHeader() {
    kvi_string ignored;
    stream->ReadWString(&ignored);
    return ReadInt();
}

void VX_IOF_Archive::WriteSectionHeader(const char16_t* className, std::int32_t version) {
    const kvi_string text(className);
    stream->WriteWString(&text);
    WriteInt(version);
}

std::int32_t VX_IOF_Archive::ReadCount(std::uint32_t minItemBytes) {
    std::int32_t count = ReadInt();
    // A zero or negative count reads as an empty list and does not fail the stream.
    if (count <= 0 || Failed()) return 0;
    // The product needs 64 bits: 1073741824 items of 16 bytes would wrap to 0 in 32 bits and pass
    // the test.
    if (std::uint64_t(count) * minItemBytes > Remaining()) {
        Fail("a list of " + std::to_string(count) + " items does not fit in the " +
             std::to_string(Remaining()) + " bytes left");
        return 0;
    }
    return count;
}

void VX_IOF_Archive::ReadGuid(GUID& guid) {
    kvi_string text;
    stream->ReadWString(&text);
    // Text that is no GUID yields a zero GUID; the stream is not failed.
    if (CLSIDFromString(text.c_str(), &guid) != S_OK) guid = GUID{};
}

void VX_IOF_Archive::WriteGuid(const GUID& guid) {
    WCHAR buffer[64];
    StringFromGUID2(guid, buffer, 64);
    kvi_string text(buffer);
    stream->WriteWString(&text);
}

void VX_IOF_Archive::ReadEmbeddedFile(VX_EmbeddedFile& file) {
    file = VX_EmbeddedFile();
    stream->ReadEmbeddedFile(&file);
}

void VX_IOF_Archive::ReadEmbeddedFileList(std::list<VX_EmbeddedFile>& files) {
    // A record takes at least 4 + 4 + 4 + 4 bytes (id, empty module, size, empty name).
    std::int32_t count = ReadCount(16);
    for (std::int32_t i = 0; i < count && !Failed(); ++i) {
        VX_EmbeddedFile file;
        stream->ReadEmbeddedFile(&file);
        // Appends, so entries already in the list stay.
        files.push_back(std::move(file));
    }
}

// Only a true result opens the object and must be matched by one EndObject or UnknownClass; after
// false there is nothing to close.
bool VX_IOF_Archive::BeginObject(kvi_string* className, std::int32_t* version) {
    stream->ReadWString(className);
    stream->ReadInt(version);
    if (Failed()) return false;
    if (depth >= MaxNesting) {
        Fail("objects nested deeper than " + std::to_string(MaxNesting) + " levels");
        return false;
    }
    ++depth;
    openClasses.push_back(*className);
    return true;
}

void VX_IOF_Archive::EndObject() {
    --depth;
    // The first object to end with the stream failed is the innermost one that failed.
    if (Failed() && failedClass.empty() && !openClasses.empty())
        failedClass = platform::Utf16ToUtf8(openClasses.back());
    if (!openClasses.empty()) openClasses.pop_back();
}

std::nullptr_t VX_IOF_Archive::UnknownClass(const kvi_string& className) {
    // The object is closed before Fail, so a later EndObject can only name an enclosing class; the
    // unknown name is in the message.
    --depth;
    if (!openClasses.empty()) openClasses.pop_back();
    // Objects carry no length, so nothing after an unknown object can be read in step.
    Fail("no reader for class \"" + platform::Utf16ToUtf8(className) + "\"");
    return nullptr;
}

VX_IOF_Item* VX_IOF_Archive::ReadObject() {
    kvi_string className;
    std::int32_t version = 0;
    if (!BeginObject(&className, &version)) return nullptr;
    auto it = GenericReaders().find(className);
    if (it == GenericReaders().end()) return UnknownClass(className);
    // The stream may fail inside Create, and its result is still returned, so a non-null object
    // does not prove a complete read.
    VX_IOF_Item* object = it->second->Create(*this, version);
    EndObject();
    return object;
}
