/*
 * Sweeps a set of points in ascending y and emits the clipped borders between their Voronoi cells.
 * generateVoronoi copies and sorts the finite sites, then voronoi keeps taking the earlier of the
 * next site and the first queued circle event. A site event splits an arc of the beach line with
 * two half-edges; a circle event ends two half-edges at a vertex and starts one new edge there. An
 * edge goes to clip_line once both its ends are known, or when the sweep stops. Nodes come from
 * pools that cleanup empties, while the output list outlives it.
 */
#include "modes/VoronoiDiagramGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// The values double as indices into Edge::ep and Edge::reg, and kRight - side gives the opposite
// side, so they must stay 0 and 1.
constexpr int kLeft = 0;
constexpr int kRight = 1;

// trunc(v) held to 0 .. size - 1; NaN and an empty axis give 0.
int bucketIndex(double v, int size) {
    if (!(v == v) || size <= 0) return 0;
    if (v <= 0.0) return 0;
    // Limits are tested before the cast because converting an out-of-range double to int is
    // undefined. With size 8, 7.0 and 40.0 both give 7.
    if (v >= static_cast<double>(size - 1)) return size - 1;
    return static_cast<int>(v);
}

}  // namespace

VoronoiDiagramGenerator::VoronoiDiagramGenerator() = default;

VoronoiDiagramGenerator::~VoronoiDiagramGenerator() {
    // cleanup leaves the output list alone, so the destructor has to free it separately.
    cleanup();
    clearOutput();
}

void VoronoiDiagramGenerator::clearOutput() {
    while (mOutput) {
        GraphEdge* next = mOutput->next;
        delete mOutput;
        mOutput = next;
    }
    mOutputCount = 0;
}

template <class T>
void VoronoiDiagramGenerator::releaseBlocks(Freelist<T>& list) {
    for (T* block : list.blocks) delete[] block;
    list.blocks.clear();
    list.head = nullptr;
}

// Pointers and counters are reset along with the memory, so it can run repeatedly: generateVoronoi
// calls it before and after a sweep, and the destructor once more.
void VoronoiDiagramGenerator::cleanup() {
    delete[] mSites;
    mSites = nullptr;
    mNumSites = 0;
    mSiteIndex = 0;
    mBottomSite = nullptr;
    delete[] mELHash;
    mELHash = nullptr;
    mELHashSize = 0;
    mLeftSentinel = mRightSentinel = nullptr;
    delete[] mPQHash;
    mPQHash = nullptr;
    mPQHashSize = 0;
    mPQCount = 0;
    mPQMin = 0;
    releaseBlocks(mHalfedges);
    releaseBlocks(mEdges);
    releaseBlocks(mVertices);
}

// Counts pool blocks and output segments against one budget per run. The site array and the two
// hash tables don't pass through here.
bool VoronoiDiagramGenerator::allocationAllowed() {
    if (mAllocations >= allocationLimit) return false;
    ++mAllocations;
    return true;
}

// Takes a node off the free list, adding a block of mRootCount nodes when the list is empty. The
// node is reset to its defaults before it is handed out, so recycled nodes carry no old links,
// counts or flags. Null means mFailed has been set.
template <class T>
T* VoronoiDiagramGenerator::getfree(Freelist<T>& list) {
    if (!list.head) {
        const int count = std::max(1, mRootCount);
        T* block = allocationAllowed() ? new (std::nothrow) T[static_cast<std::size_t>(count)] : nullptr;
        if (!block) {
            mFailed = true;
            return nullptr;
        }
        try {
            list.blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            // The block isn't recorded yet, so releaseBlocks couldn't free it later.
            delete[] block;
            mFailed = true;
            return nullptr;
        }
        for (int i = 0; i < count; ++i) {
            block[i].nextFree = list.head;
            list.head = &block[i];
        }
    }
    T* node = list.head;
    list.head = node->nextFree;
    *node = T();
    return node;
}

