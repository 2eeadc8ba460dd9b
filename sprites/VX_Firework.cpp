/*
 * Runs a two-level particle system: shells in the primary list, sparks in the secondary. Update
 * advances the clock, Step moves both lists, sheds sparks and launches shells, and WriteQuads
 * turns the result into two parallel batches for Draw. BindRenderObject must have given the object
 * those two batches, or WriteQuads returns without writing. VX_FireworkSimple supplies the motion
 * and fading through LaunchShell and InitParticle, which attach processes to each new particle.
 */
#include "sprites/VX_Firework.h"

#include <algorithm>
#include <limits>

#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

namespace {

IOF_Virtual_ReaderT<VX_FireworkSimple> fireworkReader(u"VX_FireworkSimple");

// Per second to cover a life; a life of no length ends in the first step that takes time.
float RateOver(float life) { return life > 0.0f ? 1.0f / life : 1e30f; }

}  // namespace

VX_Firework::VX_Firework() {
    life.Configure(0.01f, 0.0f, 0);
    rate.Configure(2.0f, 1.0f, 0);
    size.Configure(0.1f, 0.0f, 0);
}

// The shell list is emptied even for a null object; only the batch count needs one.
void VX_Firework::BindRenderObject(VX_ParticlesObj* object) {
    EnsureMaskTarget();
    VX_StaticGenerator::BindRenderObject(object);
    primary.clear();
    if (object) object->SetBatchCount(2);
}

void VX_Firework::Update(float t, VX_ParticlesObj* object) {
    Step(AdvanceGeneratorClock(originSpeed, t));
    WriteQuads(object);
}

// Particles already alive move first, so a shell launched here takes its first step in the next
// update. LiveCount is reported before any births, ahead of the trails and launches that add to
// the lists.
void VX_Firework::Step(float dt) {
    const float now = originSpeed.running;
    UpdateParticleList(primary, dt);
    UpdateParticleList(secondary, dt);
    liveAccount.Hold(LiveCount());
    EmitAlongTrails(now);
    KVI_Timing* line = timing.Current();
    if (timing.Mode() != 0) {
        const int state = line ? line->GetState() : 0;
        if (armed && state != 1) {
            const float period = line ? line->GetPeriod() : 0.0f;
            // A burst has what the list and the allowance give; the rest of it is not fired.
            const std::size_t shells = Births(shellCount.value, primary.size());
            for (std::size_t i = 0; i < shells; ++i) {
                GenParticle shell(position.value.x, position.value.y, position.value.z);
                LaunchShell(shell, period);
                primary.push_back(std::move(shell));
            }
            // Disarmed after one burst, so the remaining updates outside state 1 fire nothing;
            // passing through state 1 arms it again.
            armed = false;
        }
        if (state == 1) armed = true;
    } else if (now > nextLaunch) {
        GenParticle shell(position.value.x, position.value.y, position.value.z);
        LaunchShell(shell, 0.5f);
        if (Births(1, primary.size()) > 0) primary.push_back(std::move(shell));
        // Shells here live 0.5 seconds, so this spacing keeps about shellCount of them in flight:
        // a count of 10 gives one every 0.05 seconds. At most one starts per step, and a launch
        // refused by Births still moves the time on. A count of 0 would divide by zero, so it sets
        // a time that is never reached.
        nextLaunch = shellCount.value ? 0.5f / float(shellCount.value) + now
                                      : std::numeric_limits<float>::infinity();
    }
}

