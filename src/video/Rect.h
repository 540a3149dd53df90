// The one rectangle of the display path, in surface or window pixels: left
// and top inclusive, right and bottom exclusive.
#pragma once

#include <algorithm>

namespace vemlo {

struct Rect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const Rect&) const = default;
};

// The common part of a and b; the empty rectangle when they do not meet.
inline Rect Intersect(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
    return r.Empty() ? Rect{} : r;
}

} // namespace vemlo
