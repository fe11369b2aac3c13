// The sweep-line Voronoi generator on its own: small diagrams whose answer is known, then brute
// force over random site sets (every segment sound, every bisector piece present), and input
// that is hard on such generators (duplicates, collinear runs, tiny and huge extents, failed
// allocations).

#include "modes/VoronoiDiagramGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Clipping limits in the order generateVoronoi() takes them, lower bound first. size() is the
// longer side, and the brute-force tolerance grows with it: a box from -2 to 22 has size 24, so
// the tolerance there is 1e-4 * 24 = 0.0024.
struct Box {
    float x0, x1, y0, y1;
    float size() const { return std::max(x1 - x0, y1 - y0); }
};

// One edge copied out of the generator: its two end points and the indexes of the two sites it
// separates. The indexes refer to the xs and ys given to the run, so a test can look the sites up
// again.
struct Seg {
    float x1, y1, x2, y2;
    int s1, s2;
};

// Runs the generator and walks its linked edge list into a vector. Only the length of xs is passed
// on, so ys must be as long. The return value is dropped; a test that cares about failure asks
// g.failed() afterwards.
std::vector<Seg> run(VoronoiDiagramGenerator& g, const std::vector<float>& xs, const std::vector<float>& ys,
                     const Box& box, float minDist = 0.0f) {
    g.generateVoronoi(xs.data(), ys.data(), static_cast<int>(xs.size()), box.x0, box.x1, box.y0, box.y1, minDist);
    std::vector<Seg> out;
    for (const auto* e = g.firstEdge(); e; e = e->next) out.push_back({e->x1, e->y1, e->x2, e->y2, e->site1, e->site2});
    return out;
}

// Uses a generator that dies at the return. That is fine because the segments are copies and hold
// no pointer into its edge list.
std::vector<Seg> run(const std::vector<float>& xs, const std::vector<float>& ys, const Box& box, float minDist = 0.0f) {
    VoronoiDiagramGenerator g;
    return run(g, xs, ys, box, minDist);
}

// Squared distance, in double although the sites are float, so that the check's own rounding stays
// well below the tolerances it is compared with.
double d2(double ax, double ay, double bx, double by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

// Projects the point onto the segment's line and clamps the result to the segment, so beyond an
// end the distance is that to the end. For (0,0)-(2,0) and the point (3,1), t = 6/4 is cut to 1
// and the distance is sqrt(2). A segment of zero length takes t = 0 instead of dividing by zero.
double pointSegment(double px, double py, const Seg& s) {
    const double vx = s.x2 - s.x1, vy = s.y2 - s.y1;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0.0 ? ((px - s.x1) * vx + (py - s.y1) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::sqrt(d2(px, py, s.x1 + t * vx, s.y1 + t * vy));
}

// Exact comparison: both ends must carry the same limit of the same side. A segment that only
// touches the box with one end, or runs from one side to another, does not count.
bool onBoundary(const Seg& s, const Box& b) {
    return (s.x1 == b.x0 && s.x2 == b.x0) || (s.x1 == b.x1 && s.x2 == b.x1) || (s.y1 == b.y0 && s.y2 == b.y0) ||
           (s.y1 == b.y1 && s.y2 == b.y1);
}

// Every segment is finite and inside the box, and does not lie on the box's boundary.
void expectInsideBox(const std::vector<Seg>& segs, const Box& b, int n) {
    for (const Seg& s : segs) {
        // A failed ASSERT leaves this helper only; the calling test goes on.
        for (float v : {s.x1, s.y1, s.x2, s.y2}) ASSERT_TRUE(std::isfinite(v));
        EXPECT_TRUE(s.x1 >= b.x0 && s.x1 <= b.x1 && s.x2 >= b.x0 && s.x2 <= b.x1);
        EXPECT_TRUE(s.y1 >= b.y0 && s.y1 <= b.y1 && s.y2 >= b.y0 && s.y2 <= b.y1);
        EXPECT_FALSE(onBoundary(s, b));
        // The site indexes are later used as subscripts into the n sites, and a site has no
        // bisector with itself.
        EXPECT_TRUE(s.s1 >= 0 && s.s1 < n && s.s2 >= 0 && s.s2 < n);
        EXPECT_NE(s.s1, s.s2);
    }
}

// ---- Known diagrams -----------------------------------------------------------------------------

TEST(VoronoiGenerator, TwoSitesGiveTheirBisectorClippedToTheBox) {
    const Box box{-10, 10, -10, 10};
    // The bisector runs through the midpoint (0, 0.25) with slope -4, so it leaves the box at
    // about (-2.44, 10) and (2.56, -10).
    const auto segs = run({-1.0f, 1.0f}, {0.0f, 0.5f}, box);
    ASSERT_EQ(segs.size(), 1u);
    const Seg& s = segs[0];
    // Compared as sets, because either site may be named first.
    EXPECT_EQ(std::set<int>({s.s1, s.s2}), std::set<int>({0, 1}));
    // Both ends equidistant from the two sites, and on the box.
    for (auto [x, y] : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}}) {
        // These are squared distances of about 100, so 1e-3 here means about 5e-5 in plain
        // distance.
        EXPECT_NEAR(d2(x, y, -1, 0), d2(x, y, 1, 0.5), 1e-3);
        EXPECT_TRUE(std::fabs(std::fabs(x) - 10.0f) < 1e-4f || std::fabs(std::fabs(y) - 10.0f) < 1e-4f);
    }
}

