// The registries themselves: one process-wide map per abstract base, from the wide class
// name (compared code unit by code unit) to the reader of that class. Each is created on
// first use and destroyed at exit; readers are static objects the maps do not own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scene/kvi_string.h"

class VX_IOF_Archive;
class VX_IOF_Item;

// Reader of the generic registry (scene objects and particle-system roots).
class IOF_Virtual_Reader {
public:
    virtual VX_IOF_Item* Create(VX_IOF_Archive& archive, int version) = 0;

protected:
    ~IOF_Virtual_Reader() = default;
};

// Reader of the registry of Base.
template <class Base>
class IOF_Virtual_ReaderII {
public:
    virtual Base* Create(VX_IOF_Archive& archive, int version) = 0;
    virtual Base* New() = 0;

protected:
    ~IOF_Virtual_ReaderII() = default;
};

using GenericReaderMap = std::map<kvi_string, IOF_Virtual_Reader*>;
template <class Base>
using ReaderMap = std::map<kvi_string, IOF_Virtual_ReaderII<Base>*>;

GenericReaderMap& GenericReaders();

// Registries that nothing fills (the physics controllers, for one) answer null to every
// lookup.
template <class Base>
ReaderMap<Base>& ReaderRegistry() {
    static ReaderMap<Base> registry;
    return registry;
}

// The table of every registry that some class has filed its reader in, so that what reads
// "any object of any registry" (the archive fuzzer) reaches each one without a list of its
// own: filing the first reader of a registry adds the registry here.
struct FiledRegistry {
    // The class names filed in the registry.
    std::vector<kvi_string> (*classNames)();
    // Reads one object of the registry's base through the archive's typed read and deletes
    // it; false when the read gave nothing.
    bool (*readOne)(VX_IOF_Archive& archive);
};
// By the name of the base's type; the generic registry is filed under "".
std::map<std::string, FiledRegistry>& FiledRegistries();

// A narrow class name, taken as UTF-8, in its wide form.
kvi_string ToWideClassName(const char* name);

// Creation by name without reading: a new default object, or null.
template <class Base>
Base* CreateByName(const kvi_string& name) {
    auto& registry = ReaderRegistry<Base>();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second->New();
}

class KVI_Timing;
class KVI_VGraph;
class KVI_VFigure;
class KVI_VGeom2D;
class PhysicsController;

// The creations by name of the registries that offer them. The narrow forms take UTF-8.
KVI_Timing* CreateTimeLine(const kvi_string& name);
KVI_VGraph* CreateVGraph(const char* name);
KVI_VFigure* CreateVFigure(const char* name);
KVI_VGeom2D* CreateVGeom2D(const char* name);
// No controller class exists, so this registry stays empty and every name gives null.
PhysicsController* CreatePhysicsController(const kvi_string& name);