// Puts the node back for reuse without freeing memory; its other fields stay as they were until
// getfree resets them.
template <class T>
void VoronoiDiagramGenerator::makefree(Freelist<T>& list, T* node) {
    node->nextFree = list.head;
    list.head = node;
}

// Orders by y, then x, which is the order of the sweep. It also places exact duplicates side by
// side, as nextone requires.
bool VoronoiDiagramGenerator::scomp(const Site& a, const Site& b) {
    if (a.coord.y != b.coord.y) return a.coord.y < b.coord.y;
    return a.coord.x < b.coord.x;
}

bool VoronoiDiagramGenerator::generateVoronoi(const float* xValues, const float* yValues, int n, float minX,
                                              float maxX, float minY, float maxY, float minDist) {
    cleanup();
    clearOutput();
    mFailed = false;
    mAllocations = 0;
    mNumVertices = 0;
    mNumEdges = 0;
    mMinDistance = minDist;
    if (n < 1 || !xValues || !yValues) return true;

    mSites = new (std::nothrow) Site[static_cast<std::size_t>(n)];
    if (!mSites) {
        mFailed = true;
        return false;
    }
    // Only finite sites take part; the extent covers them.
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const float x = xValues[i];
        const float y = yValues[i];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        Site& s = mSites[count++];
        s.coord = {x, y};
        // The input position is kept because skipping and sorting move the sites. If input 1 is
        // NaN, input 2 lands in slot 1 but is still reported as 2.
        s.index = i;
        s.refs = 0;
        if (count == 1) {
            mXMin = mXMax = x;
            mYMin = mYMax = y;
        } else {
            mXMin = std::min(mXMin, x);
            mXMax = std::max(mXMax, x);
            mYMin = std::min(mYMin, y);
            mYMax = std::max(mYMax, y);
        }
    }
    mNumSites = count;
    if (count == 0) {
        cleanup();
        return true;
    }
    std::stable_sort(mSites, mSites + count, scomp);

    // Sizes the pool blocks and both tables. 12 sites give sqrt(16) = 4: blocks of 4 nodes, 8
    // beach-line slots and 16 queue buckets.
    mRootCount = static_cast<int>(std::sqrt(static_cast<double>(static_cast<float>(count) + 4.0f)));
    mDeltaX = mXMax - mXMin;
    mDeltaY = mYMax - mYMin;
    // The caller may give the box limits in either order.
    mClipMinX = std::min(minX, maxX);
    mClipMaxX = std::max(minX, maxX);
    mClipMinY = std::min(minY, maxY);
    mClipMaxY = std::max(minY, maxY);
    voronoi();
    cleanup();
    // Still true if the sweep ran out of nodes; failed() reports that case.
    return true;
}

VoronoiDiagramGenerator::Site* VoronoiDiagramGenerator::nextone() {
    // Exact duplicates are swept once: a second site at the same place has no bisector.
    while (mSiteIndex < mNumSites) {
        Site* s = &mSites[mSiteIndex++];
        // mSiteIndex has already moved on, so the predecessor is at - 2. Comparing with the array
        // neighbour, even a skipped one, drops every further copy in a run of equals.
        if (mSiteIndex >= 2) {
            const Site& before = mSites[mSiteIndex - 2];
            if (before.coord.x == s->coord.x && before.coord.y == s->coord.y) continue;
        }
        return s;
    }
    return nullptr;
}

// ---- Beach line -----------------------------------------------------------------------------

bool VoronoiDiagramGenerator::ELinitialize() {
    // Builds an empty beach line of two linked sentinels. Their null edge makes leftreg and
    // rightreg answer mBottomSite and makes intersect find nothing.
    mELHashSize = 2 * mRootCount;
    mELHash = new (std::nothrow) Halfedge*[static_cast<std::size_t>(mELHashSize)]();
    if (!mELHash) return false;
    mLeftSentinel = HEcreate(nullptr, 0);
    mRightSentinel = HEcreate(nullptr, 0);
    if (!mLeftSentinel || !mRightSentinel) return false;
    mLeftSentinel->left = nullptr;
    mLeftSentinel->right = mRightSentinel;
    mRightSentinel->left = mLeftSentinel;
    mRightSentinel->right = nullptr;
    mELHash[0] = mLeftSentinel;
    mELHash[mELHashSize - 1] = mRightSentinel;
    return true;
}

