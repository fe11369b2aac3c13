#pragma once
// CustomDrawer: the "Custom" display mode. Every cell is drawn as the same user-drawn polygon
// (the tile, up to 512 points) laid out on the document's cell grid with the mode's own column
// width, row height and odd-row offset; cells can be mirrored and rotated by the parity and
// position of their column and row. Brushes, fills, the selection outline and the edge lines of
// the base follow the tile through the edge-neighbour table.
//
// The code is split by concern:
//   CustomDrawer.cpp          construction, points, replacing the whole shape, new document
//   CustomDrawerGeometry.cpp  transforms, placement, hit testing, visible range, export extents
//   CustomDrawerRender.cpp    triangles, line offsets, edge neighbours, bodies and outlines, SVG
//   CustomDrawerState.cpp     state blob and XML element
//   CustomDrawerFiles.cpp     shape files, SVG import, presets
//   CustomDrawerEditor.cpp    the shape editor in the settings panel: view, mouse, snapping, zoom

#include "drawers/ZonelDrawer.h"
#include "modes/CustomLayout.h"
#include "modes/CustomShape.h"

#include <string>
#include <utility>
#include <vector>

class CustomDrawer : public ZonelDrawer {
public:
    static constexpr int kMaxPoints = 512;

    // The mode with its settings panel (a do-nothing panel until the panel exists).
    CustomDrawer();
    // With a panel of the caller's (null: none).
    explicit CustomDrawer(DrawerUIBase* panel);