TEST(VoronoiGenerator, KnownShapes) {
    struct Case {
        std::string name;
        std::vector<float> xs, ys;
        std::size_t segments;
    };
    // Sites on one line share a segment only with the next one: the bisector of the first and last
    // lies hidden behind the middle site, which leaves 2. Two equal sites have no bisector, so 0.
    // The triangle's three bisectors meet at (1, 0.75), inside the box, and each gives one segment
    // from there.
    const std::vector<Case> cases = {
        {"one site", {3.0f}, {2.0f}, 0},
        {"three in a row", {0.0f, 1.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, 2},
        {"three in a column", {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 2.0f}, 2},
        {"three on a diagonal", {0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 2.0f}, 2},
        {"a duplicate pair", {0.0f, 0.0f}, {1.0f, 1.0f}, 0},
        {"triangle", {0.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 2.0f}, 3},
    };
    const Box box{-5, 5, -5, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segs = run(c.xs, c.ys, box);
        EXPECT_EQ(segs.size(), c.segments);
        expectInsideBox(segs, box, static_cast<int>(c.xs.size()));
    }
    // Three in a row: two parallel segments (both vertical).
    const auto row = run({0.0f, 1.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, box);
    ASSERT_EQ(row.size(), 2u);
    // The segments stand halfway between the sites, at x = 0.5 and x = 1.5.
    for (const Seg& s : row) EXPECT_NEAR(s.x1, s.x2, 1e-5);
}

TEST(VoronoiGenerator, NoSitesGiveNothing) {
    VoronoiDiagramGenerator g;
    float x = 0, y = 0;
    // No sites is a success with an empty list, not a failure, and a negative count is treated the
    // same way.
    EXPECT_TRUE(g.generateVoronoi(&x, &y, 0, 0, 1, 0, 1, 0));
    EXPECT_EQ(g.firstEdge(), nullptr);
    EXPECT_TRUE(g.generateVoronoi(&x, &y, -3, 0, 1, 0, 1, 0));
    EXPECT_EQ(g.firstEdge(), nullptr);
}

TEST(VoronoiGenerator, SquareLatticeGivesFourSegmentsPerInnerSite) {
    std::vector<float> xs, ys;
    const int N = 7;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            // Sites are added row by row, so the site at column c and row r has index c + r * N.
            // The final loop relies on this.
            xs.push_back(static_cast<float>(c));
            ys.push_back(static_cast<float>(r));
        }
    // The box reaches one unit beyond the lattice, so the cells of inner sites are not cut by it.
    const Box box{-1, N, -1, N};
    const auto segs = run(xs, ys, box);
    expectInsideBox(segs, box, N * N);
    std::vector<int> count(static_cast<std::size_t>(N * N), 0);
    for (const Seg& s : segs) {
        // Four sites are equally far from each lattice corner, so a segment of no length between
        // two diagonal sites may turn up there. It must not count as a side.
        if (std::hypot(s.x2 - s.x1, s.y2 - s.y1) < 1e-4) continue;  // a degenerate corner
        ++count[static_cast<std::size_t>(s.s1)];
        ++count[static_cast<std::size_t>(s.s2)];
        // Lattice neighbours only, never diagonals of zero length.
        EXPECT_EQ(std::abs(xs[s.s1] - xs[s.s2]) + std::abs(ys[s.s1] - ys[s.s2]), 1.0f);
    }
    // The outermost sites are left out because they have fewer neighbours: three along a side, two
    // at a corner.
    for (int r = 1; r < N - 1; ++r)
        for (int c = 1; c < N - 1; ++c) EXPECT_EQ(count[static_cast<std::size_t>(c + r * N)], 4) << c << "," << r;
}

TEST(VoronoiGenerator, ASecondRunGivesOnlyTheSecondDiagram) {
    VoronoiDiagramGenerator g;
    const Box box{-5, 5, -5, 5};
    run(g, {0.0f, 1.0f, 2.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}, box);
    // Makes sure the first run left more than one edge behind; otherwise the check for leftovers
    // below would prove nothing.
    ASSERT_GT(g.edgeCount(), 1u);
    const auto second = run(g, {-1.0f, 1.0f}, {0.0f, 0.0f}, box);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(g.edgeCount(), 1u);
}

TEST(VoronoiGenerator, SitesCloserThanTheMinimumShareNoSegment) {
    const Box box{-5, 5, -5, 5};
    // Sites 0 and 1 are 0.005 apart, below the minimum of 0.01, so their common segment is
    // dropped. Each still has its own segment with site 2, which makes two.
    const auto segs = run({0.0f, 0.005f, 1.0f}, {0.0f, 0.0f, 2.0f}, box, 0.01f);
    for (const Seg& s : segs) EXPECT_NE(std::set<int>({s.s1, s.s2}), std::set<int>({0, 1}));
    EXPECT_EQ(segs.size(), 2u);
}

TEST(VoronoiGenerator, FailedAllocationEndsTheRunWithWhatWasFound) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    std::vector<float> xs(300), ys(300);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        xs[i] = u(rng);
        ys[i] = u(rng);
    }
    const Box box{-1, 11, -1, 11};
    VoronoiDiagramGenerator whole;
    const auto all = run(whole, xs, ys, box);
    EXPECT_FALSE(whole.failed());
    // None of these limits is enough for 300 sites, so each run must report the failure and return
    // fewer segments than the whole run. What it does return must still be finished segments,
    // clipped to the box.
    for (std::size_t limit : {0u, 1u, 3u, 10u, 40u}) {
        VoronoiDiagramGenerator g;
        g.allocationLimit = limit;
        const auto part = run(g, xs, ys, box);
        EXPECT_TRUE(g.failed()) << limit;
        EXPECT_LT(part.size(), all.size());
        expectInsideBox(part, box, 300);
    }
}