// The new half-edge has refs 0; that count tracks hash slots pointing at it, not its links on the
// beach line.
VoronoiDiagramGenerator::Halfedge* VoronoiDiagramGenerator::HEcreate(Edge* e, int side) {
    Halfedge* he = getfree(mHalfedges);
    if (!he) return nullptr;
    he->edge = e;
    he->side = side;
    return he;
}

// Links newHe directly to the right of lb, which must not be the right sentinel because lb->right
// is dereferenced.
void VoronoiDiagramGenerator::ELinsert(Halfedge* lb, Halfedge* newHe) {
    newHe->left = lb;
    newHe->right = lb->right;
    lb->right->left = newHe;
    lb->right = newHe;
}

void VoronoiDiagramGenerator::ELdelete(Halfedge* he) {
    he->left->right = he->right;
    he->right->left = he->left;
    // The node isn't returned to the pool here, since hash slots may still point at it. The mark
    // lets ELgethash recognise such stale slots.
    he->edge = &mDeleted;
}

VoronoiDiagramGenerator::Halfedge* VoronoiDiagramGenerator::ELgethash(int b) {
    if (b < 0 || b >= mELHashSize) return nullptr;
    Halfedge* he = mELHash[b];
    if (!he || he->edge != &mDeleted) return he;
    // A half-edge taken off the beach line: the slot forgets it.
    mELHash[b] = nullptr;
    // Only the last slot to let go recycles the node.
    if (--he->refs == 0) makefree(mHalfedges, he);
    return nullptr;
}

// Finds the half-edge directly left of p. The hash over x supplies a nearby start, and the walk
// along the links with right_of settles the exact place. The result is never the right sentinel,
// so ELinsert can follow it.
VoronoiDiagramGenerator::Halfedge* VoronoiDiagramGenerator::ELleftbnd(const Point& p) {
    // With sites spanning x 0 to 10 and 8 slots, x = 5 starts at slot 4. If all sites share one x,
    // slot 0 is used.
    const double scaled = mDeltaX > 0.0f ? (static_cast<double>(p.x) - mXMin) / mDeltaX * mELHashSize : 0.0;
    const int bucket = bucketIndex(scaled, mELHashSize);
    Halfedge* he = ELgethash(bucket);
    // The sentinels in the first and last slot are never deleted, so the search ends.
    for (int i = 1; !he && i < mELHashSize; ++i) {
        if ((he = ELgethash(bucket - i))) break;
        he = ELgethash(bucket + i);
    }
    if (!he) he = mLeftSentinel;
    if (he == mLeftSentinel || (he != mRightSentinel && right_of(he, p))) {
        do {
            he = he->right;
        } while (he != mRightSentinel && right_of(he, p));
        // The loop stops at the first half-edge that p is not right of, one too far.
        he = he->left;
    } else {
        do {
            he = he->left;
        } while (he != mLeftSentinel && !right_of(he, p));
    }
    // Remembers the result for later searches nearby. The end slots are left out because they must
    // keep holding the sentinels.
    if (bucket > 0 && bucket < mELHashSize - 1) {
        if (mELHash[bucket]) --mELHash[bucket]->refs;
        mELHash[bucket] = he;
        ++he->refs;
    }
    return he;
}

// The site whose region lies left of the half-edge. The two halves of an edge see reg in opposite
// order, so after a site event the beach line reads bot, newsite, bot.
VoronoiDiagramGenerator::Site* VoronoiDiagramGenerator::leftreg(Halfedge* he) {
    if (!he->edge || he->edge == &mDeleted) return mBottomSite;
    return he->side == kLeft ? he->edge->reg[0] : he->edge->reg[1];
}

