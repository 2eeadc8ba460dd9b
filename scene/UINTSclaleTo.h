// UINTSclaleTo<T>: an observable unsigned raw value (percent, hundredths of a second, degrees)
// with a derived value raw * scale + offset that its own callback keeps current. The family fixes
// scale and offset per meaning (TimeParam, KVI_Angle, KVI_SmartAlpha, KVI_JitterMediaPrm,
// MediaSpeedParam, KVI_JitterParam) and groups them (ValueSpreadPair, PercentParams4 and 7).
#pragma once

#include <array>
#include <type_traits>

#include "scene/MediaParam.h"
#include "scene/NumericConvert.h"

class VX_IOF_Archive;

template <class T>
class UINTSclaleTo : public MediaParamT<unsigned int> {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, unsigned char>);

public:
    // Raw 0, scale 1, offset 0, derived 0.
    UINTSclaleTo() : MediaParamT<unsigned int>(0u) { rescaler.Attach(*this, this); }
    UINTSclaleTo(float scale, float offset, unsigned int rawDefault) : UINTSclaleTo() {
        Configure(scale, offset, rawDefault);
    }
    // Scale and offset are copied and the derived value computed afresh from the copied raw.
    UINTSclaleTo(const UINTSclaleTo& other)
        : MediaParamT<unsigned int>(0u), scale(other.scale), offset(other.offset) {
        rescaler.Attach(*this, this);
        value = other.value;
        NotifyChanged(nullptr);
    }
    // Raw value (with the undo copy refreshed), scale and offset, then an announcement.
    UINTSclaleTo& operator=(const UINTSclaleTo& other) {
        AssignValue(other.value);
        scale = other.scale;
        offset = other.offset;
        NotifyChanged(nullptr);
        return *this;
    }

    // Sets scale and offset, derives from the current raw value, then applies the raw default
    // (announced when it differs). Owners of plain members use it to give them their meaning.
    void Configure(float newScale, float newOffset, unsigned int rawDefault) {
        scale = newScale;
        offset = newOffset;
        Rescale();
        SetValue(rawDefault);
    }

    // derived := float(raw) * scale + offset in single precision; a byte keeps the low 8 bits of
    // the result truncated toward zero (so -1 gives 255).
    void Rescale() {
        const float scaled = static_cast<float>(value) * scale + offset;
        if constexpr (std::is_same_v<T, float>) {
            derived = scaled;
        } else {
            derived =
                static_cast<unsigned char>(static_cast<unsigned int>(TruncToInt(scaled)) & 0xFFu);
        }
    }

    T Derived() const { return derived; }
    float Scale() const { return scale; }
    float Offset() const { return offset; }

private:
    T derived{};
    float scale = 1.0f;
    float offset = 0.0f;
    SmartCalbackCtrl<UINTSclaleTo> rescaler{&UINTSclaleTo::Rescale};
};

// Seconds from hundredths of a second.
class TimeParam : public UINTSclaleTo<float> {
public:
    explicit TimeParam(unsigned int rawDefault = 0)
        : UINTSclaleTo<float>(0.01f, 0.0f, rawDefault) {}
};

// Radians from degrees.
class KVI_Angle : public UINTSclaleTo<float> {
public:
    explicit KVI_Angle(unsigned int rawDefault = 0)
        : UINTSclaleTo<float>(0.0174532924f, 0.0f, rawDefault) {}
};

// Opacity 1 - raw/100 from a transparency percentage.
class KVI_SmartAlpha : public UINTSclaleTo<float> {
public:
    explicit KVI_SmartAlpha(unsigned int rawDefault = 0)
        : UINTSclaleTo<float>(-0.01f, 1.0f, rawDefault) {}
};

// Factor 1 - raw/100.
class KVI_JitterMediaPrm : public UINTSclaleTo<float> {
public:
    explicit KVI_JitterMediaPrm(unsigned int rawDefault = 0)
        : UINTSclaleTo<float>(-0.01f, 1.0f, rawDefault) {}
};

// A speed factor (raw 1, scale 1) with the three words of the clock its owner runs on it.
class MediaSpeedParam : public UINTSclaleTo<float> {
public:
    MediaSpeedParam() : UINTSclaleTo<float>(1.0f, 0.0f, 1) {}

    // One clock step of dt seconds: elapsed += dt; step := min(dt, 0.2) * speed; running += step.
    void Advance(float dt);

    float step = 0.0f;
    float running = 0.0f;
    float elapsed = 0.0f;
};

// A value (the base, scale 1) with a jitter factor 1 - raw/100.
class KVI_JitterParam : public UINTSclaleTo<float> {
public:
    KVI_JitterParam() : UINTSclaleTo<float>(1.0f, 0.0f, 0) {}

    UINTSclaleTo<float> jitter{-0.01f, 1.0f, 0};
};

// The value and spread members of KVI_JitterParam as a plain record.
struct ValueSpreadPair {
    UINTSclaleTo<float> value{1.0f, 0.0f, 0};
    UINTSclaleTo<float> spread{-0.01f, 1.0f, 0};
};

// Four fractions in percent (raw 0, 100, 0, 0): an envelope's rise end, fall start, start level
// and end level.
struct PercentParams4 {
    // Each member whose raw value differs is copied and announced, in member order.
    void Assign(const PercentParams4& other);

    UINTSclaleTo<float>& operator[](std::size_t i) { return parts[i]; }
    const UINTSclaleTo<float>& operator[](std::size_t i) const { return parts[i]; }

    std::array<UINTSclaleTo<float>, 4> parts{
        UINTSclaleTo<float>(0.01f, 0.0f, 0), UINTSclaleTo<float>(0.01f, 0.0f, 100),
        UINTSclaleTo<float>(0.01f, 0.0f, 0), UINTSclaleTo<float>(0.01f, 0.0f, 0)};
};

// Seven fractions in percent (raw 0, 0, 100, 100, 0, 0, 1) after the version of their archive form.
struct PercentParams7 {
    PercentParams7();
    PercentParams7(const PercentParams7&) = default;
    PercentParams7& operator=(const PercentParams7&) = default;

    UINTSclaleTo<float>& operator[](std::size_t i) { return parts[i]; }
    const UINTSclaleTo<float>& operator[](std::size_t i) const { return parts[i]; }

    int version = 1;
    std::array<UINTSclaleTo<float>, 7> parts{
        UINTSclaleTo<float>(0.01f, 0.0f, 0),   UINTSclaleTo<float>(0.01f, 0.0f, 0),
        UINTSclaleTo<float>(0.01f, 0.0f, 100), UINTSclaleTo<float>(0.01f, 0.0f, 0),
        UINTSclaleTo<float>(0.01f, 0.0f, 0),   UINTSclaleTo<float>(0.01f, 0.0f, 0),
        UINTSclaleTo<float>(0.01f, 0.0f, 1)};
};

// Four raw values in member order, each applied with announcement when it differs.
void ReadPercentParams4(VX_IOF_Archive& archive, PercentParams4& group);
// The version (read and ignored), then seven raw values applied as for PercentParams4.
void ReadPercentParams7(VX_IOF_Archive& archive, PercentParams7& group);
void WritePercentParams7(VX_IOF_Archive& archive, const PercentParams7& group);
