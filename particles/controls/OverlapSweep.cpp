#include "particles/controls/OverlapSweep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Below this many boxes the plain walk costs less than making the columns.
constexpr std::size_t MinColumnBoxes = 64;

}  // namespace

bool OverlapSweep::MakeColumns(const std::vector<OverlapBox>& boxes) {
    const std::size_t n = boxes.size();
    if (n < MinColumnBoxes || n >= std::numeric_limits<std::uint32_t>::max()) return false;
    float xmin = boxes[0].x, xmax = boxes[0].x, rmax = boxes[0].r;
    for (const OverlapBox& b : boxes) {
        if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.r)) return false;
        xmin = std::min(xmin, b.x);
        xmax = std::max(xmax, b.x);
        rmax = std::max(rmax, b.r);
    }
    // Boxes that meet lie at most two of the widest radii apart, so within neighbouring
    // columns; a column is never narrower than the spread over the box count, so there are
    // at most n + 1 of them.
    const double spread = double(xmax) - double(xmin);
    double width = std::max(2.0 * double(rmax), spread / double(n));
    if (!(width > 0.0)) width = 1.0;
    if (!std::isfinite(width)) return false;
    const std::size_t columns = std::min(std::size_t(spread / width) + 1, n + 1);
    column.resize(n);
    start.assign(columns + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = std::min(std::size_t((double(boxes[i].x) - double(xmin)) / width), columns - 1);
        column[i] = std::uint32_t(c);
        ++start[c + 1];
    }
    for (std::size_t c = 0; c < columns; ++c) start[c + 1] += start[c];
    members.resize(n);
    cursor.assign(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) members[cursor[column[i]]++] = std::uint32_t(i);
    cursor.assign(start.begin(), start.end() - 1);
    return true;
}

void OverlapSweep::Gather(const std::vector<OverlapBox>& boxes, std::size_t i) {
    candidates.clear();
    const OverlapBox& a = boxes[i];
    const float upper = a.Upper();
    const std::size_t c = column[i];
    const std::size_t last = std::min(c + 1, cursor.size() - 1);
    int sources = 0;
    for (std::size_t cc = c > 0 ? c - 1 : 0; cc <= last; ++cc) {
        std::uint32_t p = cursor[cc];
        const std::uint32_t end = start[cc + 1];
        while (p < end && members[p] <= i) ++p;
        cursor[cc] = p;
        const std::size_t before = candidates.size();
        for (; p < end; ++p) {
            const std::uint32_t j = members[p];
            // Sorted by the lower edge: the rest of the column lies above the band too.
            if (boxes[j].Lower() > upper) break;
            if (XExtentsMeet(a, boxes[j])) candidates.push_back(j);
        }
        if (candidates.size() > before) ++sources;
    }
    if (sources > 1) std::sort(candidates.begin(), candidates.end());
}