VoronoiDiagramGenerator::Site* VoronoiDiagramGenerator::rightreg(Halfedge* he) {
    if (!he->edge || he->edge == &mDeleted) return mBottomSite;
    return he->side == kLeft ? he->edge->reg[1] : he->edge->reg[0];
}

// ---- Geometry -------------------------------------------------------------------------------

VoronoiDiagramGenerator::Edge* VoronoiDiagramGenerator::bisect(Site* s1, Site* s2) {
    // Stores the bisector as a*x + b*y = c, divided by the larger of dx and dy so that one
    // coefficient is 1 and the other stays within -1 to 1. Sites (0,0) and (4,2) give c = 10, then
    // a = 1, b = 0.5, c = 2.5, which the midpoint (2,1) satisfies. Callers pass the lower site
    // first, since intersect and right_of treat reg[1] as the upper one.
    Edge* e = getfree(mEdges);
    if (!e) return nullptr;
    e->reg[0] = s1;
    e->reg[1] = s2;
    ref(s1);
    ref(s2);
    const float dx = s2->coord.x - s1->coord.x;
    const float dy = s2->coord.y - s1->coord.y;
    const float adx = std::fabs(dx);
    const float ady = std::fabs(dy);
    e->c = s1->coord.x * dx + s1->coord.y * dy + (dx * dx + dy * dy) * 0.5f;
    if (adx > ady) {
        e->a = 1.0f;
        e->b = dy / dx;
        e->c /= dx;
    } else if (ady > 0.0f) {
        e->b = 1.0f;
        e->a = dx / dy;
        e->c /= dy;
    } else {
        // Two sites at one place (only possible through rounding): an edge that meets nothing.
        e->a = 0.0f;
        e->b = 1.0f;
        e->c = s1->coord.y;
    }
    e->edgeNum = mNumEdges++;
    return e;
}

// Returns a new vertex where two half-edges cross, or null if they don't. Null also comes from an
// exhausted pool, which is why voronoi checks mFailed afterwards.
VoronoiDiagramGenerator::Site* VoronoiDiagramGenerator::intersect(Halfedge* el1, Halfedge* el2) {
    Edge* e1 = el1->edge;
    Edge* e2 = el2->edge;
    if (!e1 || !e2 || e1 == &mDeleted || e2 == &mDeleted) return nullptr;
    if (e1->reg[1] == e2->reg[1]) return nullptr;
    // Cramer's rule, in double; a determinant near zero means parallel lines. For x = 2 and y = 3,
    // d = 1 and the crossing is (2,3).
    const double d = static_cast<double>(e1->a) * e2->b - static_cast<double>(e1->b) * e2->a;
    if (-1.0e-10 < d && d < 1.0e-10) return nullptr;
    const double xi = (static_cast<double>(e1->c) * e2->b - static_cast<double>(e2->c) * e1->b) / d;
    const double yi = (static_cast<double>(e2->c) * e1->a - static_cast<double>(e1->c) * e2->a) / d;
    const float xint = static_cast<float>(xi);
    const float yint = static_cast<float>(yi);
    if (!std::isfinite(xint) || !std::isfinite(yint)) return nullptr;

    Halfedge* el;
    Edge* e;
    const Point& p1 = e1->reg[1]->coord;
    const Point& p2 = e2->reg[1]->coord;
    // The edge whose upper site comes first in sweep order decides whether the crossing counts.
    if (p1.y < p2.y || (p1.y == p2.y && p1.x < p2.x)) {
        el = el1;
        e = e1;
    } else {
        el = el2;
        e = e2;
    }
    const bool rightOfSite = xint >= e->reg[1]->coord.x;
    // A left half-edge covers only the part of its line left of the upper site, a right one the
    // part from there on. A crossing on the other part is rejected.
    if ((rightOfSite && el->side == kLeft) || (!rightOfSite && el->side == kRight)) return nullptr;

    Site* v = getfree(mVertices);
    if (!v) return nullptr;
    v->coord = {xint, yint};
    v->refs = 0;
    v->vertex = true;
    return v;
}

