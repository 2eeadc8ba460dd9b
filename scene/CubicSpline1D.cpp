/*
 * Turns points into curves and curves into samples that carry a tangent and running lengths. A
 * spline has to be built before it is evaluated: building copies the knots into a table, and
 * evaluation reads only that table. The two-dimensional spline takes its range from its live t
 * list but its values from the built tables, so a changed list needs a new build. Bezier segments
 * go a second way: tessellation fills positions and derivatives index by index, and these are then
 * joined into samples.
 */
#include "scene/CubicSpline1D.h"

#include <algorithm>
#include <cmath>
#include <limits>

void CubicSpline1D::Build(const double* t, const double* y, unsigned n) {
    // The old table goes first, so a rejected input leaves no table and Evaluate gives NaN, not
    // values of the earlier curve.
    table.reset();
    count = 0;
    if (n == 0 || !t || !y) return;
    for (unsigned i = 1; i < n; ++i) {
        // Written as a negated comparison so that NaN is refused as well as equal or falling
        // positions; the divisions by interval widths below rely on it.
        if (!(t[i] > t[i - 1])) return;
    }
    std::unique_ptr<Knot[]> knots(new Knot[n]);
    for (unsigned i = 0; i < n; ++i) {
        knots[i].y = y[i];
        knots[i].t = t[i];
    }
    if (n >= 3) {
        // Second derivatives by a tridiagonal sweep, m(0) = 0; the last row closes the system.
        std::vector<double> alpha(n - 1, 0.0);
        std::vector<double> beta(n - 1, 0.0);
        double hL = 0.0;
        double g = 0.0;
        double f = 0.0;
        // Each row expresses m(i) as alpha(i) * m(i + 1) + beta(i). For t = 0, 1, 2 and y = 0, 1,
        // 0 the one row has g = 4 and f = -12, giving alpha = -0.25 and beta = -3.
        for (unsigned i = 1; i + 1 < n; ++i) {
            hL = t[i] - t[i - 1];
            const double hR = t[i + 1] - t[i];
            g = 2.0 * (hL + hR);
            f = 6.0 * ((y[i + 1] - y[i]) / hR - (y[i] - y[i - 1]) / hL);
            const double z = hL * alpha[i - 1] + g;
            alpha[i] = -hR / z;
            beta[i] = (f - hL * beta[i - 1]) / z;
        }
        // hL, g and f still hold the last interior row, so the end value is solved from them and
        // not set to zero. In the example it is (-12 + 3) / (4 - 0.25) = -2.4, and the back
        // substitution gives m(1) = -2.4 too.
        knots[n - 1].m = (f - hL * beta[n - 2]) / (g + hL * alpha[n - 2]);
        for (unsigned i = n - 2; i >= 1; --i) knots[i].m = alpha[i] * knots[i + 1].m + beta[i];
    }
    // Slope and third derivative belong to the interval on the knot's left, so knot 0 gets none.
    // With two knots both m are zero and b is the plain slope of the line.
    for (unsigned i = n - 1; i >= 1; --i) {
        const double h = t[i] - t[i - 1];
        knots[i].d = (knots[i].m - knots[i - 1].m) / h;
        knots[i].b = (2.0 * knots[i].m + knots[i - 1].m) * h / 6.0 + (y[i] - y[i - 1]) / h;
    }
    table = std::move(knots);
    count = n;
}