    // ---- Overrides, in the base's slot order ----------------------------------------------
    std::string getName() override;
    void drawZonelBody(TileDrawRef ref) override;
    void drawZonelLines(TileDrawRef ref) override;
    void getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& dir0,
                      QMath::Vec3& dir1) override;
    QMath::Vec4 getDrawableArea(RenderData frame, bool glowMargin) override;
    void saveState(char*& data, int& length) override;
    bool loadData(char* data, int& position, int size) override;
    TiXmlElement* toXML() override;
    QMath::Vec3 getPosForZonel(int col, int row) override;
    int getZonelIndex(QMath::Vec3 local) override;
    void mousePressEvent(float x, float y, bool rightButton, bool doubleClick) override;
    void mouseReleaseEvent(float x, float y, bool rightButton) override;
    void mouseMoveEvent(float x, float y) override;
    void drawInterfaceGL() override;
    bool pointIntersectsZonel(QMath::Vec3 local, int col, int row) override;
    QMath::Vec3 getExportSizeForResolution(float scale) override;
    QMath::Vec3 getExportTopLeft() override;
    float getColumnWidth() override;
    float getRowHeight() override;
    void droppedFile(std::string path) override;
    int getNeighborForLine(int col, int row, int edge) override;
    int numLines() override;
    int getNumPoints() override;
    QMath::Vec3 getZonelPoint(int i, int col, int row) override;
    void recalcLines() override;
    float getRowOffset() override;
    int getPrimitiveType() override;
    void calcDrawtimeLinePoints(bool quadLines, bool jitter) override;
    void resetToNew() override;
    std::string getZonelBodySVG(Zonel* zonel, RenderData frame) override;
    std::string getZonelOutlineSVG(Zonel* zonel, RenderData frame) override;

    // ---- Own virtual operations ------------------------------------------------------------
    // The outline of one untransformed cell by replaying the base's line buffer.
    virtual void fastDrawLines(TileDrawRef ref);
    // Places the current number of points evenly on a circle of radius 2/3.
    virtual void reset();
    // Loads a shape file, or imports an SVG file (extension "svg" in any case).
    virtual bool loadCustomShape(std::string path);
    // Snaps point index onto the nearest copy of another point in the eight neighbouring cells
    // within radius (scaled by the editor zoom); with moveOthers the dragged point stays and
    // every other point whose copy lies within reach moves so that its copy sits on it.
    virtual void snapPoint(int index, bool moveOthers, float radius);

    // ---- Shape editor (CustomDrawerEditor.cpp) -------------------------------------------------
    // Snaps every point in turn (key S).
    void resnap();
    // The editor view's zoom buttons: "+" magnifies down to a zoom of 0.02, "-" shrinks up to 1.5.
    void zoomIn();
    void zoomOut();
    // Moves the selected point to p, an edit of the document; nothing while no point is selected.
    void setSelectedPointPos(QMath::Vec3 p);
    // The world position under the last mouse position in the editor view.
    QMath::Vec3 editorMouseWorld(bool clampToView);
    // The size of one view pixel (logical) in world units.
    float editorPixelSize();

    // ---- Points ------------------------------------------------------------------------------
    // Inserts p before index (appends for -1, an index not below the count, or an empty shape);
    // nothing beyond 512 points. The new point becomes the selected one.
    void addPoint(QMath::Vec3 p, int index = -1);
    // Removes point index (-1: the last); the selection stays a valid index.
    void removePoint(int index);
    // Grows by midpoints after the selected point; shrinks by removing points that lie on the line
    // between their neighbours, from the selected one on, else the selected point.
    void setNumPoints(int n);
    void syncShape();
    CustomShape getShape() const { return mShape; }
    // Takes the whole shape: name, points (the first 512) and every tiling parameter. A shape
    // with a number that is not finite is refused (false, nothing changes).
    bool setShape(CustomShape shape, bool quiet);
    std::pair<QMath::Vec3, QMath::Vec3> getShapeBounds() const;
    int selectedPoint() const { return mSelectedPoint; }
    void setSelectedPoint(int index);

    // Mesh vertex i (mod the vertex count) and line direction i (mod n) through the cell's
    // transform; the origin when there are none.
    QMath::Vec3 getTessPoint(int i, int col, int row);
    QMath::Vec3 getLineDirection(int i, int col, int row);
    // Rebuilds mIdentityTransforms from the flags and angles (transforms are computed per cell).
    void updateTransforms();

    // ---- Shape files, SVG, presets ------------------------------------------------------------
    // Writes the shape file; false (after the alert) when it could not be written.
    bool saveShape(std::string path);
    bool loadShape(std::string path);
    std::string importSVGShape(std::string path);
    void makePresets();
    void loadPreset(int index);
    void loadPreset(std::string name);

    // A cell's 2x2 transform (x' = m0 x + m1 y, y' = m2 x + m3 y).
    using Transform = CustomLayout::Transform;
    Transform cellTransform(int col, int row) const;

    // The cell under grid-space point p, limited to the canvas (as getZonelIndex) or, for the
    // edge probes, to the allocated grid.
    int cellUnder(QMath::Vec3 p, bool limitToCanvas);

    // ---- Members, in order ---------------------------------------------------------------------
    CustomShape mShape;
    QMath::Vec3 mPoints[kMaxPoints];
    int mNumPoints = 0;
    int mSelectedPoint = -1;
    bool mIdentityTransforms = true;
    std::vector<float> mMesh;  // three floats per vertex, three vertices per triangle
    int mMeshVertexCount = 0;
    int mEdgeNeighbors[2][2][kMaxPoints];  // [row parity][column parity][edge]
    QMath::Vec4 mTileColors[9];
    std::vector<CustomShape> mPresets;
    bool mDragging = false;
    bool mPanning = false;
    float mEditorPanX = 0.0f;
    float mEditorPanY = 0.0f;
    float mEditorZoom = 1.0f;

private:
    // Replaces the points (the first 512) and the tiling parameters as one step, then rebuilds
    // the derived data once. No edit side effects.
    void commitShape(const CustomShape& shape);
    // The end of a point edit: copy, rebuild, panel, document changed.
    void finishEdit();
    // Whether point i lies on the straight line between its two neighbours (four points or more).
    bool liesBetweenNeighbours(int i) const;
    // Whether point (world, relative to the cell centre) lies in the cell's outline.
    bool insideOutline(QMath::Vec3 world, int col, int row);
    void readTileColors();
    void buildEdgeNeighbors();
    bool loadShapeFile(const std::string& path);
};