// Tells whether p, a site the sweep has just reached, lies right of the half-edge's current place
// on the beach line. Sentinels and deleted half-edges give false.
bool VoronoiDiagramGenerator::right_of(Halfedge* el, const Point& p) {
    Edge* e = el->edge;
    if (!e || e == &mDeleted) return false;
    const Site* top = e->reg[1];
    const bool rightOfSite = p.x > top->coord.x;
    // When p and the half-edge are on opposite sides of the upper site, x alone decides.
    if (rightOfSite && el->side == kLeft) return true;
    if (!rightOfSite && el->side == kRight) return false;

    bool above;
    if (e->a == 1.0f) {
        const float dxp = p.x - top->coord.x;
        const float dyp = p.y - top->coord.y;
        bool fast = false;
        // Two cheap comparisons settle many cases; only when `fast` stays false is the quadratic
        // test below needed.
        if ((!rightOfSite && e->b < 0.0f) || (rightOfSite && e->b >= 0.0f)) {
            above = dyp >= e->b * dxp;
            fast = above;
        } else {
            above = p.x + p.y * e->b > e->c;
            if (e->b < 0.0f) above = !above;
            if (!above) fast = true;
        }
        if (!fast) {
            // dxs can't be zero here: bisect yields a = 1 only for sites that differ in x.
            const float dxs = top->coord.x - e->reg[0]->coord.x;
            above = e->b * (dxp * dxp - dyp * dyp) < dxs * dyp * (1.0f + 2.0f * dxp / dxs + e->b * e->b);
            if (e->b < 0.0f) above = !above;
        }
    } else {
        // Takes the edge's point at p.x and asks whether p is farther from it than the upper site
        // is. For sites (0,0) and (0,4) the edge is y = 2; p = (3,7) gives 25 > 9 + 4, so p is not
        // yet right of the right half-edge.
        const float yl = e->c - e->a * p.x;
        const float t1 = p.y - yl;
        const float t2 = p.x - top->coord.x;
        const float t3 = yl - top->coord.y;
        above = t1 * t1 > t2 * t2 + t3 * t3;
    }
    return el->side == kLeft ? above : !above;
}

float VoronoiDiagramGenerator::dist(const Site* s, const Site* t) {
    const float dx = s->coord.x - t->coord.x;
    const float dy = s->coord.y - t->coord.y;
    return std::sqrt(dx * dx + dy * dy);
}

void VoronoiDiagramGenerator::makevertex(Site* v) { v->index = mNumVertices++; }

// Input sites are counted too but live in mSites, so only pooled vertices are recycled, for
// instance when a queued event is cancelled.
void VoronoiDiagramGenerator::deref(Site* s) {
    if (--s->refs == 0 && s->vertex) makefree(mVertices, s);
}

// Records one end of an edge. Once the other end is known as well, the edge is emitted, its hold
// on both sites is dropped and it returns to the pool.
void VoronoiDiagramGenerator::endpoint(Edge* e, int side, Site* s) {
    e->ep[side] = s;
    ref(s);
    if (!e->ep[kRight - side]) return;
    clip_line(e);
    deref(e->reg[kLeft]);
    deref(e->reg[kRight]);
    makefree(mEdges, e);
}

