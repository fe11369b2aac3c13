#pragma once
// ZonelDrawer: the base of every display mode, and itself the "Standard" mode (pointy-top
// hexagons). The core owns one instance per mode and talks to the current one only through the
// virtual operations below; a mode talks to its settings panel through DrawerUIBase.
//
// The code is split by concern:
//   ZonelDrawer.cpp          construction, panel link, constants, input from the panel
//   ZonelDrawerRender.cpp    the render passes
//   ZonelDrawerGeometry.cpp  placement, hit testing, brushes, wrapping, export extents, flips
//   ZonelDrawerLines.cpp     outline, line slots, offset tables, selection outline
//   ZonelDrawerOverlay.cpp   canvas mask, marching ants and tool outlines (GL)
//   ZonelDrawerState.cpp     state blob, XML element, SVG

#include "drawers/DrawerUIBase.h"
#include "drawers/RenderData.h"
#include "drawers/VertexBatch.h"
#include "foundation/QMath.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class BlobReader;
class TiXmlElement;
class Zonel;
class ZonelList;

// How a mode staggers its cells; the selection mover applies the matching correction.
enum class LayoutType : int {
    OffsetRows = 0,     // odd rows are shifted by getRowOffset() columns
    OffsetColumns = 1,  // odd columns are shifted
};

class ZonelDrawer {
public:
    // One cell to draw in this frame.
    struct TileDrawRef {
        int32_t col = 0;          // column used to place the cell
        int32_t row = 0;          // row used to place the cell
        QMath::Vec3 offset;       // world shift of a copy drawn across a wrap edge, else zero
        Zonel* zonel = nullptr;   // the cell (grid or floating selection); not owned
        bool inSelection = false; // stands for a floating-selection cell
        bool jitter = true;       // the line pass draws the edges once per jitter sample
        bool quadLines = true;    // the line pass draws edges as widened quads
    };

    // A growable array of refs, rebuilt every frame; it keeps its array between frames.
    struct TileDrawList {
        TileDrawRef* items = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;

        TileDrawList() = default;
        ~TileDrawList();
        TileDrawList(const TileDrawList&) = delete;
        TileDrawList& operator=(const TileDrawList&) = delete;

        // Discards the array and allocates n default refs (capacity n); count is the caller's.
        void alloc8(int n);
        // Appends a ref; false (nothing stored) when the list is full.
        bool append(const TileDrawRef& ref);
    };

    // Line buffer capacity, in vertices (the colour array holds four floats per vertex).
    static constexpr int kMaxLineVertices = 2560;
    // Outline points a mode may have.
    static constexpr int kMaxOutlinePoints = 512;
    // Line slots per cell.
    static constexpr int kLinesPerZonel = 30;

    // The Standard mode, with a plain ZonelDrawerWidget as its panel when widgets can be made.
    ZonelDrawer();
    virtual ~ZonelDrawer();
    ZonelDrawer(const ZonelDrawer&) = delete;
    ZonelDrawer& operator=(const ZonelDrawer&) = delete;

    // ---- Virtual interface, in slot order ------------------------------------------------