TEST(VoronoiGenerator, ExtremeExtentsStayFiniteAndInside) {
    std::mt19937 rng(11);
    // Sites and box grow together over twelve powers of ten, so a fixed absolute epsilon in the
    // generator would show at one end or the other.
    for (float scale : {1e-6f, 1e-3f, 1.0f, 1e3f, 1e6f}) {
        SCOPED_TRACE(scale);
        std::uniform_real_distribution<float> u(-scale, scale);
        std::vector<float> xs, ys;
        for (int i = 0; i < 200; ++i) {
            xs.push_back(u(rng));
            ys.push_back(u(rng));
        }
        // Collinear runs, a line, and duplicates.
        for (int i = 0; i < 20; ++i) {
            // Twenty sites along y = 0.5 * scale and twenty down the line x = 0.3 * scale. The row
            // reaches x = 1.9 * scale, past the random sites but still inside the box.
            xs.push_back(scale * 0.1f * i);
            ys.push_back(scale * 0.5f);
            xs.push_back(scale * 0.3f);
            ys.push_back(-scale * 0.05f * i);
        }
        xs.push_back(xs[0]);
        ys.push_back(ys[0]);
        const Box box{-2 * scale, 2 * scale, -2 * scale, 2 * scale};
        // The minimum distance is 0 because a fixed one such as 0.01 would swallow every site at
        // scale 1e-6.
        const auto segs = run(xs, ys, box, 0.0f);
        EXPECT_FALSE(segs.empty());
        expectInsideBox(segs, box, static_cast<int>(xs.size()));
        // All on one line.
        std::vector<float> lx, ly;
        for (int i = 0; i < 50; ++i) {
            // i % 7 gives only seven different places for fifty sites, so this set is collinear
            // and full of duplicates at once.
            lx.push_back(scale * (i % 7) * 0.1f);
            ly.push_back(scale * (i % 7) * 0.1f);
        }
        expectInsideBox(run(lx, ly, box), box, 50);
    }
}