void VoronoiDiagramGenerator::clip_line(Edge* e) {
    // Both halves of an unfinished edge can still be on the beach line when the sweep stops; the
    // flag lets only the first one emit.
    if (e->output) return;
    e->output = true;
    const Site* r0 = e->reg[0];
    const Site* r1 = e->reg[1];
    const double dx = static_cast<double>(r1->coord.x) - r0->coord.x;
    const double dy = static_cast<double>(r1->coord.y) - r0->coord.y;
    if (std::sqrt(dx * dx + dy * dy) < mMinDistance) return;

    const float X0 = mClipMinX, X1 = mClipMaxX, Y0 = mClipMinY, Y1 = mClipMaxY;
    const float a = e->a, b = e->b, c = e->c;
    float x1, y1, x2, y2;
    if (a == 1.0f) {
        // With b >= 0, x falls as y grows, so the left end ep[0] is the upper one and ep[1] the
        // lower. A missing end means the edge runs on to the box limit.
        const Site* s1 = b >= 0.0f ? e->ep[1] : e->ep[0];
        const Site* s2 = b >= 0.0f ? e->ep[0] : e->ep[1];
        y1 = s1 ? std::max(Y0, s1->coord.y) : Y0;
        y1 = std::min(y1, Y1);
        x1 = c - b * y1;
        y2 = s2 ? std::min(Y1, s2->coord.y) : Y1;
        y2 = std::max(y2, Y0);
        x2 = c - b * y2;
        if ((x1 > X1 && x2 > X1) || (x1 < X0 && x2 < X0)) return;
        // For a = 1, b = 0.5, c = 2.5, the point at y = 0 has x = 2.5; a box ending at x = 2 moves
        // it to (2,1). A vertical edge has b = 0 but equal x1 and x2, so the test above returns
        // before any division by b.
        if (x1 > X1) {
            x1 = X1;
            y1 = (c - x1) / b;
        }
        if (x1 < X0) {
            x1 = X0;
            y1 = (c - x1) / b;
        }
        if (x2 > X1) {
            x2 = X1;
            y2 = (c - x2) / b;
        }
        if (x2 < X0) {
            x2 = X0;
            y2 = (c - x2) / b;
        }
    } else {
        // Here y follows from x, and ep[0] is simply the left end. A horizontal edge, with a = 0,
        // is likewise rejected before the divisions by a.
        const Site* s1 = e->ep[0];
        const Site* s2 = e->ep[1];
        x1 = s1 ? std::max(X0, s1->coord.x) : X0;
        x1 = std::min(x1, X1);
        y1 = c - a * x1;
        x2 = s2 ? std::min(X1, s2->coord.x) : X1;
        x2 = std::max(x2, X0);
        y2 = c - a * x2;
        if ((y1 > Y1 && y2 > Y1) || (y1 < Y0 && y2 < Y0)) return;
        if (y1 > Y1) {
            y1 = Y1;
            x1 = (c - y1) / a;
        }
        if (y1 < Y0) {
            y1 = Y0;
            x1 = (c - y1) / a;
        }
        if (y2 > Y1) {
            y2 = Y1;
            x2 = (c - y2) / a;
        }
        if (y2 < Y0) {
            y2 = Y0;
            x2 = (c - y2) / a;
        }
    }
    // Rounding in the recomputed coordinate can leave the box by a hair, and a line that only
    // grazes a corner can come back non-finite: such a segment is held to the box or dropped.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    x1 = std::clamp(x1, X0, X1);
    x2 = std::clamp(x2, X0, X1);
    y1 = std::clamp(y1, Y0, Y1);
    y2 = std::clamp(y2, Y0, Y1);
    // Not a segment lying on the box's boundary.
    if ((x1 < X1 || x2 < X1) && (x1 > X0 || x2 > X0) && (y1 < Y1 || y2 < Y1) && (y1 > Y0 || y2 > Y0))
        pushGraphEdge(x1, y1, x2, y2, r0->index, r1->index);
}

void VoronoiDiagramGenerator::pushGraphEdge(float x1, float y1, float x2, float y2, int site1, int site2) {
    GraphEdge* g = allocationAllowed() ? new (std::nothrow) GraphEdge : nullptr;
    if (!g) {
        // The sweep stops at its next check of this flag; segments already linked stay available.
        mFailed = true;
        return;
    }
    g->x1 = x1;
    g->y1 = y1;
    g->x2 = x2;
    g->y2 = y2;
    g->site1 = site1;
    g->site2 = site2;
    g->next = mOutput;
    mOutput = g;
    ++mOutputCount;
}

