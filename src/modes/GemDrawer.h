#pragma once
// GemDrawer: the "Starburst" display mode. Every cell is three concentric hexagonal rings: a
// gradient from the mode's outer colour at the outline to the cell colour, a band of the plain
// cell colour, and a gradient from the cell colour to the mode's inner colour at the centre.
// `band` places the band's centre line between outline (0) and centre (1), `width` is its
// thickness. The cells sit, hit and paint exactly as in the Standard mode; the mode has no SVG
// of its own.

#include "drawers/ZonelDrawer.h"

class GemDrawer : public ZonelDrawer {
public:
    GemDrawer();
    // With a panel of the caller's (null: none).
    explicit GemDrawer(DrawerUIBase* panel);

    std::string getName() override;
    void drawZonelBody(TileDrawRef ref) override;
    void saveState(char*& data, int& length) override;
    bool loadData(char* data, int& position, int size) override;
    TiXmlElement* toXML() override;
    void colorChanged(QMath::Vec4 color) override;
    bool supportsSVG() override;

    virtual float getBand();
    virtual void setBand(float value);
    virtual float getWidth();
    virtual void setWidth(float value);
    virtual QMath::Vec4 getInnerColor();
    virtual QMath::Vec4 getOuterColor();

    // Rebuilds the rings from band and width.
    void recalcPoints();

    // ---- Members, in order ----------------------------------------------------------------
    QMath::Vec3 points[72];          // ring (0..2) x quad (0..5) x four corners, cell-local
    float band = 0.35f;              // the band's centre line, outline 0 .. centre 1
    float width = 0.10f;             // the band's thickness; 1 draws the plain hexagon
    bool editingOuterColor = false;  // the colour dialog edits outerColor (else innerColor)
    QMath::Vec4 innerColor;          // colour at the centre
    QMath::Vec4 outerColor;          // colour at the outline
};