// ---- Brute force --------------------------------------------------------------------------------

enum class Layout { Uniform, JitteredLattice, WithDuplicates, ClosePairs };

struct SiteSet {
    std::vector<float> xs, ys;
};

// Draws from the caller's generator, so each set depends on all draws before it; adding or
// reordering cases changes the later sets.
SiteSet makeSites(Layout layout, int n, std::mt19937& rng) {
    SiteSet s;
    std::uniform_real_distribution<float> u(0.0f, 20.0f);
    std::uniform_real_distribution<float> j(-0.3f, 0.3f);
    // The smallest side with side * side >= n: for n = 17 it is 5, which gives a lattice spacing
    // of 20 / 5 = 4.
    const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    for (int i = 0; i < n; ++i) {
        float x, y;
        if (layout == Layout::JitteredLattice) {
            x = (i % side) * 20.0f / side + j(rng);
            y = (i / side) * 20.0f / side + j(rng);
        } else {
            x = u(rng);
            y = u(rng);
        }
        if (layout == Layout::WithDuplicates && i > 0 && i % 5 == 0) {
            // Copies an earlier site bit for bit. Copies can chain: site 5 copies site 2 and site
            // 10 copies site 5, so three sites share one place.
            x = s.xs[static_cast<std::size_t>(i / 2)];
            y = s.ys[static_cast<std::size_t>(i / 2)];
        }
        if (layout == Layout::ClosePairs && i > 0 && i % 4 == 0) {
            // The offset (0.004, 0.003) has length 0.005, half the minimum distance used below, so
            // the pair may share no segment.
            x = s.xs[static_cast<std::size_t>(i - 1)] + 0.004f;
            y = s.ys[static_cast<std::size_t>(i - 1)] + 0.003f;
        }
        s.xs.push_back(x);
        s.ys.push_back(y);
    }
    return s;
}

bool samePlace(const SiteSet& s, int a, int b) { return s.xs[a] == s.xs[b] && s.ys[a] == s.ys[b]; }