// ---- Event queue ------------------------------------------------------------------------------

bool VoronoiDiagramGenerator::PQinitialize() {
    mPQCount = 0;
    mPQMin = 0;
    mPQHashSize = 4 * mRootCount;
    // Each bucket is a dummy half-edge whose pqNext starts a sorted list, so insertion and removal
    // need no special case for the first entry.
    mPQHash = new (std::nothrow) Halfedge[static_cast<std::size_t>(mPQHashSize)];
    return mPQHash != nullptr;
}

// Maps an event's y to its bucket. Circles may end above the last site: with sites over y 0 to 10
// and 16 buckets, y = 5 gives bucket 8 and y = 25 is held to 15.
int VoronoiDiagramGenerator::PQbucket(const Halfedge* he) {
    const double scaled =
        mDeltaY > 0.0f ? (static_cast<double>(he->eventY) - mYMin) / mDeltaY * mPQHashSize : 0.0;
    const int bucket = bucketIndex(scaled, mPQHashSize);
    // PQ_min only scans forward, so an event landing in an earlier bucket has to pull the start
    // back.
    if (bucket < mPQMin) mPQMin = bucket;
    return bucket;
}

// Queues the circle event of he. `offset` is the circle's radius, so eventY is its top, where the
// sweep has passed all of it: a vertex at y = 1 with radius 3 fires at 4. Ties go by x, and the
// queue holds one reference to the vertex.
void VoronoiDiagramGenerator::PQinsert(Halfedge* he, Site* v, float offset) {
    he->vertex = v;
    ref(v);
    he->eventY = v->coord.y + offset;
    Halfedge* last = &mPQHash[PQbucket(he)];
    Halfedge* next;
    while ((next = last->pqNext) != nullptr &&
           (he->eventY > next->eventY || (he->eventY == next->eventY && v->coord.x > next->vertex->coord.x)))
        last = next;
    he->pqNext = last->pqNext;
    last->pqNext = he;
    ++mPQCount;
}

void VoronoiDiagramGenerator::PQdelete(Halfedge* he) {
    // A null vertex means nothing is queued for this half-edge, so callers needn't check first.
    if (!he->vertex) return;
    Halfedge* last = &mPQHash[PQbucket(he)];
    while (last->pqNext && last->pqNext != he) last = last->pqNext;
    if (last->pqNext == he) {
        last->pqNext = he->pqNext;
        --mPQCount;
    }
    deref(he->vertex);
    he->vertex = nullptr;
}

VoronoiDiagramGenerator::Point VoronoiDiagramGenerator::PQ_min() {
    while (mPQMin < mPQHashSize - 1 && !mPQHash[mPQMin].pqNext) ++mPQMin;
    // The result pairs the vertex's x with the event's y, ready to be compared with a site's
    // coordinates.
    const Halfedge* first = mPQHash[mPQMin].pqNext;
    if (!first) return {};
    return {first->vertex->coord.x, first->eventY};
}

// Relies on PQ_min having just moved mPQMin to the first filled bucket. curr keeps its vertex and
// the queue's reference to it, which voronoi releases.
VoronoiDiagramGenerator::Halfedge* VoronoiDiagramGenerator::PQextractmin() {
    Halfedge* curr = mPQHash[mPQMin].pqNext;
    if (!curr) return nullptr;
    mPQHash[mPQMin].pqNext = curr->pqNext;
    --mPQCount;
    return curr;
}

// ---- The sweep --------------------------------------------------------------------------------

