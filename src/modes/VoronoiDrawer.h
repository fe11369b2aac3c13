#pragma once
// VoronoiDrawer: the "Voronoi" display mode. Every cell is the Voronoi region of one site: a
// point of a regular lattice (spacing, row shift and column shift set by the user) moved by a
// per-cell jitter fixed by a seed. The outlines come from VoronoiDiagramGenerator, run in chunks
// of 10 x 10 cells, and are kept per cell as a polygon around its site. The three lattice
// values animate towards their targets, so that a preset morphs the grid over half a second.
//
// The code is split by concern:
//   VoronoiDrawer.cpp         sites, jitter, animation, presets, rebuilding the cells, state
//   VoronoiDrawerDrawing.cpp  bodies, outlines, hit testing, neighbours, export extents, SVG

#include "drawers/ZonelDrawer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VoronoiDrawer : public ZonelDrawer {
public:
    // A value heading for a target at a speed (units per second).
    struct AnimatedValue {
        float value = 0.0f;
        float target = 0.0f;
        float speed = 1.0f;
        // One step of dt seconds; whether the value moved.
        bool animate(float dt);
    };

    // One Voronoi edge as one of its two cells sees it; columns and rows in the coordinates of
    // the chunk that produced it (a margin site may lie outside the canvas).
    struct VoronoiResult {
        int32_t col1 = 0, row1 = 0, col2 = 0, row2 = 0;
        QMath::Vec3 p1;
        QMath::Vec3 p2;
        float angle = 0.0f;
    };

    struct VoronoiCell {
        QMath::Vec3 site;                      // world space; also the cell's centre
        int32_t numPoints = 0;                 // 0: no outline, not drawn
        std::vector<int32_t> neighbors;        // (column, row) across edge k, two ints per edge
        std::vector<QMath::Vec3> points;       // outline relative to the site, counter-clockwise
        std::vector<QMath::Vec3> miters;       // per point, the inward offset direction
        int32_t col = 0, row = 0;
        float jitterX = 0.0f, jitterY = 0.0f;  // unit jitter, -1..1
        float area = -1.0f;
        int32_t calcCount = 0;
        std::vector<VoronoiResult> results;    // edges gathered by the last rebuild of the chunk

        // Turns the results into the outline, neighbours and miters.
        void calculate();
    };

    // One cell to draw: the cell's outline record, colour, texture and wrap offset.
    struct DrawingData {
        VoronoiCell* cell = nullptr;
        QMath::Vec4 color;
        int32_t texture = 0;
        QMath::Vec3 offset;
    };

    // Ranges of the lattice values and jitter (those of the panel); documents are held to them.
    static constexpr float kMinWidth = 0.1f, kMaxWidth = 2.0f;
    static constexpr float kMinRowOffset = -1.0f, kMaxRowOffset = 1.0f;
    static constexpr float kMinDiagonalOffset = -0.9f, kMaxDiagonalOffset = 0.9f;
    static constexpr float kMinJitter = 0.0f, kMaxJitter = 0.5f;
    // Chunk size of the rebuild and the margin of sites around a chunk.
    static constexpr int kChunk = 10;
    static constexpr int kMargin = 2;

    VoronoiDrawer();
    // With a panel of the caller's (null: none).
    explicit VoronoiDrawer(DrawerUIBase* panel);

    std::string getName() override;
    void drawBodiesBegin(bool exporting) override;
    void drawZonelBody(TileDrawRef ref) override;
    void drawZonelLines(TileDrawRef ref) override;
    void drawBodies() override;
    void drawLines(bool quadLines, bool jitter) override;
    void getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& off0,
                      QMath::Vec3& off1) override;
    void selected() override;
    void resetToNew() override;
    void saveState(char*& data, int& length) override;
    bool loadData(char* data, int& position, int size) override;
    TiXmlElement* toXML() override;
    QMath::Vec3 getPosForZonel(int col, int row) override;
    int getZonelIndex(QMath::Vec3 p) override;
    QMath::Vec3 getExportSizeForResolution(float scale) override;
    QMath::Vec3 getExportTopLeft() override;
    float getColumnWidth() override;
    void calcSelectionOutline() override;
    std::vector<Zonel*> getNeighborsForZonel(Zonel* zonel) override;
    int getNeighborForLine(int col, int row, int edge) override;
    QMath::Vec3 getZonelPoint(int i, int col, int row) override;
    float getRowOffset() override;
    bool update(float dt) override;
    int getPrimitiveType() override;
    std::vector<std::string> getExtraMappingModes() override;
    float getYWrapShift() override;
    float getXWrapShift() override;
    std::string getZonelBodySVG(Zonel* zonel, RenderData frame) override;
    std::string getZonelOutlineSVG(Zonel* zonel, RenderData rd) override;

    // ---- The mode's own operations ------------------------------------------------------

    // The base's jitter tables stay callable beside the per-cell jitter.
    using ZonelDrawer::calcJitter;
    // The per-cell unit jitter from the seed; the sites must be placed again.
    void calcJitter();
    // Places the sites; unless deferCells, rebuilds the cells at once.
    void generatePoints(bool deferCells);
    // Rebuilds every cell outline of the canvas, then the selection outline.
    void calculateCells();
    void calculateBounds();
    void calculateSubsection(int x0, int x1, int y0, int y1, int margin);
    // Starts the animation towards a named preset; unknown names change nothing.
    void goToPreset(std::string name, bool);
    // The jitter hash of a cell and axis, 0..1.
    static float APHash(uint32_t seed, int32_t col, int32_t row, int32_t axis);
    // Places the sites and rebuilds the cells when a value or the canvas rectangle changed.
    void bringCellsUpToDate();
    // Holds the lattice values (value and target) and the jitter to their ranges.
    void clampValues();

    void drawCell(const DrawingData& d);
    void drawCellLines(const DrawingData& d, bool quadLines, bool inSelection, bool jitter);
    static QMath::Vec3* circleZonform(const QMath::Vec3& p, const QMath::Vec3& centre, const QMath::Matrix& m);

    // The cell record of (col, row), or null off the allocated grid.
    VoronoiCell* cellAt(int col, int row);

    // ---- Members, in order ----------------------------------------------------------------
    uint32_t seed = 5;
    std::vector<VoronoiCell> cells;
    int32_t numCells = 0;
    bool pointsDirty = true;
    bool cellsDirty = false;
    float jitter = 0.2f;
    AnimatedValue width{1.1547005f, 1.1547005f, 1.0f};
    AnimatedValue diagonalOffset{0.0f, 0.0f, 1.0f};
    AnimatedValue rowOffset{0.5f, 0.5f, 1.0f};
    float wrapRect[4] = {};  // left, top, right, bottom
    float siteRect[4] = {};
    int32_t lastCrop[4] = {-1, -1, -1, -1};  // cropX0, cropX1, cropY0, cropY1 the cells were built for

    // The clock of update, in seconds; tests replace it.
    std::function<float()> clock;
    // Chunks rebuilt by the last calculateCells, and how many of them the generator cut short.
    int32_t lastChunks = 0;
    int32_t failedChunks = 0;

private:
    // The cell array matches the allocated grid (which tests may resize); false without a grid.
    bool ensureCells();
    int32_t mGridWidth = 0;
    int32_t mGridHeight = 0;
    // The seed the cells' unit jitter was computed with.
    unsigned int mJitterSeed = 0;
    // Columns x0..x1 and rows y0..y1 (ends excluded) of the cells an outline may have been built
    // for since the cells were made or last let go of (resetToNew).
    int32_t mBuilt[4] = {0, 0, 0, 0};
    float mLastTime = 0.0f;
    bool mHasLastTime = false;
};
