// The overlap sweep of square boxes sorted by their lower edge: for each box i in order it
// offers the later boxes j whose lower edge is not above i's upper edge and whose x extents
// meet i's, in order, until the offer declines. Boxes are bucketed into columns at least two
// of the widest radii wide, so a box only looks at the later boxes of its own band in its own
// and the two neighbouring columns: linear in the number of boxes for a bounded density.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct OverlapBox {
    float x = 0, y = 0, r = 0;  // centre and half size

    float Lower() const { return y - r; }
    float Upper() const { return y + r; }
};

// The two boxes' x extents meet (or touch).
inline bool XExtentsMeet(const OverlapBox& a, const OverlapBox& b) {
    return !(b.x - b.r > a.x + a.r || a.x - a.r > b.x + b.r);
}

class OverlapSweep {
public:
    // Boxes sorted ascending by Lower(). Offer (i, j) returns false to end the walk for i. The
    // pairs are offered in exactly the order of the plain walk over every later box.
    template <class Offer>
    void Run(const std::vector<OverlapBox>& boxes, Offer&& offer) {
        if (!MakeColumns(boxes)) {
            RunPlain(boxes, offer);
            return;
        }
        const std::size_t n = boxes.size();
        for (std::size_t i = 0; i < n; ++i) {
            Gather(boxes, i);
            for (std::uint32_t j : candidates)
                if (!offer(i, std::size_t(j))) break;
        }
    }

    template <class Offer>
    static void RunPlain(const std::vector<OverlapBox>& boxes, Offer&& offer) {
        const std::size_t n = boxes.size();
        for (std::size_t i = 0; i < n; ++i) {
            const OverlapBox& a = boxes[i];
            for (std::size_t j = i + 1; j < n; ++j) {
                const OverlapBox& b = boxes[j];
                if (b.Lower() > a.Upper()) break;
                if (!XExtentsMeet(a, b)) continue;
                if (!offer(i, j)) break;
            }
        }
    }

private:
    // Buckets the boxes into columns; false when the plain walk is as good (few boxes) or the
    // only sound one (a coordinate that is not a finite number).
    bool MakeColumns(const std::vector<OverlapBox>& boxes);
    // The candidates of box i in ascending order.
    void Gather(const std::vector<OverlapBox>& boxes, std::size_t i);

    std::vector<std::uint32_t> column;   // of each box
    std::vector<std::uint32_t> start;    // first member of each column in `members`, and the end
    std::vector<std::uint32_t> members;  // box indices, column by column, ascending
    std::vector<std::uint32_t> cursor;   // per column: the first member not before the box
    std::vector<std::uint32_t> candidates;
};
