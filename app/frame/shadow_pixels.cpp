/*
 * Computes a soft shadow as premultiplied 32-bit pixels from the row spans of a shape. Render
 * moves the spans into image coordinates, shrinks them if sharpness exceeds size, and stamps a
 * round, fading kernel along the outline. Filling the interior and clearing what the parent covers
 * come last, because they overwrite stamped pixels.
 */
#include "frame/shadow_pixels.h"

#include <algorithm>
#include <cmath>

namespace shadow_pixels {

// COLORREF keeps red in its lowest byte, the image in bits 16 to 23. Division rounds down: red 200
// at alpha 128 gives 100. The top byte stays zero for the caller to add the alpha.
uint32_t PremultiplyColor(COLORREF color, unsigned alpha) {
    return (GetRValue(color) * alpha / 255) << 16 | (GetGValue(color) * alpha / 255) << 8 |
           (GetBValue(color) * alpha / 255);
}

namespace {

class Image {
public:
    Image(int w, int h) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, 0) {}
    // Writes outside the image are skipped.
    void Set(int x, int y, uint32_t v) {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_px[static_cast<size_t>(y) * m_w + x] = v;
    }
    // Alpha sits in the top byte, so where stamps overlap the densest pixel wins and nothing adds
    // up.
    void Max(int x, int y, uint32_t v) {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h) {
            uint32_t& p = m_px[static_cast<size_t>(y) * m_w + x];
            if (v > p) p = v;
        }
    }
    std::vector<uint32_t> Take() { return std::move(m_px); }

private:
    int m_w, m_h;
    std::vector<uint32_t> m_px;
};

}  // namespace

std::vector<uint32_t> Render(const std::vector<Span>& parentRows, int W, const Settings& st) {
    const int S = st.size, P = st.sharpness, D = st.darkness, X = st.xOffset, Y = st.yOffset;
    const int H = static_cast<int>(parentRows.size());
    const int Ws = W + 2 * S, Hs = H + 2 * S;
    if (Ws <= 0 || Hs <= 0) return {};
    Image image(Ws, Hs);
    const Span empty{W + S, S};

    // Shadow rows with one sentinel row before and after: index r + 1.
    std::vector<Span> rows(static_cast<size_t>(Hs) + 2, empty);
    for (int r = 0; r < Hs; ++r) {
        const int y = r - S;
        if (y >= 0 && y < H) rows[r + 1] = Span{parentRows[y].left + S, parentRows[y].right + S};
    }
    // Each pass trims one pixel all round: a row is cut to what it shares with both neighbours,
    // then by one at each end. An empty neighbour empties the row, which trims top and bottom. P 5
    // with S 3 takes two passes.
    for (int pass = 0; pass < P - S; ++pass) {
        std::vector<Span> eroded = rows;
        for (int r = 1; r <= Hs; ++r) {
            eroded[r].left = std::max({rows[r - 1].left, rows[r].left, rows[r + 1].left}) + 1;
            eroded[r].right = std::min({rows[r - 1].right, rows[r].right, rows[r + 1].right}) - 1;
        }
        rows.swap(eroded);
    }
    auto at = [&](int r) -> const Span& { return rows[r + 1]; };

    const int K = std::max(P, S);
    // C is the radius of full darkness and K the kernel's reach: S 8 and P 5 give C 3 and K 8.
    const int C = S > P ? S - P : 0;
    const int side = 2 * K + 1;
    std::vector<uint32_t> kernel(static_cast<size_t>(side) * side, 0);
    for (int j = -K; j <= K; ++j)
        for (int i = -K; i <= K; ++i) {
            // With D 70, P 5 and C 0, alpha is 70 at distance 0, 35 at 3 and 11 at 5; beyond K it
            // stays 0.
            const double d = std::sqrt(static_cast<double>(i * i + j * j));
            unsigned alpha = 0;
            if (d < C)
                alpha = static_cast<unsigned>(D);
            else if (d <= K)
                alpha = static_cast<unsigned>(static_cast<int>((1 - (d - C) / (P + 1)) * D)) & 0xFF;
            if (alpha) kernel[(j + K) * side + (i + K)] = alpha << 24 | PremultiplyColor(st.color, alpha);
        }
    auto stamp = [&](int cx, int cy) {
        for (int j = -K; j <= K; ++j)
            for (int i = -K; i <= K; ++i) image.Max(cx + i, cy + j, kernel[(j + K) * side + (i + K)]);
    };

    for (int r = K; r <= Hs - K - 1; ++r) {
        const int a = at(r).left, b = at(r).right;
        if (a >= b) continue;
        int x = a;
        // Only the outline is stamped: from the left edge until both neighbour rows have begun,
        // then from where the first of them ends. A rectangle's middle rows get just their two end
        // pixels; a row beside an empty one is stamped throughout.
        for (; x < std::min(b, std::max(at(r - 1).left, at(r + 1).left) + 1); ++x) stamp(x, r);
        const int jump = std::min(at(r - 1).right, at(r + 1).right) - 1;
        if (jump >= x) x = jump;
        for (; x <= b - 1; ++x) stamp(x, r);
    }

    const uint32_t fill = static_cast<uint32_t>(D) << 24 | PremultiplyColor(st.color, static_cast<unsigned>(D));
    // With S 5, K 5 and H 200 this covers rows 5 to 204 at Y 0, and 2 to 204 at Y 3, where the
    // parent reaches further up.
    const int first = std::min(K, std::max(S - Y, 0));
    const int last = std::max(std::min(H + S - Y, Hs), Hs - K);
    for (int j = first; j < last; ++j) {
        const int a = at(j).left, b = at(j).right;
        const int y = j + Y - S;
        if (y < 0 || y >= H) {
            for (int x = a; x < b; ++x) image.Set(x, j, fill);
            continue;
        }
        // The parent's span in image columns: with S 5 and X 2, its left edge 0 falls on column 3.
        const int under = S + parentRows[y].left - X, underEnd = S + parentRows[y].right - X;
        for (int x = a; x < std::min(b, under); ++x) image.Set(x, j, fill);
        for (int x = std::max(under, 0); x < std::min(underEnd, Ws); ++x) image.Set(x, j, 0);
        for (int x = std::max(a, underEnd); x < b; ++x) image.Set(x, j, fill);
    }
    return image.Take();
}

}  // namespace shadow_pixels
