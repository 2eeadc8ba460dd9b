// The readers of the registries. A class files its reader from a static initialiser,
// before main runs, by constructing it with its class name:
//
//   static IOF_Virtual_ReaderT<VX_MP3_Constructor> mp3Reader(u"VX_MP3_Constructor");
//   static IOF_Virtual_ReaderT_II<KVI_RandomTimeLine, KVI_Timing> random(u"KVI_RandomTimeLine");
//
// A class is loaded by T::Load(archive, version). A load that returns false, or that left
// the archive failed, yields null and deletes the half-read object.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"
#include "scene/VX_IOF_Item.h"

namespace scene_detail {

template <class T>
bool LoadObject(T& object, VX_IOF_Archive& archive, int version) {
    if constexpr (std::is_same_v<decltype(object.Load(archive, version)), bool>) {
        return object.Load(archive, version) && !archive.Failed();
    } else {
        object.Load(archive, version);
        return !archive.Failed();
    }
}

template <class Map>
std::vector<kvi_string> NamesOf(const Map& registry) {
    std::vector<kvi_string> names;
    for (const auto& entry : registry) names.push_back(entry.first);
    return names;
}

inline void FileGenericRegistry() {
    FiledRegistries().try_emplace(
        std::string(),
        FiledRegistry{[] { return NamesOf(GenericReaders()); },
                      [](VX_IOF_Archive& archive) {
                          return std::unique_ptr<VX_IOF_Item>(archive.ReadObject()) != nullptr;
                      }});
}

template <class Base>
void FileRegistry() {
    FiledRegistries().try_emplace(
        typeid(Base).name(),
        FiledRegistry{[] { return NamesOf(ReaderRegistry<Base>()); },
                      [](VX_IOF_Archive& archive) {
                          return std::unique_ptr<Base>(archive.ReadItem<Base>()) != nullptr;
                      }});
}

}  // namespace scene_detail

template <class T>
class IOF_Virtual_ReaderT final : public IOF_Virtual_Reader {
public:
    explicit IOF_Virtual_ReaderT(const char16_t* className) {
        GenericReaders()[className] = this;
        scene_detail::FileGenericRegistry();
    }

    VX_IOF_Item* Create(VX_IOF_Archive& archive, int version) override {
        auto object = std::make_unique<T>();
        return scene_detail::LoadObject(*object, archive, version) ? object.release() : nullptr;
    }
};

template <class T, class Base>
class IOF_Virtual_ReaderT_II final : public IOF_Virtual_ReaderII<Base> {
public:
    explicit IOF_Virtual_ReaderT_II(const char16_t* className) {
        ReaderRegistry<Base>()[className] = this;
        scene_detail::FileRegistry<Base>();
    }
    // Files the same reader under a second name too (both names create T).
    IOF_Virtual_ReaderT_II(const char16_t* className, const char16_t* alias)
        : IOF_Virtual_ReaderT_II(className) {
        ReaderRegistry<Base>()[alias] = this;
    }

    Base* New() override {
        return new T();
    }  // value-initialised: zero-filled without a constructor
    Base* Create(VX_IOF_Archive& archive, int version) override {
        std::unique_ptr<T> object(new T());
        return scene_detail::LoadObject(*object, archive, version) ? object.release() : nullptr;
    }
};