    virtual std::string getName();
    virtual void drawBodiesBegin(bool exporting);
    virtual void drawZonelBody(Zonel* zonel, bool quadLines, bool inSelection, bool jitter);
    virtual void drawZonelBody(TileDrawRef ref);
    virtual void drawBodiesEnd(bool exporting);
    virtual void drawLinesBegin(bool quadLines, float width);
    virtual void drawZonelLines(Zonel* zonel, bool quadLines, bool inSelection, bool jitter);
    virtual void drawZonelLines(TileDrawRef ref);
    // Whether the quad grid pass may send the pieces of its edge quads as triangles, leaving the
    // batch open for triangles: false for a mode that adds quads of its own after it.
    virtual bool gridPiecesAsTriangles() const { return true; }
    virtual void drawLinesEnd(bool quadLines);
    virtual void drawGlowBegin(bool exporting, bool direct);
    virtual void drawZonelGlow(Zonel* zonel, bool exporting);
    virtual void drawZonelGlow(TileDrawRef ref);
    virtual void drawGlowEnd(bool exporting);
    virtual void drawScene(RenderData frame);
    virtual void drawCustomLines(bool exporting);
    virtual void drawBodies();
    virtual void drawLines(bool quadLines, bool jitter);
    virtual void setupBlendMode(bool exporting);
    virtual void getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& dir0,
                              QMath::Vec3& dir1);
    virtual void getZonelLineByIndex(int lineIndex, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& dir0,
                                     QMath::Vec3& dir1);
    virtual void setupView(RenderData frame);
    virtual void selected();
    virtual void deselected();
    virtual void drawGlow(int width, int height, float zoom, float panX, float panY, bool exporting, int sampling,
                          bool direct);
    virtual QMath::Vec4 getDrawableArea(RenderData frame, bool glowMargin);
    virtual void saveState(char*& data, int& length);
    virtual bool loadData(char* data, int& position, int size);
    virtual TiXmlElement* toXML();
    virtual QMath::Vec3 getPosForZonel(int col, int row);
    virtual int getZonelIndex(QMath::Vec3 local);
    virtual void colorChanged(QMath::Vec4 color);
    virtual void mousePressEvent(float x, float y, bool rightButton, bool doubleClick);
    virtual void mouseReleaseEvent(float x, float y, bool rightButton);
    virtual void mouseMoveEvent(float x, float y);
    virtual QMath::Vec4 modColorToSelected(QMath::Vec4 color);
    virtual void setUI(DrawerUIBase* panel);
    virtual DrawerUIBase* getUI();
    virtual void drawInterfaceGL();
    virtual bool pointIntersectsZonel(QMath::Vec3 local, int col, int row);
    virtual void setGLViewportSize(int width, int height);
    virtual QMath::Vec3 getExportSizeForResolution(float scale);
    virtual QMath::Vec3 getExportTopLeft();
    virtual QMath::Vec3 getMousePos();
    virtual bool isHidden();
    virtual float getColumnWidth();
    virtual float getRowHeight();
    virtual QWidget* getUIWidget();
    virtual void droppedFile(std::string path);
    virtual void drawSelectionOutline();
    virtual void calcSelectionOutline();
    virtual std::vector<Zonel*> getNeighborsForZonel(Zonel* zonel);
    virtual QMath::Vec3 snapPointToHexAngle(QMath::Vec3 local, QMath::Vec3 origin);
    virtual int getNeighborForLine(int col, int row, int edge);
    virtual int numLines();
    virtual int getNumPoints();
    virtual QMath::Vec3 getZonelPoint(int i, int col, int row);
    virtual int lineIndexAtPos(QMath::Vec3 local);
    virtual std::vector<int> getSelectedLineIndices();
    virtual int edgesAreTouching(int lineA, int lineB);
    virtual void recalcLines();
    virtual std::string saveSVG(RenderData frame);
    virtual bool supportsSVG();
    virtual void updateInterfaceForCurrentVersion();
    virtual void drawSquareGrid();
    virtual QMath::Vec3 upMovement();
    virtual QMath::Vec3 downMovement();
    virtual QMath::Vec3 rightMovement();
    virtual QMath::Vec3 leftMovement();
    virtual int minDragStepX();
    virtual int minDragStepY();
    virtual float getRowOffset();
    virtual bool extraOddRowMovement();
    virtual LayoutType getLayoutType();
    virtual std::vector<int> getZonelsInRect(QMath::Vec3 a, QMath::Vec3 b);
    virtual void drawCanvasMask(RenderData frame);
    virtual void flipSelection(bool horizontal, bool vertical);
    virtual bool update(float dt);
    virtual void getZonelgon(Zonel* centre, int radius, ZonelList* cells);
    virtual int getPrimitiveType();
    virtual void calcDrawtimeLinePoints(bool quadLines, bool jitter);
    virtual std::vector<std::string> getExtraMappingModes();
    virtual void quadat(QMath::Vec3 position, QMath::Vec4 color, unsigned char texture);
    virtual void resetToNew();
    virtual void updateDrawableZonels(RenderData frame, bool glowMargin);
    virtual std::vector<TileDrawRef> getWrappedZonels(bool glowMargin);
    virtual void drawOnTopTextures();
    virtual float getYWrapShift();
    virtual float getXWrapShift();
    virtual std::string getZonelBodySVG(Zonel* zonel, RenderData frame);
    // The SVG path data of one cell's outline in the grid colour ("M.. Z " pieces), written
    // after every cell's body as the line pass draws after the body pass; empty for modes whose
    // bodies carry their outline as a stroke.
    virtual std::string getZonelOutlineSVG(Zonel* zonel, RenderData frame);

    // ---- Non-virtual helpers ------------------------------------------------------------

    // The mode's saved record (what saveState writes), as bytes.
    std::vector<char> stateRecord();
    // Marks the document unsaved, when this is one of the document's modes (a mode made while
    // the core rebuilds its list is not, until it is taken into the list).
    void settingsChanged();

    // The vertex batch every pass emits its geometry into (see VertexBatch).
    static VertexBatch& batch() { return VertexBatch::shared(); }
    // Holds a block of columns c0 .. c1 - 1 and rows r0 .. r1 - 1 to the cell clip, when on.
    void clipCells(int& c0, int& r0, int& c1, int& r1) const;

    // What each place of the canvas holds once the floating selection is dropped, as the document
    // file holds it: at a place, the first copy that has a colour stands for the canvas cell (any
    // other copy there adds nothing), and a copy off the canvas is lost. Every pass (bodies, edge
    // lines, glow, the copies across a wrapped canvas's edges) and the SVG ask it for each place
    // they draw, so that a session draws a floating selection as the document read back draws it.
    // Built from the selection and its lookup table at the start of a pass; no edit between.
    class StandingCopies {
    public:
        StandingCopies();
        // The cell that stands at a place: the copy standing there, else the canvas cell; null
        // off the canvas.
        Zonel* cellAt(int col, int row) const;
        // The copy that stands at a place, or null (the canvas cell stands there).
        Zonel* at(int col, int row) const;
        // A copy off the canvas: drawn on the screen while it floats, in no export (dropped,
        // it is gone).
        bool offCanvas(const Zonel& copy) const;

    private:
        // Places where the lookup table does not name the one copy there (two copies at a place,
        // or no table): the copy that stands there, found by the rule above, or null.
        std::unordered_map<std::int64_t, Zonel*> mIrregular;
        std::vector<Zonel>* mCopies = nullptr;  // null while no selection floats
        const std::int64_t* mTable = nullptr;
        Zonel* mCells = nullptr;                 // the grid
        int mX0 = 0, mY0 = 0, mX1 = 0, mY1 = 0;  // the canvas, within the grid
    };

    // Draws the edges of cells as GL lines set one pixel inside each cell (as the line pass sets
    // those of floating-selection cells), every line in colour whatever colour the grid has: the
    // tool overlay's outline of a brush footprint. The caller sets the line width, smoothing and
    // blending.
    void drawOutlines(const std::vector<Zonel*>& cells, QMath::Vec4 colour);
    // The colour the line passes give edge lines: the grid colour with its alpha scaled by
    // gridAlpha (the pass's opacity or light-up), or while drawOutlines runs, its colour as it
    // is. Jitter weights still divide it among the samples of a jittered edge.
    QMath::Vec4 edgeColor(float gridAlpha = 1.0f) const;

    // Fills the jitter tables for a sample spacing.
    void calcJitter(float scale);
    // Appends one vertex to the line buffer (bounded: see lineBufferAppend).
    void addLineVertexAndColor(QMath::Vec3 position, QMath::Vec4 color);
    // The line buffer as a bounded store: reset empties it and re-arms the overflow log line;
    // append stores a vertex and its colour, or drops it (false, logged once per pass) when the
    // buffer already holds kMaxLineVertices.
    void lineBufferReset();
    bool lineBufferAppend(QMath::Vec3 position, QMath::Vec4 color);

    // Texture coordinates of a cell outline point p around centre c through the matrix m; the
    // result lives in one shared vector, valid until the next call.
    static QMath::Vec3* zonformTexCoord(const QMath::Vec3& p, const QMath::Vec3& centre, bool global,
                                        const QMath::Matrix& m);
    static QMath::Vec3* flatZonformTexCoord(const QMath::Vec3& p, const QMath::Vec3& centre, const QMath::Matrix& m);
    static QMath::Vec3* globalZonformTexCoord(const QMath::Vec3& p, const QMath::Vec3& centre,
                                              const QMath::Matrix& m);

    // State-blob payload primitives. Writers store big-endian at buffer[pos] and advance pos; the
    // caller sized the buffer. Readers take the next field from a bounded reader and return
    // false (leaving value unchanged) once the blob has run out.
    static void write(float value, char* buffer, int& pos);
    static void write(int value, char* buffer, int& pos);
    static void write(unsigned char value, char* buffer, int& pos);
    static void write(QMath::Vec4 value, char* buffer, int& pos);
    static bool read(float& value, BlobReader& in);
    static bool read(int& value, BlobReader& in);
    static bool read(unsigned int& value, BlobReader& in);
    static bool read(unsigned char& value, BlobReader& in);
    static bool read(QMath::Vec4& value, BlobReader& in);

    // Blob framing shared by every mode's loadData:
    //   BlobReader in; unsigned char version;
    //   if (!openStateBlob(data, size, in, version)) return false;   // fewer than 5 bytes
    //   ... read every field of this version into locals ...
    //   if (!in.ok()) return false;                                   // ran out: nothing changed
    //   ... commit the locals ...
    //   closeStateBlob(data, in, position);
    // openStateBlob leaves the caller's buffer untouched; closeStateBlob zeroes the blob's length
    // field and sets position behind the last byte read (never beyond size).
    static bool openStateBlob(const char* data, int size, BlobReader& in, unsigned char& version);
    // The writing side, for saveState: a zeroed 1024-byte buffer (the caller's from then on)
    // holding the blob's length (machine byte order) and its version byte; returns the position
    // of the first payload byte.
    static int startStateBlob(char*& data, std::int32_t length, unsigned char version);
    static void closeStateBlob(char* data, const BlobReader& in, int& position);

    // Whether a widget panel can be made now: a QApplication and the shared colour dialog exist.
    static bool canMakePanelWidget();

    // ---- Members, in order ---------------------------------------------------------------

    float lineVertices[10240] = {};      // line buffer positions, three floats per vertex
    float lineColors[10240] = {};        // line buffer colours, four floats per vertex
    bool lineColorChanged[10240] = {};   // the vertex's colour differs from the previous one
    int32_t numLineVertices = 0;         // vertices in the line buffer, at most kMaxLineVertices
    QMath::Vec3 jitterOffsets[16];       // sub-sample offsets of jittered edges
    float jitterWeights[16] = {};        // alpha weight per jitter sample
    int32_t numJitterSamples = 5;
    QMath::Vec3 lineOffsetDirs[1024];    // per outline point, the inward widening direction
    float lineOffsetLimits[1024] = {};   // per outline point, how far a widened edge may reach
    float currentLineWidth = 0.0f;
    int32_t mouseX = 0;                  // last mouse position in the panel (panel pixels)
    int32_t mouseY = 0;
    DrawerUIBase* ui = nullptr;          // the settings panel
    int32_t glViewportWidth = 120;       // size of the panel's GL preview
    int32_t glViewportHeight = 120;
    std::vector<QMath::Vec3> selectionOutline;  // pairs of segment end points, world space
    float viewZoom = 0.0f;               // zoom of the last setupView
    RenderData renderData;               // copy of the frame being drawn
    TileDrawList tileLists[2];           // this frame's canvas cells and floating-selection cells
    bool controlDown = false;
    // While on, the canvas passes draw only the cells of columns cellClip[0] .. cellClip[2] - 1
    // and rows cellClip[1] .. cellClip[3] - 1 (floating-selection cells are always drawn): a
    // redraw of part of the frame, whose pixels elsewhere are kept, sets it.
    bool cellClipOn = false;
    int32_t cellClip[4] = {};

