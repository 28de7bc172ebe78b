#pragma once

namespace tilora {

// (left, top, right, bottom), right and bottom exclusive. A rectangle may be "inverted"
// (right < left): layout keeps such values as computed, drawing treats them as empty.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr Rect Shrunk(int d) const { return {left + d, top + d, right - d, bottom - d}; }
  constexpr Rect Moved(int dx, int dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
  constexpr Rect Intersected(const Rect& o) const {
    return {left > o.left ? left : o.left, top > o.top ? top : o.top,
            right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tilora
