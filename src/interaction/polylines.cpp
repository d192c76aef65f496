/*
 * Converts each map vertex at indices 1..n to canvas units through the view, then joins
 * consecutive vertices with the line primitive. The area variant fills the polygon first and then
 * draws its edges. Both first cut n down to what the two arrays can actually index.
 */
#include "interaction/polylines.h"

#include "maps/primitives.h"

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

// n limited to what both arrays hold at indices 1..n.
int usable(int n, std::span<const double> X, std::span<const double> Y) {
  // Index 0 is never used, so arrays of sizes 5 and 4 hold vertices 1..3. Empty arrays give -1
  // here.
  const auto held = static_cast<long long>(std::min(X.size(), Y.size())) - 1;
  // The count is held between 0 and the held count, so n = 10 with those arrays becomes 3, and a
  // negative n becomes 0.
  return static_cast<int>(std::clamp<long long>(n, 0, std::max<long long>(held, 0)));
}

}  // namespace

void sen_out(DeviceContext& dc, MapView& view, int n, std::span<const double> X, std::span<const double> Y,
             int width, int colour) {
  n = usable(n, X, Y);
  if (n < 2) return;
  // One slot more than n, so the 1-based vertex indices line up with the input and slot 0 stays
  // unused.
  std::vector<float> px(static_cast<size_t>(n) + 1), py(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) view.henkan_px(X[static_cast<size_t>(i)], Y[static_cast<size_t>(i)], px[i], py[i]);
  for (int i = 2; i <= n; ++i) ld(dc, px[i - 1], py[i - 1], px[i], py[i], 0, width, colour);
}

void kakomi_out(DeviceContext& dc, MapView& view, int n, std::span<const double> X, std::span<const double> Y,
                int fillColour, int outlineColour) {
  n = std::min(usable(n, X, Y), kMaxPolygonVertices);
  // Fewer than two vertices make no polygon (nothing visible).
  if (n < 2) return;
  std::vector<float> px(static_cast<size_t>(n) + 1), py(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) view.henkan_px4(X[static_cast<size_t>(i)], Y[static_cast<size_t>(i)], px[i], py[i]);
  // The fill goes first so the outline edges land on top of it.
  LPAT(dc, n, px, py, 0, 1, fillColour);
  for (int i = 2; i <= n; ++i) ld(dc, px[i - 1], py[i - 1], px[i], py[i], 0, 1, outlineColour);
}

}  // namespace vantrel
