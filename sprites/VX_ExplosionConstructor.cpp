/*
 * Animates and shades a fireball whose sprites share one centre point. For each sprite,
 * UpdateSprite advances an explosion clock from the view clock, then sets size and alpha from the
 * time line's state. SetupEffect turns that clock into a scroll and hands the effect two pairs of
 * noise offsets with the position inside the current second. ReloadResources has to come first,
 * because it fetches the effect and both textures and draws the first pair.
 */
#include "sprites/VX_ExplosionConstructor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "player/VX_DocResManager.h"
#include "scene/NumericConvert.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"

VX_ExplosionConstructor::VX_ExplosionConstructor() {
    driftSpeed.Configure(0.005f, 0.0f, 50u);
    spriteSize.value = 250;
    viewSpeed.value = 100;
}

// A member left out of this list takes its default in every clone, so a new field must be added
// here too. The drift speed and the offset arrays are copied in the body.
VX_ExplosionConstructor::VX_ExplosionConstructor(const VX_ExplosionConstructor& o)
    : VX_StatBaseFXCtrl(o),
      noise1(o.noise1),
      noise2(o.noise2),
      noise3(o.noise3),
      drift(o.drift),
      seed(o.seed),
      random(o.random),
      secondColour(o.secondColour),
      gradientTexture(o.gradientTexture),
      noiseTexture(o.noiseTexture),
      lastWholeSecond(o.lastWholeSecond),
      drawCount(o.drawCount),
      clockStep(o.clockStep),
      clockTotal(o.clockTotal),
      clockLast(o.clockLast),
      seededState(o.seededState),
      seededFor(o.seededFor) {
    // Same figures as in the default constructor; changing one place alone would make a clone
    // differ from its source.
    driftSpeed.Configure(0.005f, 0.0f, 50u);
    driftSpeed.SetValue(o.driftSpeed.value);
    std::copy(o.previousOffsets, o.previousOffsets + 2, previousOffsets);
    std::copy(o.currentOffsets, o.currentOffsets + 2, currentOffsets);
}

bool VX_ExplosionConstructor::Load(VX_IOF_Archive& archive, int version) {
    noise1.SetValue(archive.ReadUInt());
    noise2.SetValue(archive.ReadUInt());
    noise3.SetValue(archive.ReadUInt());
    drift.value = archive.ReadUInt();
    drift.Update();
    driftSpeed.SetValue(archive.ReadUInt());
    unsigned int legacy[5] = {0, 0, 0, 0, 0};
    // These five values lie between drift speed and seed, so they must be consumed here to keep
    // the later reads aligned.
    if (version < 2)
        for (unsigned int& t : legacy) t = archive.ReadUInt();
    seed.value = archive.ReadUInt();
    random.value = archive.ReadLong();
    secondColour.value = COLORREF(archive.ReadInt());
    if (archive.Failed()) return false;
    if (!VX_StatBaseFXCtrl::Load(archive, archive.ReadSectionHeader())) return false;
    if (version < 2) {
        // Done after the base section, so this timing replaces whatever that section set. If the
        // cast fails, the holder frees the object and the loaded timing stays.
        std::unique_ptr<KVI_Timing> made(CreateTimeLine(u"KVI_RandomTimeLine"));
        if (auto* line = dynamic_cast<KVI_RandomTimeLine*>(made.get())) {
            made.release();
            // Milliseconds into hundredths of a second.
            const unsigned int off = (legacy[3] + legacy[4]) / 10, on = legacy[1] / 10;
            // Equal low and high ends make the random range a fixed duration. Legacy values 300,
            // 1500, 200, 700, 300 give off 100, on 150, fade-in 30 and fade-out 20.
            line->hiddenRange.low.AssignValue(off);
            line->hiddenRange.high.AssignValue(off);
            line->shownRange.low.AssignValue(on);
            line->shownRange.high.AssignValue(on);
            line->fadeInTime.SetValue(legacy[0] / 10);
            line->fadeOutTime.SetValue(legacy[2] / 10);
            timing.value = TimingRandom;
            timing.SetTimeLine(line);
        }
    }
    return !archive.Failed();
}

// A draw count of 1 makes the next seeded NextOffsets start from the seed again, so the sequence
// repeats. lastWholeSecond stays, as it follows the view clock, which is not reset here.
void VX_ExplosionConstructor::ResetNoise() {
    previousOffsets[0] = previousOffsets[1] = 0.0f;
    currentOffsets[0] = currentOffsets[1] = 0.0f;
    drawCount = 1;
    clockLast = 0.0f;
    clockTotal = 0.0f;
}

void VX_ExplosionConstructor::Restart() { ResetNoise(); }

namespace {

ComHolder<IDirect3DTexture9> CurrentFrame(VX_DocResManager* document,
                                          const VX_ImageFileLink& link) {
    if (!document || link.GetPath().empty()) return {};
    DocImageFrames& frames = document->GetAnimatedTexture(link);
    IDirect3DTexture9* t = frames.CurrentTexture();
    // The added reference belongs to the returned holder; the document's frames keep their own.
    if (t) t->AddRef();
    return ComHolder<IDirect3DTexture9>(t);
}

float UnitDraw() { return float(platform::Rand()) / float(platform::RandMax); }

}  // namespace

void VX_ExplosionConstructor::ReloadResources() {
    VX_StatBaseFXCtrl::ReloadResources();
    VX_DocResManager* document = GetCurrentResManager();
    gradientTexture = CurrentFrame(document, image);
    noiseTexture = CurrentFrame(document, secondImage);
    // Without this draw the first second would use zero offsets. In seeded mode it also uses up
    // one pair of the sequence.
    NextOffsets();
}