TEST(VoronoiGenerator, BruteForceSoundAndComplete) {
    const float minDist = 0.01f;
    const Box box{-2, 22, -2, 22};
    const double tol = 1e-4 * box.size();
    std::mt19937 rng(2024);
    for (Layout layout : {Layout::Uniform, Layout::JitteredLattice, Layout::WithDuplicates, Layout::ClosePairs}) {
        for (int n : {2, 3, 5, 17, 100, 600, 2000}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(layout)) + " n=" + std::to_string(n));
            const SiteSet s = makeSites(layout, n, rng);
            const auto segs = run(s.xs, s.ys, box, minDist);
            expectInsideBox(segs, box, n);

            // Sound: both named sites equidistant, no other nearer, at both ends and the middle.
            for (const Seg& g : segs) {
                EXPECT_GE(std::sqrt(d2(s.xs[g.s1], s.ys[g.s1], s.xs[g.s2], s.ys[g.s2])), minDist);
                const double px[3] = {g.x1, g.x2, 0.5 * (g.x1 + g.x2)};
                const double py[3] = {g.y1, g.y2, 0.5 * (g.y1 + g.y2)};
                for (int k = 0; k < 3; ++k) {
                    const double a = std::sqrt(d2(px[k], py[k], s.xs[g.s1], s.ys[g.s1]));
                    const double b = std::sqrt(d2(px[k], py[k], s.xs[g.s2], s.ys[g.s2]));
                    ASSERT_NEAR(a, b, tol) << "segment " << g.s1 << "-" << g.s2;
                    double nearest = 1e30;
                    // The two named sites take part in this minimum too, so a third site at the
                    // same distance, as at a vertex, passes.
                    for (int i = 0; i < n; ++i) nearest = std::min(nearest, std::sqrt(d2(px[k], py[k], s.xs[i], s.ys[i])));
                    ASSERT_GE(nearest, std::min(a, b) - tol);
                }
            }

            // Complete: a point on the bisector of its two nearest sites lies on a segment of them.
            std::uniform_real_distribution<float> u(0.0f, 20.0f);
            int checked = 0;
            // Takes a random point, finds its two nearest sites and slides the point onto their
            // bisector. If the two are still clearly nearest there, the diagram must have their
            // segment at that spot.
            for (int t = 0; t < 300; ++t) {
                const double qx0 = u(rng), qy0 = u(rng);
                int i = -1, j = -1;
                double di = 1e30, dj = 1e30;
                for (int k = 0; k < n; ++k) {
                    // Sites at a place already held are skipped; otherwise a duplicate could
                    // become the second nearest and leave no bisector to test.
                    if ((i >= 0 && samePlace(s, k, i)) || (j >= 0 && samePlace(s, k, j))) continue;
                    const double dk = d2(qx0, qy0, s.xs[k], s.ys[k]);
                    if (dk < di) {
                        // The old nearest site moves down to second before the new one replaces
                        // it.
                        j = i;
                        dj = di;
                        i = k;
                        di = dk;
                    } else if (dk < dj) {
                        j = k;
                        dj = dk;
                    }
                }
                if (j < 0) continue;
                const double sx = s.xs[i], sy = s.ys[i], tx = s.xs[j], ty = s.ys[j];
                const double len = std::sqrt(d2(sx, sy, tx, ty));
                // Pairs near or below the minimum distance may rightly have no segment, so they
                // are left out with a margin of one half.
                if (len < minDist * 1.5) continue;
                const double ux = (tx - sx) / len, uy = (ty - sy) / len;
                const double mx = 0.5 * (sx + tx), my = 0.5 * (sy + ty);
                // Signed distance from the midpoint along the line joining the sites; taking it
                // away gives the foot on the bisector. With sites (0,0) and (2,0), the point (0.4,
                // 3) has along = -0.6 and moves to (1, 3).
                const double along = (qx0 - mx) * ux + (qy0 - my) * uy;
                const double qx = qx0 - along * ux, qy = qy0 - along * uy;
                if (qx <= box.x0 + tol || qx >= box.x1 - tol || qy <= box.y0 + tol || qy >= box.y1 - tol) continue;
                // The pair must stay nearest (clearly) at the projected point.
                const double r = std::sqrt(d2(qx, qy, sx, sy));
                bool clear = true;
                for (int k = 0; k < n && clear; ++k) {
                    if (samePlace(s, k, i) || samePlace(s, k, j)) continue;
                    // A third site within ten tolerances means a vertex is close and the segment
                    // may end just short of the point, so such points are not judged.
                    if (std::sqrt(d2(qx, qy, s.xs[k], s.ys[k])) < r + 10 * tol) clear = false;
                }
                if (!clear) continue;
                ++checked;
                double best = 1e30;
                for (const Seg& g : segs) {
                    // Matched by place, not by index, since the generator may name another site of
                    // a duplicate group.
                    const bool names = (samePlace(s, g.s1, i) && samePlace(s, g.s2, j)) ||
                                       (samePlace(s, g.s1, j) && samePlace(s, g.s2, i));
                    if (names) best = std::min(best, pointSegment(qx, qy, g));
                }
                ASSERT_LT(best, tol) << "no segment of " << i << "-" << j << " at " << qx << "," << qy;
            }
            // Fails if every random point was skipped, as the loop would then have proved nothing.
            EXPECT_GT(checked, 0);
        }
    }
}

}  // namespace
