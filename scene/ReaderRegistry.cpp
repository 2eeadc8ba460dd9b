#include "scene/ReaderRegistry.h"

GenericReaderMap& GenericReaders() {
  static GenericReaderMap registry;
  return registry;
}

kvi_string ToWideClassName(const char* name) { return name ? platform::Utf8ToUtf16(name) : kvi_string(); }