protected:
    // How one cell's body is drawn: the shape's scale (with halftone the body is opaque and its
    // size shows the alpha) and, with textures on, its texture's matrix and mapping.
    struct BodyStyle {
        float scale = 1.0f;
        bool textured = false;
        bool global = false;
        QMath::Matrix matrix;
    };
    // The copy of the place (col, row) drawn shifted by (ox, oy) on a wrapped canvas: the cell that
    // stands there.
    TileDrawRef wrapCopy(const StandingCopies& standing, int col, int row, float ox, float oy);
    // Sets the GL colour of the cell's body and tells how to draw it.
    BodyStyle beginBody(const Zonel& cell);
    // The six hexagon corners of a body: Zonel::hexPoints[k] x scale about the cell's centre, plus
    // the ref's offset. At scale 1 each corner is worked out from its own place in the grid, so
    // that the cells meeting at a corner all get the very same float for it, and GL fills the
    // edge they share without a hairline gap where coordinates are large. Assumes the base
    // layout (the base getPosForZonel).
    void hexCorners(const TileDrawRef& ref, float scale, QMath::Vec3 corners[6]);
    // Emits the texture coordinate of body point p of a cell centred at centre, when textured.
    static void bodyTexCoord(const BodyStyle& style, const QMath::Vec3& p, const QMath::Vec3& centre);
    // The SVG path data of a cell's outline bands: four world points per edge (outer start,
    // inner start, inner end, outer end) at zoom pixels per world unit, each band turning the
    // same way, so that the non-zero rule fills their union without seams.
    std::string outlineBandsSVG(const std::vector<QMath::Vec3>& corners, float zoom);

    // For derived modes: builds the base with the mode's own panel, made by the derived
    // constructor's initialiser (null when canMakePanelWidget() is false; a DrawerUIDummy is
    // used then). The panel is told its mode at once. Typical use:
    //   CubeDrawer::CubeDrawer()
    //       : ZonelDrawer(canMakePanelWidget() ? new CubeDrawerWidget() : nullptr) { ... }
    explicit ZonelDrawer(DrawerUIBase* panel);

private:
    void attachPanel(DrawerUIBase* panel);
    // The panel as a widget, tracked so that a panel the Modes page already destroyed is never
    // touched again.
    QPointer<QWidget> mUIWidget;
    bool mUIIsWidget = false;
    // The line buffer already logged a dropped vertex in this pass.
    bool mLineOverflowLogged = false;
    // While drawOutlines runs: the colour every edge line takes.
    bool mOutlining = false;
    QMath::Vec4 mOutlineColor;
    // The quad line pass's world-to-window transform (window x and y as a, b, c, d with
    // a * x + b * y + c * z + d), read when the pass begins; mLineCull is on while it holds.
    bool mLineCull = false;
    double mLineToWindow[2][4] = {};
    // The pixels the pass can write (x, y, width, height): the viewport, within the scissor box
    // when the scissor test is on.
    int32_t mLineViewport[4] = {};
    void startLineCulling();
};
