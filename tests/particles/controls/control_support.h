// Shared pieces of the particle-control tests: a small control of the test's own that emits a
// given number of particles per step at given places, and the object sections a stored
// control ends with.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "scene/KVI_Timing.h"
#include "tools/ArchiveWriter.h"

namespace controls_test {

using tools::ArchiveWriter;

// Emits `perStep` particles each step at `where` (the particle's number within the step),
// with the standard set-up and an age routine of `life` seconds, appended at the end, each step
// taking `stepCost` at the least. Records every dt its newborns are first stepped with.
class TestControl : public KVI_ParticleSystemCtrl {
public:
    KVI_ParticleSystemCtrl* Clone() const override { return new TestControl(*this); }
    void BindRenderObject(KVI_ParticleSystemMech* mech) override {
        KVI_ParticleSystemCtrl::BindRenderObject(mech);
        mech->SetLayerCount(1);
    }
    RoutineParticleList EmitParticles(float dt) override {
        ++emissions;
        if (stepCost.count() > 0) std::this_thread::sleep_for(stepCost);
        RoutineParticleList born;
        for (int i = 0; i < perStep; ++i) {
            ParticleHolder& p = born.AddParticle(where ? where(i) : D3DXVECTOR3(0, 0, 0));
            params.InitParticle(p, RoutineHolder(new IPR_ConstantAge(life)));
            if (recordFirstStep) {
                auto* first = new FirstStep(&firstSteps);
                p->AddRoutine(RoutineHolder(first), false);
            }
            particles.Append(p);
        }
        return born;
    }
    float PreWarmTime() override { return preWarm; }

    int perStep = 0;
    float life = 1.0f;
    float preWarm = 5.0f;
    bool recordFirstStep = false;
    // How long each step takes besides its work (a heavy control).
    std::chrono::milliseconds stepCost{0};
    std::function<D3DXVECTOR3(int)> where;
    int emissions = 0;
    std::vector<float> firstSteps;

private:
    class FirstStep final : public InnerParticleRoutine {
    public:
        explicit FirstStep(std::vector<float>* out) : out(out) {}
        bool Update(float dt, RoutineParticle&) override {
            if (out) out->push_back(dt);
            out = nullptr;
            return true;
        }
        std::vector<float>* out;
    };
};

// A time line of fixed fade and period, shown.
class FixedTimeLine final : public KVI_Timing {
public:
    FixedTimeLine(float fadeValue, float periodValue) : fadeValue(fadeValue), periodValue(periodValue) {}
    float GetFade() const override { return fadeValue; }
    float GetPeriod() const override { return periodValue; }
    float fadeValue, periodValue;
};

// The scene-object sections: name, parallax, the data section, a continuous time line.
inline ArchiveWriter& ObjectTail(ArchiveWriter& w) {
    w.Header("VX_ABObj_Constructor", 4).WString(u"particles").UInt(100);
    w.Header("KVI_RenderObjData", 1).Guid(GUID{0x77, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}});
    w.Header("KVI_SmartTiming", 1).Long(0).Long(0).Long(0);
    return w.Header("KVI_ContinuesTimeLine", 1).Header("KVI_Timing", 1);
}

}  // namespace controls_test
