#pragma once
// WedgelDrawer: the "Wedgel" display mode. Every cell is a triangle; along a strip the triangles
// alternate between pointing down (even positions) and up (odd positions), strips are one unit
// apart and odd strips are shifted sideways. The layout can be rotated by 90 degrees, widened,
// shifted and sheared (pitch); sheared strips can be kept connected ("Preserve Alignment") and
// their drift wrapped back every few strips ("De-Skew").

#include "drawers/ZonelDrawer.h"

class WedgelDrawer : public ZonelDrawer {
public:
    // Ranges every setting is held to, from the panel, a document or the settings file.
    static constexpr float kMinWidth = 0.1f * 1.1547f;
    static constexpr float kMaxWidth = 2.0f * 1.1547f;
    static constexpr float kDefaultWidth = 1.1547f;

    WedgelDrawer();
    // With a panel of the caller's (null: none).
    explicit WedgelDrawer(DrawerUIBase* panel);

    std::string getName() override;
    void drawZonelBody(TileDrawRef ref) override;
    void drawBodiesEnd(bool exporting) override;
    void drawZonelLines(TileDrawRef ref) override;
    void getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& dir0,
                      QMath::Vec3& dir1) override;
    QMath::Vec4 getDrawableArea(RenderData frame, bool glowMargin) override;
    void saveState(char*& data, int& length) override;
    bool loadData(char* data, int& position, int size) override;
    TiXmlElement* toXML() override;
    QMath::Vec3 getPosForZonel(int col, int row) override;
    int getZonelIndex(QMath::Vec3 local) override;
    QMath::Vec3 getExportSizeForResolution(float scale) override;
    QMath::Vec3 getExportTopLeft() override;
    float getColumnWidth() override;
    QMath::Vec3 snapPointToHexAngle(QMath::Vec3 local, QMath::Vec3 origin) override;
    int getNeighborForLine(int col, int row, int edge) override;
    int numLines() override;
    int getNumPoints() override;
    void recalcLines() override;
    QMath::Vec3 upMovement() override;
    QMath::Vec3 downMovement() override;
    QMath::Vec3 rightMovement() override;
    QMath::Vec3 leftMovement() override;
    int minDragStepX() override;
    int minDragStepY() override;
    float getRowOffset() override;
    bool extraOddRowMovement() override;
    LayoutType getLayoutType() override;
    std::vector<int> getZonelsInRect(QMath::Vec3 a, QMath::Vec3 b) override;
    void flipSelection(bool horizontal, bool vertical) override;
    void getZonelgon(Zonel* centre, int radius, ZonelList* cells) override;
    int getPrimitiveType() override;
    std::vector<TileDrawRef> getWrappedZonels(bool glowMargin) override;
    float getYWrapShift() override;
    float getXWrapShift() override;
    std::string getZonelBodySVG(Zonel* zonel, RenderData frame) override;
    std::string getZonelOutlineSVG(Zonel* zonel, RenderData rd) override;

    // The cell under a local point, without the canvas check; always true.
    bool getZonelIndices(QMath::Vec3 local, int& col, int& row);
    // The export extents: (origin x, origin y) top-left in world units, (width, height).
    QMath::Vec4 getExportOriginAndSize();
    // The cell across an edge of a cell, or null outside the canvas (or for a null cell).
    Zonel* getNeighbor(Zonel* zonel, int edge);

    // Holds every setting to its range; NaN and infinity fall back to the defaults.
    void clampSettings();

    // ---- Members, in order ----------------------------------------------------------------
    QMath::Vec3 trianglePoints[3][2];  // corner k of template t, relative to the cell centre
    float rowOffset = 1.0f;            // shift of odd strips, in half triangle widths
    float width = kDefaultWidth;       // width of a triangle's base
    float pitch = 0.0f;                // shear, -1..1
    float alignShift = 0.0f;           // strip shift that keeps sheared strips connected
    bool align = true;                 // "Preserve Alignment"
    bool deskew = false;               // "De-Skew"
    bool rotate90 = false;             // columns of triangles pointing left and right
    int deskewPeriod = 1;              // even number of strips after which de-skew steps back

private:
    // The corner k of the template of the cell at (col, row).
    const QMath::Vec3& corner(int col, int row, int k) const;
    int templateOf(int col, int row) const;
    // Strip shift before the per-strip alignment (steps 1 and 2 of the cell centre).
    double baseShift(int evenStrip) const;
};