double CubicSpline1D::Evaluate(double t) const {
    if (!table) return std::numeric_limits<double>::quiet_NaN();
    if (count == 1) return table[0].y;
    unsigned r;
    if (t <= table[0].t) {
        r = 1;
    } else if (t >= table[count - 1].t) {
        r = count - 1;
    } else {
        unsigned lo = 0;
        unsigned hi = count - 1;
        while (lo + 1 < hi) {
            const unsigned mid = lo + (hi - lo) / 2;
            // Keeps t above the knot at lo and at or below the one at hi, so a hit on a knot picks
            // the interval ending there and returns its value exactly.
            if (t <= table[mid].t) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        r = hi;
    }
    const Knot& k = table[r];
    // Zero or negative inside the table, positive only past the last knot.
    const double s = t - k.t;
    return k.y + k.b * s + k.m * s * s / 2.0 + k.d * s * s * s / 6.0;
}

void ParametricSpline2D::Build() {
    // The shortest list decides, so surplus entries are not read.
    const std::size_t n = std::min({t.size(), x.size(), y.size()});
    xSpline.Build(t.data(), x.data(), static_cast<unsigned>(n));
    ySpline.Build(t.data(), y.data(), static_cast<unsigned>(n));
}

D3DXVECTOR3 ParametricSpline2D::At(float fraction) const {
    if (t.empty()) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const float first = static_cast<float>(t.front());
    const float last = static_cast<float>(t.back());
    // The fraction is not clamped: below 0 or above 1 the end intervals extrapolate.
    const float at = first + (last - first) * fraction;
    return D3DXVECTOR3(static_cast<float>(xSpline.Evaluate(at)),
                       static_cast<float>(ySpline.Evaluate(at)), 0.0f);
}

void ParametricSpline2D::SampleInto(std::vector<D3DXVECTOR3>& positions) const {
    if (t.empty()) return;
    const double first = t.front();
    const double last = t.back();
    const double step = (last - first) / 100.0;
    // A range that is empty (or not a number) would never advance: one position only.
    if (!(step > 0.0) || !std::isfinite(step)) {
        positions.emplace_back(static_cast<float>(xSpline.Evaluate(first)),
                               static_cast<float>(ySpline.Evaluate(first)), 0.0f);
        return;
    }
    // The step is added up, so rounding may carry the last one just past the end and drop that
    // position.
    for (double at = first; at <= last; at += step) {
        positions.emplace_back(static_cast<float>(xSpline.Evaluate(at)),
                               static_cast<float>(ySpline.Evaluate(at)), 0.0f);
    }
}

void TessellateBezierSegment(std::vector<D3DXVECTOR3>& derivatives,
                             std::vector<D3DXVECTOR3>& positions, const D3DXVECTOR3& p0,
                             const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3,
                             int steps) {
    if (steps < 1) steps = 1;
    // A segment ends at t = 1 exactly, hence exactly in p3, so the next one finds its start
    // already there. Two joined segments of 4 steps give 5 + 4 = 9 positions, and the joint keeps
    // the derivative of the earlier segment.
    const int start = (!positions.empty() && positions.back() == p0) ? 1 : 0;
    for (int i = start; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float u = 1.0f - t;
        const float c0 = u * u * u;
        const float c1 = 3.0f * t * u * u;
        const float c2 = 3.0f * t * t * u;
        const float c3 = t * t * t;
        positions.push_back(p0 * c0 + p1 * c1 + p2 * c2 + p3 * c3);
        const float d0 = 3.0f * u * u;
        const float d1 = 6.0f * u * t;
        const float d2 = 3.0f * t * t;
        // Pushed once per position to keep both lists aligned. At t = 0 this is 3 * (p1 - p0),
        // which is zero when the handle is zero.
        derivatives.push_back((p1 - p0) * d0 + (p2 - p1) * d1 + (p3 - p2) * d2);
    }
}

std::vector<KVI_CurveSample> SamplesFromPositions(const std::vector<D3DXVECTOR3>& positions,
                                                  const std::vector<D3DXVECTOR3>& derivatives,
                                                  float* total) {
    std::vector<KVI_CurveSample> samples(positions.size());
    float running = 0.0f;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        samples[i].position = positions[i];
        if (i < derivatives.size()) D3DXVec3Normalize(&samples[i].tangent, &derivatives[i]);
        if (i > 0) {
            const D3DXVECTOR3 chord = positions[i] - positions[i - 1];
            const float length = D3DXVec3Length(&chord);
            running += length;
            // The length is known only at the far end, so it goes to the sample before. Positions
            // 0, 3 and 7 on a line give lengths 3 and 4, accumulated 3 and 7.
            samples[i - 1].segmentLength = length;
            samples[i - 1].accumulatedLength = running;
        }
    }
    if (total) *total = running;
    return samples;
}

void ChordTangentsWhereStill(std::vector<KVI_CurveSample>& samples) {
    const std::size_t n = samples.size();
    if (n < 2) return;
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        if (samples[i].tangent != zero) continue;
        // The last sample has no successor and steps back one; the early return for fewer than two
        // samples keeps i - 1 in range.
        const std::size_t from = i + 1 < n ? i : i - 1;
        const D3DXVECTOR3 chord = samples[from + 1].position - samples[from].position;
        D3DXVec3Normalize(&samples[i].tangent, &chord);
    }
}
