/*
 * Files a reader for a one-integer item from a static object that no other file can name.
 */
#include "scene/IOF_Virtual_Reader.h"

namespace {

class LinkProbe : public VX_IOF_Item {
public:
    bool Load(VX_IOF_Archive& archive, int) {
        value = archive.ReadInt();
        return true;
    }
    void Store(VX_IOF_Archive&) const override {}
    int value = 0;
};

IOF_Virtual_ReaderT<LinkProbe> reader(u"VX_LinkProbe");

}  // namespace