void VX_Firework::WriteQuads(VX_ParticlesObj* object) {
    if (!object || object->BatchCount() < 2) return;
    // Shells are written before sparks, so when the quad limit cuts the total it is the last
    // sparks that go undrawn. Both batches get the same size because k addresses a core and its
    // halo alike.
    const std::size_t total = std::min(primary.size() + secondary.size(),
                                       std::size_t(VX_IndexedMesh<DX_V::PCT>::MaxQuads));
    object->ResizeBatch(0, unsigned(total));
    object->ResizeBatch(1, unsigned(total));
    const bool cores = object->LockBatch(0);
    const bool glows = object->LockBatch(1);
    if (cores && glows) {
        KVI_Timing* line = timing.Current();
        const float fade = line ? line->GetFade() : 1.0f;
        const float glow = glowFactor.Derived();
        unsigned int k = 0;
        const auto write = [&](const GenParticle& p, float alphaFactor) {
            if (k >= total) return;
            const float s = float(coreSize.value) * p.channel[GenParticle::Size];
            QuadVertices core = BuildCenteredQuad(p.position, s, s);
            QuadVertices halo = BuildCenteredQuad(p.position, s * glow, s * glow);
            Paint(core, TintColour(firstColour, alphaFactor));
            Paint(halo, TintColour(secondColour, alphaFactor));
            object->SetQuad(0, k, core);
            object->SetQuad(1, k, halo);
            ++k;
        };
        for (const GenParticle& shell : primary) write(shell, fade * shell.channel[GenParticle::Alpha]);
        // No fade factor here: InitParticle already put the fade at birth into the spark's alpha.
        for (const GenParticle& spark : secondary) write(spark, spark.channel[GenParticle::Alpha]);
    }
    // Whichever of the pair locked is unlocked, also when the other did not.
    if (cores) object->UnlockBatch(0);
    if (glows) object->UnlockBatch(1);
}

void VX_Firework::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawGlowing(renderer, object, {{0, 0}}, {{1, 0}});
}

// The lifetime is the caller's, not the member life, which times the sparks. A period of 0 gives
// the huge rate from RateOver, so the shell ends in its first real step.
void VX_FireworkSimple::LaunchShell(GenParticle& shell, float lifetime) {
    shell.channel[GenParticle::Life] = 0.0f;
    shell.channel[GenParticle::Size] = 1.0f;
    shell.processes.Add(new PLifeConst(RateOver(lifetime)));
    D3DXVECTOR3 velocity;
    RandomDirectionInCone(&velocity, shellSpeed.Derived(), 0.0f, 360.0f);
    shell.processes.Add(new PKinetic(velocity, D3DXVECTOR3(0.0f, gravity.Derived(), 0.0f)));
}

void VX_FireworkSimple::InitParticle(GenParticle& spark, const GenParticle&) {
    KVI_Timing* line = timing.Current();
    spark.channel[GenParticle::Alpha] = line ? line->GetFade() : 1.0f;
    // One rate drives all three processes, so they finish together. With a life of 2 seconds r is
    // 0.5: alpha loses 0.5 per second, and a size value of 3 adds 1.5 per second, 3 in all.
    const float r = RateOver(life.Derived());
    spark.processes.Add(new PLifeConst(r));
    spark.processes.Add(new PSteady(GenParticle::Alpha, 0.0f, 1.0f, -r));
    spark.processes.Add(new PSteady(GenParticle::Size, 0.0f, 1.0f, size.Derived() * r));
    D3DXVECTOR3 velocity;
    RandomDirectionInCone(&velocity, float(platform::Rand()) / 32767.0f * maximumSpeed.Derived(), 0.0f,
                          360.0f);
    spark.processes.Add(new PKinetic(velocity, D3DXVECTOR3(0.0f, 0.0f, 0.0f)));
}

// The read order is the stored format. Gravity is not in this section and keeps its value. The
// base gets the version from its own header, not the one passed in.
bool VX_FireworkSimple::Load(VX_IOF_Archive& archive, int version) {
    shellCount.value = archive.ReadUInt();
    coreSize.value = archive.ReadUInt();
    ReadNotified(archive, shellSpeed);
    ReadNotified(archive, glowFactor);
    if (archive.Failed()) return false;
    return VX_ParticleOriginGenerator::Load(archive, archive.ReadSectionHeader());
}
