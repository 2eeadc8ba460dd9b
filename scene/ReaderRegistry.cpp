/*
 * Holds the non-template part of the class registries: the generic map, the table of filed
 * registries, and creators that look a name up in the map of their base and return a new object or
 * null.
 */
#include "scene/ReaderRegistry.h"

GenericReaderMap& GenericReaders() {
    // Function-local, so code running during static initialisation finds the map already
    // constructed.
    static GenericReaderMap registry;
    return registry;
}

std::map<std::string, FiledRegistry>& FiledRegistries() {
    static std::map<std::string, FiledRegistry> table;
    return table;
}

kvi_string ToWideClassName(const char* name) {
    return name ? platform::Utf8ToUtf16(name) : kvi_string();
}

KVI_Timing* CreateTimeLine(const kvi_string& name) { return CreateByName<KVI_Timing>(name); }
KVI_VGraph* CreateVGraph(const char* name) {
    return CreateByName<KVI_VGraph>(ToWideClassName(name));
}
KVI_VFigure* CreateVFigure(const char* name) {
    return CreateByName<KVI_VFigure>(ToWideClassName(name));
}
KVI_VGeom2D* CreateVGeom2D(const char* name) {
    return CreateByName<KVI_VGeom2D>(ToWideClassName(name));
}
PhysicsController* CreatePhysicsController(const kvi_string& name) {
    return CreateByName<PhysicsController>(name);
}
