// KVI_PtclSysPreset: a particle tree saved as a preset. It plays exactly like its root and keeps
// the preset's stored word, values and parameters, which nothing reads while playing.
#pragma once

#include <memory>
#include <vector>

#include "particles/engine/KVI_PSTree_Root.h"

class KVI_PtclSysPreset : public KVI_PSTree_Root {
public:
    KVI_PtclSysPreset() = default;
    KVI_PtclSysPreset(const KVI_PtclSysPreset& other);

    void Store(VX_IOF_Archive& archive) const override;
    int GetCategory() override { return 3; }
    KVI_PSTree_Root* Clone() const override { return new KVI_PtclSysPreset(*this); }
    bool Load(VX_IOF_Archive& archive, int version);

    std::uint32_t presetWord = 0;
    std::vector<float> presetValues;
    std::vector<std::unique_ptr<MediaParamT<unsigned int>>> presetParameters;
};
