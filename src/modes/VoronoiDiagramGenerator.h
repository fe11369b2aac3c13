#pragma once
// VoronoiDiagramGenerator: the Voronoi diagram of a set of points in the plane by a sweep line
// (site events and circle events in ascending y, a beach line of half-edges found through a
// hash over x, an event queue bucketed over y), every edge clipped to a box. Each output segment
// names the input indices of the two sites it separates.
//
// Use: make one, call generateVoronoi, walk the segments from firstEdge() through next, and
// throw it away (or run it again: each run discards the previous output).
//
// Input of any finite coordinates is safe: exact duplicates are swept once, non-finite sites are
// skipped, every index into the hash, the queue and the pools is held to its table, and a node
// that cannot be allocated ends the run with the segments found so far (failed() tells).

#include <cstddef>
#include <cstdint>
#include <vector>

class VoronoiDiagramGenerator {
public:
    // One output segment: (x1, y1) - (x2, y2), between input sites site1 and site2.
    struct GraphEdge {
        float x1 = 0.0f;
        float y1 = 0.0f;
        float x2 = 0.0f;
        float y2 = 0.0f;
        int32_t site1 = 0;
        int32_t site2 = 0;
        GraphEdge* next = nullptr;
    };

    VoronoiDiagramGenerator();
    ~VoronoiDiagramGenerator();
    VoronoiDiagramGenerator(const VoronoiDiagramGenerator&) = delete;
    VoronoiDiagramGenerator& operator=(const VoronoiDiagramGenerator&) = delete;

    // Computes the diagram of the n sites (xValues[i], yValues[i]) clipped to the box; segments
    // between sites closer than minDist are left out. False (and no output) when the site array
    // cannot be allocated; n < 1 gives no output.
    bool generateVoronoi(const float* xValues, const float* yValues, int n, float minX, float maxX, float minY,
                         float maxY, float minDist);

    // The newest segment of the last run (null: none); the list runs through GraphEdge::next.
    const GraphEdge* firstEdge() const { return mOutput; }
    // Number of segments of the last run.
    std::size_t edgeCount() const { return mOutputCount; }
    // The last run ended early because a table or node could not be allocated.
    bool failed() const { return mFailed; }

    // Releases the sites and every pool block (not the output).
    void cleanup();

    // Allocation budget for tests: the run may allocate at most this many pool blocks and
    // output segments; the next allocation fails as an exhausted heap would.
    std::size_t allocationLimit = SIZE_MAX;

private:
    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    struct Site {
        Point coord;
        int32_t index = 0;
        int32_t refs = 0;
        bool vertex = false;  // a Voronoi vertex from the pool (input sites are never pooled)
        Site* nextFree = nullptr;
    };
    struct Edge {
        float a = 0.0f;
        float b = 0.0f;
        float c = 0.0f;
        Site* ep[2] = {nullptr, nullptr};
        Site* reg[2] = {nullptr, nullptr};
        int32_t edgeNum = 0;
        bool output = false;  // already passed to clip_line
        Edge* nextFree = nullptr;
    };
    struct Halfedge {
        Halfedge* left = nullptr;
        Halfedge* right = nullptr;
        Edge* edge = nullptr;
        int32_t refs = 0;
        int32_t side = 0;
        Site* vertex = nullptr;
        float eventY = 0.0f;
        Halfedge* pqNext = nullptr;
        Halfedge* nextFree = nullptr;
    };

    // A pool of nodes of one kind, grown by blocks; blocks are released by cleanup.
    template <class T>
    struct Freelist {
        T* head = nullptr;
        std::vector<T*> blocks;
    };

    template <class T>
    T* getfree(Freelist<T>& list);
    template <class T>
    void makefree(Freelist<T>& list, T* node);
    template <class T>
    void releaseBlocks(Freelist<T>& list);
    bool allocationAllowed();

    void voronoi();
    bool ELinitialize();
    void ELinsert(Halfedge* lb, Halfedge* newHe);
    void ELdelete(Halfedge* he);
    Halfedge* ELgethash(int b);
    Halfedge* ELleftbnd(const Point& p);
    static Halfedge* ELleft(Halfedge* he) { return he->left; }
    static Halfedge* ELright(Halfedge* he) { return he->right; }
    Site* leftreg(Halfedge* he);
    Site* rightreg(Halfedge* he);
    Halfedge* HEcreate(Edge* e, int side);
    Edge* bisect(Site* s1, Site* s2);
    Site* intersect(Halfedge* el1, Halfedge* el2);
    bool right_of(Halfedge* el, const Point& p);
    void endpoint(Edge* e, int side, Site* s);
    void clip_line(Edge* e);
    void pushGraphEdge(float x1, float y1, float x2, float y2, int site1, int site2);
    void makevertex(Site* v);
    static float dist(const Site* s, const Site* t);
    static void ref(Site* s) { ++s->refs; }
    void deref(Site* s);
    bool PQinitialize();
    void PQinsert(Halfedge* he, Site* v, float offset);
    void PQdelete(Halfedge* he);
    int PQbucket(const Halfedge* he);
    Point PQ_min();
    Halfedge* PQextractmin();
    bool PQempty() const { return mPQCount == 0; }
    Site* nextone();
    static bool scomp(const Site& a, const Site& b);
    void clearOutput();

    // Sites, sorted.
    Site* mSites = nullptr;
    int mNumSites = 0;
    int mSiteIndex = 0;
    Site* mBottomSite = nullptr;
    float mXMin = 0.0f, mXMax = 0.0f, mYMin = 0.0f, mYMax = 0.0f;
    float mDeltaX = 0.0f, mDeltaY = 0.0f;
    float mClipMinX = 0.0f, mClipMaxX = 0.0f, mClipMinY = 0.0f, mClipMaxY = 0.0f;
    float mMinDistance = 0.0f;
    int mRootCount = 0;

    // Beach line.
    Halfedge** mELHash = nullptr;
    int mELHashSize = 0;
    Halfedge* mLeftSentinel = nullptr;
    Halfedge* mRightSentinel = nullptr;
    Edge mDeleted;  // the mark of a half-edge taken off the beach line

    // Event queue.
    Halfedge* mPQHash = nullptr;
    int mPQHashSize = 0;
    int mPQCount = 0;
    int mPQMin = 0;

    Freelist<Halfedge> mHalfedges;
    Freelist<Edge> mEdges;
    Freelist<Site> mVertices;
    std::size_t mAllocations = 0;

    int mNumVertices = 0;
    int mNumEdges = 0;
    bool mFailed = false;

    GraphEdge* mOutput = nullptr;
    std::size_t mOutputCount = 0;
};
