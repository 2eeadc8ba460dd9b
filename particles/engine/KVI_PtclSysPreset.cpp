/*
 * Copies, loads and saves a preset's extra data around the tree of its base class. The data comes
 * first in the section and the root section follows, in loading and saving alike.
 */
#include "particles/engine/KVI_PtclSysPreset.h"

#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT<KVI_PtclSysPreset> presetReader(u"KVI_PtclSysPreset");

}  // namespace

KVI_PtclSysPreset::KVI_PtclSysPreset(const KVI_PtclSysPreset& other)
    : KVI_PSTree_Root(other), presetWord(other.presetWord), presetValues(other.presetValues) {
    // The parameters are held by unique pointers, so each is built anew from its value; changing
    // one in the copy leaves the source as it was.
    for (const auto& parameter : other.presetParameters)
        presetParameters.push_back(std::make_unique<MediaParamT<unsigned int>>(parameter->value));
}

// Version 1 has only the word, version 2 adds the floats and version 3 the parameters. What an
// older section lacks is left as it is, which in a new object means empty.
bool KVI_PtclSysPreset::Load(VX_IOF_Archive& archive, int version) {
    presetWord = archive.ReadUInt();
    if (version > 1) {
        presetValues.clear();
        archive.Read32BitVector(presetValues);
    }
    if (version > 2) {
        presetParameters.clear();
        // A count the bytes left cannot hold reads nothing and fails the stream.
        const std::int32_t count = archive.ReadCount(4);
        // The stream is tested before each read, so a failure midway ends the loop early.
        for (std::int32_t i = 0; i < count && !archive.Failed(); ++i)
            presetParameters.push_back(std::make_unique<MediaParamT<unsigned int>>(archive.ReadUInt()));
    }
    return KVI_PSTree_Root::Load(archive, archive.ReadSectionHeader());
}

// Written in the full version 3 layout, each list after its count: two values and one parameter
// give the word, 2, two floats, 1 and one integer.
void KVI_PtclSysPreset::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPreset", 3);
    VX_IOF_Virtual& out = *archive.Stream();
    out.WriteUInt(&presetWord);
    const std::int32_t values = std::int32_t(presetValues.size());
    out.WriteInt(&values);
    for (const float& value : presetValues) out.WriteFloat(&value);
    const std::int32_t parameters = std::int32_t(presetParameters.size());
    out.WriteInt(&parameters);
    for (const auto& parameter : presetParameters) out.WriteUInt(&parameter->value);
    StoreRootSection(archive);
}
