#pragma once
// CubeDrawer: the "Cubes" display mode. Every hexagon is drawn as an isometric cube (a top face
// and two side faces) shaded by three coloured lights; each light blends from a directional
// light (locality 0) into a point light standing over the canvas (locality 1). The cells sit,
// hit and paint exactly as in the Standard mode.

#include "drawers/ZonelDrawer.h"

class CubeDrawer : public ZonelDrawer {
public:
    CubeDrawer();
    // With a panel of the caller's (null: none).
    explicit CubeDrawer(DrawerUIBase* panel);

    std::string getName() override;
    void drawBodiesBegin(bool exporting) override;
    void drawZonelBody(TileDrawRef ref) override;
    void drawBodiesEnd(bool exporting) override;
    void drawZonelLines(TileDrawRef ref) override;
    bool gridPiecesAsTriangles() const override { return false; }
    void saveState(char*& data, int& length) override;
    bool loadData(char* data, int& position, int size) override;
    TiXmlElement* toXML() override;
    void colorChanged(QMath::Vec4 color) override;
    void mousePressEvent(float x, float y, bool rightButton, bool doubleClick) override;
    void mouseReleaseEvent(float x, float y, bool rightButton) override;
    void mouseMoveEvent(float x, float y) override;
    void drawInterfaceGL() override;
    void resetToNew() override;
    std::string getZonelBodySVG(Zonel* zonel, RenderData frame) override;
    std::string getZonelOutlineSVG(Zonel* zonel, RenderData frame) override;

    // The light the panel edits; setters do nothing and getters give zero outside 0..2.
    virtual void setCurrentLocality(float locality);
    virtual float getCurrentLocality();
    virtual void setCurrentColor(QMath::Vec4 color);
    virtual QMath::Vec4 getCurrentColor();
    virtual bool getUseColorPreview();
    virtual void setUseColorPreview(bool use);

    // The direction towards light i from its editor position.
    QMath::Vec3 lightDirection(int i) const;
    // The homogeneous position of light i over the current canvas.
    QMath::Vec4 lightPosition(int i) const;
    // Holds every light value to its range; NaN and infinity become 0.
    void clampLights();

    // ---- Members, in order ----------------------------------------------------------------
    float lightLocality[3] = {};
    QMath::Vec4 lightPos[3];
    QMath::Vec4 lightColor[3];
    int currentLight = 0;
    bool draggingLight = false;
    bool useColorPreview = false;
};
