#pragma once
// PlusDrawer: the "Plus" display mode. On the Standard grid every cell is a plus of 14 outline
// points: a horizontal bar as wide as the hexagon and a vertical bar reaching up and down into
// the gaps between the neighbouring rows, so that the pluses of neighbouring cells interlock.
// `amount` sets the arms' thickness and `shift` moves the vertical bar sideways. Bodies, edge
// lines, the selection outline, SVG polygons, edge painting and hit tests follow the plus.

#include "drawers/ZonelDrawer.h"

class PlusDrawer : public ZonelDrawer {
public:
    // The neighbour direction across each of the 14 edges.
    static constexpr int naze[14] = {0, 0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 5, 0};
    // Half the vertical bar's width, and half the horizontal bar's length.
    static constexpr float kHalfBar = 0.28866792f;
    static constexpr float kHalfLength = 0.57733583f;

    PlusDrawer();
    // With a panel of the caller's (null: none).
    explicit PlusDrawer(DrawerUIBase* panel);

    std::string getName() override;
    void drawZonelBody(TileDrawRef ref) override;
    void saveState(char*& data, int& length) override;
    bool loadData(char* data, int& position, int size) override;
    TiXmlElement* toXML() override;
    int getZonelIndex(QMath::Vec3 local) override;
    int getNeighborForLine(int col, int row, int edge) override;
    int numLines() override;
    int getNumPoints() override;
    QMath::Vec3 getZonelPoint(int i, int col, int row) override;
    // The inward line offsets are those of the outline the mode started with.
    void recalcLines() override;

    // Rebuilds the outline from amount and shift, and the selection outline with it.
    virtual void recalc();

    // ---- Members, in order ----------------------------------------------------------------
    float amount = 0.5f;      // arm thickness
    float shift = 0.0f;       // sideways shift of the vertical bar, in half widths
    QMath::Vec3 points[14];   // the outline P0..P13, cell-local, counter-clockwise
};