void VoronoiDiagramGenerator::voronoi() {
    if (!PQinitialize()) {
        mFailed = true;
        return;
    }
    // The lowest site causes no event: its region is the whole beach line at the start.
    mBottomSite = nextone();
    if (!mBottomSite) return;
    if (!ELinitialize()) {
        mFailed = true;
        return;
    }
    Site* newsite = nextone();
    Point newintstar;
    while (!mFailed) {
        if (!PQempty()) newintstar = PQ_min();
        // The same y-then-x order as scomp, so sites and circle events form one sequence.
        if (newsite && (PQempty() || newsite->coord.y < newintstar.y ||
                        (newsite->coord.y == newintstar.y && newsite->coord.x < newintstar.x))) {
            // Site event.
            Halfedge* lbnd = ELleftbnd(newsite->coord);
            Halfedge* rbnd = lbnd->right;
            // The site whose arc lies above or below the new one; that arc is split in two.
            Site* bot = rightreg(lbnd);
            Edge* e = bisect(bot, newsite);
            if (!e) break;
            Halfedge* bisector = HEcreate(e, kLeft);
            if (!bisector) break;
            ELinsert(lbnd, bisector);
            if (Site* p = intersect(lbnd, bisector)) {
                // lbnd has a new right neighbour, so an event queued for its old one no longer
                // holds.
                PQdelete(lbnd);
                PQinsert(lbnd, p, dist(p, newsite));
            }
            if (mFailed) break;
            lbnd = bisector;
            bisector = HEcreate(e, kRight);
            if (!bisector) break;
            ELinsert(lbnd, bisector);
            if (Site* p = intersect(bisector, rbnd)) PQinsert(bisector, p, dist(p, newsite));
            if (mFailed) break;
            newsite = nextone();
        } else if (!PQempty()) {
            // Circle event.
            Halfedge* lbnd = PQextractmin();
            if (!lbnd) break;
            Halfedge* llbnd = lbnd->left;
            Halfedge* rbnd = lbnd->right;
            if (!llbnd || !rbnd || !rbnd->right || !lbnd->edge || !rbnd->edge || lbnd->edge == &mDeleted ||
                rbnd->edge == &mDeleted || !lbnd->vertex)
                continue;
            Halfedge* rrbnd = rbnd->right;
            // Both sites must be read before ELdelete, after which leftreg and rightreg would
            // answer mBottomSite.
            Site* bot = leftreg(lbnd);
            Site* top = rightreg(rbnd);
            Site* v = lbnd->vertex;
            makevertex(v);
            // The two edges end at v. This too has to precede ELdelete, which overwrites the edge
            // pointer.
            endpoint(lbnd->edge, lbnd->side, v);
            endpoint(rbnd->edge, rbnd->side, v);
            ELdelete(lbnd);
            // rbnd leaves the beach line, so its own pending event must not fire.
            PQdelete(rbnd);
            ELdelete(rbnd);
            int pm = kLeft;
            // bisect needs the lower site first; swapping the sites also flips which half of the
            // new edge keeps growing.
            if (bot->coord.y > top->coord.y) {
                std::swap(bot, top);
                pm = kRight;
            }
            Edge* e = bisect(bot, top);
            if (!e) break;
            Halfedge* bisector = HEcreate(e, pm);
            if (!bisector) break;
            ELinsert(llbnd, bisector);
            // v closes the end behind the growing half; the end on side pm is filled by a later
            // circle event or stays open.
            endpoint(e, kRight - pm, v);
            // Drops the reference taken over from the queue; the edges that end at v still hold
            // theirs.
            deref(v);
            if (Site* p = intersect(llbnd, bisector)) {
                PQdelete(llbnd);
                // p is equally far from all three sites of its circle, so the distance to bot
                // serves as the radius.
                PQinsert(llbnd, p, dist(p, bot));
            }
            if (mFailed) break;
            if (Site* p = intersect(bisector, rrbnd)) PQinsert(bisector, p, dist(p, bot));
        } else {
            break;
        }
    }

    // The edges still on the beach line run out of the box (or were cut short by a failure).
    for (Halfedge* he = mLeftSentinel->right; he && he != mRightSentinel; he = he->right)
        if (he->edge && he->edge != &mDeleted) clip_line(he->edge);
}
