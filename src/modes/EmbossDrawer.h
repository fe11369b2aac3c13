#pragma once
// EmbossDrawer: the "Bevel" display mode. Every cell is a bevelled hexagon: a flat top face (a
// smaller hexagon round the centre) and six sloping facets, shaded on the CPU under one
// directional light (an angle round the cell and a height above it): a diffuse factor scales
// the cell colour and a specular term adds the light colour. Four extra texture mappings stretch
// a cell's texture over the facets. The cells sit, hit and paint exactly as in the Standard mode.

#include "drawers/ZonelDrawer.h"

class EmbossDrawer : public ZonelDrawer {
public:
    EmbossDrawer();
    // With a panel of the caller's (null: none).
    explicit EmbossDrawer(DrawerUIBase* panel);

    std::string getName() override;
    void drawBodiesBegin(bool exporting) override;
    void drawZonelBody(TileDrawRef ref) override;
    void drawBodiesEnd(bool exporting) override;
    void saveState(char*& data, int& length) override;
    bool loadData(char* data, int& position, int size) override;
    TiXmlElement* toXML() override;
    void colorChanged(QMath::Vec4 color) override;
    std::vector<std::string> getExtraMappingModes() override;
    std::string getZonelBodySVG(Zonel* zonel, RenderData frame) override;
    // The body carries its outline as a stroke.
    std::string getZonelOutlineSVG(Zonel*, RenderData) override { return {}; }

    virtual QMath::Vec4 getLightColor();
    virtual QMath::Vec4 getLightVector();
    virtual void setLightColor(QMath::Vec4 color);
    virtual void setLightVector(QMath::Vec4 vector);
    // The bevel width is held to 0..1: beyond it the facets' texture scales divide by zero or
    // take the root of a negative number. A value that is not a number is ignored.
    virtual void setAmount(float value);
    virtual void setTheta(float value);
    virtual void setPhi(float value);
    virtual float getAmount();
    virtual float getTheta();
    virtual float getPhi();

    // Rebuilds lightVector, shading and innerPoints from the settings. The light colour is not
    // in them: faceColor reads it where a face is coloured, so a colour put straight into
    // lightColor (the colour dialog's preview, and its value of before while a save writes the
    // document) is what the next drawing shows.
    void recalcHighlights();
    // The texture scales of a cell for a bevel width a: H of the top face's texture and S, by
    // which the outline's texture reaches H x S; wrapped for the "Wrapped Edges" mappings.
    struct TextureScales {
        float H = 1.0f;
        float S = 1.0f;
    };
    static TextureScales textureScales(float a, bool wrapped);
    // The colour of facet k (0..5) or of the top face (6) for a cell colour, before alpha.
    QMath::Vec4 faceColor(int k, const QMath::Vec4& cell) const;

    // ---- Members, in order ----------------------------------------------------------------
    float amount = 0.3f;           // bevel width: the top face's corners pulled in by this fraction
    float theta = 45.0f;           // light angle in degrees, counter-clockwise from +x
    float phi = 45.0f;             // light height in degrees above the cell plane
    QMath::Vec4 lightVector;       // unit light direction, w 0
    QMath::Vec4 lightColor;        // specular colour
    struct Shading {
        float specular = 0.0f;     // the share of the light colour added
        float diffuse = 0.0f;      // the factor of the cell colour
    };
    Shading shading[7];            // per facet and the top (6)
    QMath::Vec3 innerPoints[6];    // the top face's corners, cell-local
};