// In seeded mode call 1 reseeds and takes pair 1, and call 2 resumes for pair 2. If the seed
// changes while drawCount is 4, the new sequence is reseeded, three pairs are discarded and the
// fourth is used. Free mode leaves drawCount and the saved state alone.
void VX_ExplosionConstructor::NextOffsets() {
    if (random.value != 0) {
        currentOffsets[0] = UnitDraw();
        currentOffsets[1] = UnitDraw();
        return;
    }
    // Reseeding and drawing drawCount pairs ends on the pair after the drawCount - 1 already
    // drawn: start where they left the generator (a fresh sequence from the seed itself).
    if (drawCount <= 1 || seededFor != seed.value) {
        platform::SeedRand(seed.value);
        for (int i = 1; i < drawCount; ++i) {
            UnitDraw();
            UnitDraw();
        }
    } else {
        // Other effects draw from the same generator between calls, so its state is put back
        // before going on.
        platform::SeedRand(seededState);
    }
    currentOffsets[0] = UnitDraw();
    currentOffsets[1] = UnitDraw();
    seededState = platform::RandState();
    seededFor = seed.value;
    drawCount += 1;
}

// With several sprites in one update, the first takes the whole time step and the rest see a step
// of zero, so the clock advances once.
void VX_ExplosionConstructor::UpdateSprite(SpriteRecord& s) {
    const float t = viewTotal;
    // A view clock that has gone back gives a zero step instead of a negative one.
    if (t < clockLast) clockLast = t;
    float step = t - clockLast;
    clockLast = t;
    // Limits the jump after a stall or a reset: with clockLast at 0 and the view clock at 7, the
    // step is 0.2, not 7.
    if (step > 0.2f) step = 0.2f;
    clockStep = step * driftSpeed.Derived();
    clockTotal += clockStep;

    const KVI_Timing* line = timing.Current();
    const int state = line ? line->GetState() : TimeLineShown;
    const float fade = line ? line->GetFade() : 1.0f;
    // Comes after the clock lines so that it also clears what they have just added.
    if (state == TimeLineHidden) ResetNoise();
    s.position = centre.value;
    float growth = 1.0f;
    if (state == TimeLineFadingIn) {
        // Alpha is full from a fade of 0.2 on, while growth runs from 0.25 to 1 over the whole
        // fade-in. At fade 0.1, alpha is halved and growth is 0.325.
        const float alphaFactor = std::min(5.0f * fade, 1.0f);
        s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * alphaFactor)),
                                colour.value);
        growth = 0.75f * fade + 0.25f;
    }
    const float half = state == TimeLineHidden ? 0.0f : float(spriteSize.value / 2) * growth;
    s.halfWidth = half;
    s.halfHeight = half;
}

bool VX_ExplosionConstructor::SetupEffect(VX_ABRender*, ParticleGeomArray&) {
    if (!effect) return false;
    const COLORREF c1 = colour.value, c2 = secondColour.value;
    const float color1[3] = {GetRValue(c1) / 255.0f, GetGValue(c1) / 255.0f,
                             GetBValue(c1) / 255.0f};
    const float color2[3] = {GetRValue(c2) / 255.0f, GetGValue(c2) / 255.0f,
                             GetBValue(c2) / 255.0f};
    const float params[3] = {noise1.Derived(), noise2.Derived(), noise3.Derived()};

    double whole = 0.0;
    const float f = float(std::modf(double(viewTotal), &whole));
    // One pair is drawn however many seconds have passed: a jump from 3 to 6 still draws one. The
    // current pair must be saved before NextOffsets overwrites it.
    if (float(whole) > lastWholeSecond) {
        previousOffsets[0] = currentOffsets[0];
        previousOffsets[1] = currentOffsets[1];
        NextOffsets();
        lastWholeSecond = float(whole);
    }
    const float sx = -(drift.Direction().x * clockTotal);
    const float sy = -(drift.Direction().y * clockTotal);
    const KVI_Timing* line = timing.Current();
    const int state = line ? line->GetState() : TimeLineShown;
    const float fade = line ? line->GetFade() : 1.0f;
    const float phase3 = state == TimeLineFadingOut ? 1.0f - fade : 0.0f;
    // Falls from 2 at fade 0 to 0 at fade 1, and is 0 outside the fade-in.
    const float phase1 = state == TimeLineFadingIn ? 2.0f * (1.0f - fade) : 0.0f;

    // Both pairs get the same scroll, so they drift together.
    const float shift[4] = {previousOffsets[0] + sx, previousOffsets[1] + sy,
                            currentOffsets[0] + sx, currentOffsets[1] + sy};
    // The two parts sum to 1: a view clock of 4.25 gives 0.25 and 0.75.
    const float time[2] = {f, 1.0f - f};
    const float phase3rd[2] = {phase3, 1.0f - phase3};
    effect->SetTechnique("Main");
    effect->SetTexture("GradientTex", gradientTexture.Get());
    effect->SetTexture("NoiseTex", noiseTexture.Get());
    effect->SetFloatArray("color1", color1, 3);
    effect->SetFloatArray("color2", color2, 3);
    effect->SetFloatArray("noise_shift", shift, 4);
    effect->SetFloatArray("noise_params", params, 3);
    effect->SetFloatArray("time", time, 2);
    effect->SetFloatArray("phase_3rd", phase3rd, 2);
    effect->SetFloat("phase_1st", phase1);
    return true;
}
