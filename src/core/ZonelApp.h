#pragma once
// ZonelApp: the program's one document and application object. It holds the open document (the
// cell grid, the edge lines, the settings record DocData and the texture library), the editing
// state, the display modes, the per-GL-context resources and the run-time flags of the core.
// Every subsystem reaches it through ZonelApp::instance() and uses its members directly.
//
// The class is declared here; its code is split by concern: ZonelApp.cpp (start-up, new
// document, display-mode list, tick, quit), ZonelAppView.cpp (zoom, pan, coordinates), and the
// files of the other concerns as they are built.

#include "core/DocData.h"
#include "core/GLContextResources.h"
#include "core/Zonel.h"
#include "drawers/RenderData.h"
#include "core/UndoField.h"
#include "foundation/QMath.h"
#include "foundation/ImageData.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

class Texturer;
class TamFBO;
class UndoField;
class ZonelDrawer;

// What tablet pressure changes (the Brush page's pressure choice, preference "TabletMode").
enum class PenPressureMode : int { None = 0, BrushSize = 1, Hue = 2, Opacity = 3, TwoColor = 4 };

class DocumentWriter;
class Errand;

class ZonelApp {
public:
    // The canvas background (DocData::canvasType).
    enum CanvasType : std::uint8_t { Color = 0, Transparent = 1, ImageColor = 2, ImageTransparent = 3 };
    // The GL resource sets, index of mContexts.
    enum ZonelsGLContext : int { ContextMain = 0, ContextPreview = 1, ContextExport = 2 };
    // The tools.
    enum ClickMode : int {
        Paint = 0,
        Fill = 1,
        ColorDrop = 2,
        Pan = 3,
        Erase = 4,
        Line = 5,
        Select = 6,
        Deselect = 7,
        GridPaint = 8,
        SelectAdd = 9,
        MarqueSelect = 10,
        MarqueDeselect = 11,
        MarqueSelectAdd = 12,
        GridPaintInverse = 13,
        InvertColor = 14,
        MagicWand = 15,
        MagicWandAdd = 16,
        MagicWandDeselect = 17,
        ZoomIn = 18,
        ZoomOut = 19,
        Drag = 20
    };
    enum GridToolMode : int { SetLines = 0, EraseLines = 1, RecolorLines = 2 };
    enum ImportMode : int { OneToOne = 0, Scaled = 1, Sampled = 2 };

    struct IntPoint {
        int x = 0;
        int y = 0;
    };
    // The limits of the pan (world units).
    struct ScrollBounds {
        float minX = 0.0f;
        float minY = 0.0f;
        float maxX = 0.0f;
        float maxY = 0.0f;
    };

    // The size of the allocated cell grid; set once by earlyInit.
    static int ZONEL_WIDTH;
    static int ZONEL_HEIGHT;
    // Entries of a ZonelList membership table: the grid may not hold more cells.
    static constexpr std::int64_t kMaxGridCells = 8388608;
    static constexpr int kLinesPerZonel = 30;

    // The one ZonelApp, made at the first call.
    static ZonelApp& instance();

    ZonelApp(const ZonelApp&) = delete;
    ZonelApp& operator=(const ZonelApp&) = delete;

    DocData& docData() { return mData; }

    // ---- Start-up, document, display modes, tick and quit (ZonelApp.cpp) ----
    void earlyInit();
    void init();
    void newFile();
    void updateInterfaceForCurrentVersion();
    ZonelDrawer* getCurrentDrawer();
    // Makes display mode index current.
    void setCurrentDrawer(int index);
    void setCurrentDrawer(std::string name);
    void loadCustomShape(std::string path);
    bool update(float dt);
    void quit(bool keepAutosave);
    void setNeedsSave();
    // An edit that no undo state records (the settings the file stores, texture pictures read
    // again): marks the document as setNeedsSave does, and keeps the mark when an undo state
    // open meanwhile closes having changed nothing.
    void markEditOutsideSteps();
    // What the document file stores besides its cells and lines: the settings record without
    // the view (zoom and pan, which change by looking around), the current mode, every mode's
    // saved state, mPicturesPut for the glow pattern and canvas image, and the texture
    // library's record (Texturer::appendSettingsRecord), so that a texture edit marks it too.
    // A value the colour dialog only previews counts with its value of before (showUnconfirmed).
    std::vector<unsigned char> storedSettings();
    // Keeps storedSettings() as the document's own: at start-up, New, a read and a named save.
    void keepStoredSettings();
    // Compares storedSettings() with the record kept last; a difference is an edit: the
    // document counts as unsaved (setNeedsSave) and the new record is kept. Called after every
    // user action, so that no control needs code of its own to mark the document.
    bool noticeSettingsEdits();
    void setCanvasMode(CanvasType type);
    void setGlow(float amount);
    void setUseHDR(bool on);
    void setLightupGrid();
    QMath::Vec4 getCanvasColor();
    QMath::Vec4 getGridColor();
    float getGLVersion();
    static std::string getSplashImage();
    // The support page: the setting "SupportURL", else the built-in address.
    static std::string getSupportURL();
    // A full redraw is due; with edit and the "AllowTurboMode" preference, a turbo period too.
    void postRedraw(bool edit);

    // Grid sizes: W x H cells and (W x 30 + 30) x (H + 1) line slots.
    static std::size_t cellCount();
    static std::size_t lineSlotCount();
    // Clamps a "MaxCanvasWidth" / "MaxCanvasHeight" pair into 128..16384 and lowers the height
    // until the grid fits a ZonelList table. Returns whether the height was lowered.
    static bool fitGridSize(int& width, int& height);

    // ---- View (ZonelAppView.cpp) ----
    void zoomIn();
    void zoomOut();
    void zoomStandard();
    void setPan(float x, float y);
    void pan(float dx, float dy);
    ScrollBounds getScrollBounds();
    void centerViewOnlocation(QMath::Vec3 p);
    void setWindowSize(int w, int h);
    QMath::Vec3 getRawLocalMousePos();
    QMath::Vec3 getLocalMousePos();
    QMath::Vec3 snapToZonel(QMath::Vec3 p);
    QMath::Vec3 localToScreen(QMath::Vec3 p);
    void snapMouse();
    bool mouseIsOnScreen();
    int getZonelIndex(QMath::Vec3 p);
    QMath::Vec3 getPosForZonel(int col, int row);

    // ---- Selection and undo (ZonelAppSelection.cpp, ZonelAppUndo.cpp) ----
    void selectNone();
    void updateSLUT();
    void clearUndoHistory();
    void copyToPrevoiusState();

    // ---- Tools and input (ZonelAppTools.cpp) ----
    void setTool(ClickMode t);
    void setTempTool(ClickMode t);
    void setGridToolMode(GridToolMode mode);
    void setShift(bool down);
    void setUsingTabletEraser(bool eraser);
    void nudgeBrushSize(bool up);
    void swapColors();
    // key: a Qt::Key code, or one of the characters 8, 27, 127 and 'x'. A release acts only for
    // a key whose press came here (Shift, Alt and Space always end their temporary tool).
    void keyboard(int key, bool down);
    // Shift, Alt and Space: held for a while, each holds a state (a temporary tool) until let go.
    static bool isHeldKey(int key) { return key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Space; }
    // The canvas lost the keyboard or a modal window opened: the keys and buttons still held end
    // as if their releases had come (temporary tools end, a Space pan ends, a stroke closes).
    void releaseHeldInput();
    // The pointer at widget pixel (x, y), y counted downwards.
    void mouseMotion(int x, int y);
    // The pointer found at widget pixel (x, y) without having moved there (a window over the
    // canvas closed): the outline goes there; no stroke, no tool change.
    void placePointer(int x, int y);
    void mouseClick(bool right, bool down);
    void mouseWheel(int dx, int dy);
    QMath::Vec4 getModifiedColor();
    int getModifiedBrushSize();
    Zonel* zonelUnderMouse();
    Zonel* selectionZonelUnderMouse();
    bool usingHexTool();
    bool usingOutlineTool();
    bool usingPreviewableTool();
    bool usingNewSelectionTool();
    bool usingRectangleTool();
    bool usingNoDragTool();
    bool usingFillTool();
    bool usingZoomTool();
    bool usingNewOrAdditiveSelectionTool();
    bool usingSelectionTool();
    bool usingSingleZonelTool();
    bool usingNoAlphaTool();
    bool usingPenPressureTool();

    // ---- Painting and cell queries (ZonelAppPainting.cpp) ----
    void startStroke(int unused = 0);
    void finishStroke();
    void modifyZonels(std::vector<int> indices, bool startStroke);
    void modifyLines(std::vector<int> lineSlots, bool startStroke);
    void setZonelColor(Zonel* cell, QMath::Vec4 color, bool force);
    void setZonelTexID(Zonel* cell, unsigned char texID, bool force);
    std::vector<int> getIndicesBetweenpoint(QMath::Vec3 a, QMath::Vec3 b);
    ZonelList* getZonelsBetween(QMath::Vec3 a, QMath::Vec3 b);
    ZonelList* getZonelgon(Zonel* cell, int size);
    std::vector<int> getZonelsInRect(QMath::Vec3 a, QMath::Vec3 b);
    std::vector<int> getFillToolIndices(QMath::Vec3 p);
    ZonelList* getMagicWandSelection(Zonel* seed, float tolerance);
    ZonelList* getZonelsWithColor(QMath::Vec4 color, float tolerance, int texID);
    void colorDrop();
    void invert();
    Zonel* getPaintZonelAt(int col, int row);
    Zonel* getModifyableZonelAt(int col, int row);
    Zonel* getSelectionZonelAt(int col, int row);
    ZonelList* getAllEditableZonels();
    std::vector<Zonel*> getNeighborsForZonel(Zonel* cell);
    int lineIndexAtPos(QMath::Vec3 p);
    bool indexIsOnCanvas(int index);

    // ---- Floating selection (ZonelAppSelection.cpp) ----
    void selectZonel(Zonel* cell, bool force);
    void deselectZonel(int col, int row);
    void deselectZonel(Zonel* copy);
    void selectAll();
    void invertSelection();
    bool hasSelection();
    bool zonelIsSelected(int col, int row);
    bool zonelIsSelected(Zonel* cell);
    void verifySLUT();
    // Whole cells; dy > 0 moves up.
    void moveSelection(int dx, int dy, bool noUndo);
    void clear(bool cells, bool lines, bool selectionOnly);
    void copy(bool cut);
    void paste();
    void flipSelection(bool horizontal, bool vertical);
    // Brightness, contrast and saturation in percent (100 = unchanged), hue as a shift in degrees.
    void adjustSelection(float brightness, float contrast, float hue, float saturation);
    void flattenImage();
    void selectionFill();
    void selectionOutline();
    // A copy's place (signed: a copy left of column 0 or above row 0 has a negative place).
    static int copyColumn(const Zonel& z) { return z.idx; }
    static int copyRow(const Zonel& z) { return z.idy; }
    // Forgets the copy grabbed by the Drag tool (the selection was replaced or shortened).
    void dropDragGrab();
    // Empties the three scratch lists. Whatever grows, shortens, replaces or moves the selection's
    // copies calls it, so that no list keeps a pointer to a copy that moved or is gone.
    void releaseScratchLists();

    // ---- Undo and redo (ZonelAppUndo.cpp) ----
    void addUndoState(UndoField::UndoAction action, std::string label);
    void finishUndoLayer();
    void undo();
    void redo();
    void restorePreviousState();
    // The canvas was resized by an edit that records no undo step (the Document page, the canvas
    // properties dialog): the snapshot takes the new rectangle, so that neither the next step
    // nor a preview's return to the snapshot takes the size back.
    void canvasResizedOutsideHistory();
    int getUndoMemory();

    // ---- Document file and autosave (ZonelAppDocument.cpp, ZonelAppAutosave.cpp) ----
    // Writes the document; an empty path writes the autosave file (while mBlockAutosave is set:
    // the document kept by holdAutosave, or nothing). A failed write leaves the old file, the
    // name, the unsaved mark, the folder and the recent files as they were, alerts (except for
    // the autosave) and returns false.
    bool save(std::string path);
    // Replaces the document with a file's (an empty path reads the autosave file). A file that
    // is missing, too new and declined, or damaged leaves the document untouched and returns
    // false; damage is alerted, except for the autosave, whose offer tells the user itself.
    bool read(std::string path, bool isSample);
    // read on bytes already in memory; path is the file they came from (empty: an autosave file,
    // named in messages by source, this run's own when source is empty too).
    bool readDocument(unsigned char* bytes, std::size_t size, std::string path, bool isSample,
                      const std::string& source = {});
    void setFilename(std::string name);
    void setZNLDirectory(std::string folder);
    // Repairs the 1024-byte settings record of a document written by a Windows build (version 7
    // or older), keeping the canvas-image fields (+72..+87, +96..+107) as they are.
    static void shiftDocData(unsigned char* docDataBytes);
    static std::string getAutosaveName();
    // The seconds before the first autosave of a run: ten, or the whole number of milliseconds
    // (up to a day) the test hook ZONELS_FIRST_AUTOSAVE_AFTER_MS gives as `milliseconds`; a
    // value that is not such a number is ignored.
    static float firstAutosaveSeconds(const char* milliseconds);
    // The start-up offer to load the autosave file left by a run that did not quit normally: this
    // run's own, then those of other copies' folders that no running copy holds, one question at
    // a time until one is loaded (the others wait for a later start). A folder's declined file is
    // deleted by the normal quit, as this run's own is; a loaded one once this run's own autosave
    // holds the work.
    void checkForAutosavedData();
    // For a quit nobody can be asked about (the program was told to end by a signal): writes
    // unsaved changes to the autosave file. True when the document has unsaved changes, so that
    // quit(true) keeps the file for the next start's offer; false for a saved document, whose
    // quit deletes the file as usual.
    bool autosaveForQuit();
    // For a dialog that previews into the document before its OK: from holdAutosave until
    // releaseAutosave, every autosave (the tick's, a quit signal's) writes the document as it was
    // at the hold, never the preview. A hold while one is held keeps the first.
    void holdAutosave();
    void releaseAutosave();
    // Holds the autosave for as long as it lives.
    struct AutosaveHold {
        AutosaveHold();
        ~AutosaveHold();
        AutosaveHold(const AutosaveHold&) = delete;
        AutosaveHold& operator=(const AutosaveHold&) = delete;
    };
    // What the colour dialog previews: a value it shows before the user's OK, in the document
    // (a colour of the document or of a display mode) or in the program's own colours (the
    // foreground and background colours, which the preferences keep). Until OK it is nobody's:
    // the document files written meanwhile (saves and autosaves) and a saved file's picture for
    // file managers, the record that marks the document changed (storedSettings) and the
    // preferences see the value of before in its place, while the canvas shows it and the
    // document stays open to other edits. `show` changes the `size` bytes at `field`; the value
    // of before is the one the field held when a preview into it began. A field that holds
    // something else by then (another edit of it) counts as it is.
    enum class PreviewOf { Document, Preferences };
    void showUnconfirmed(void* field, std::size_t size, const std::function<void()>& show,
                         PreviewOf of = PreviewOf::Document);
    // OK, or the dialog opened for another target: the value shown is kept. A document value
    // that differs from the one of before marks the document changed and due for autosave.
    void confirmShown();
    // The dialog closed, once every target has taken its colour: with OK (ok), confirmShown;
    // else (Cancel, Escape, the close box) the field gets back exactly the value of before, and
    // the document's mark stays as it was before the preview.
    void finishPreview(bool ok);
    // The end of the document, or of the program (New, Open, Quit, a quit signal), before it is
    // asked about or written: the value of before comes back, and the colour dialog closes, so
    // that neither its OK nor its Cancel reaches the next document.
    void endPreview();
    // The document in the file format, as the autosave writes it; false (and bytes incomplete)
    // when it cannot be written.
    bool documentBytes(std::string& bytes);
    // For tests: when >= 0, writes of documents and of exported PNG images fail once this many
    // bytes were written, as on a full disk.
    static long long sWriteFailureAfterBytes;
    // For tests: when > 0, the side of the image export's tiles in place of 1024 (512 without
    // frame buffers), so that small exports can be made of several tiles.
    static int sExportTileSide;

    // ---- Update check and version welcome (ZonelAppUpdate.cpp) ----
    std::string getUpdateURL();
    void processDownloadedXML(std::string xml, bool manual);
    void checkForFirstLaunchOfVersion();

    // ---- GL resources (ZonelAppGL.cpp) ----
    void buildGlowTexture();
    // Selects resource set c; prepares or refreshes it when it changed or was marked.
    void setGLContext(ZonelsGLContext c);
    void initGL();
    void genGlowTexture();
    void genCanvasTexture();
    void genZonture();
    // Marks the library textures of every set for regeneration.
    void refreshZonture();
    // The other sets of the current context's share group give back the textures they are marked
    // to regenerate (new, empty names for the glow and canvas ones): their storage would stay in
    // the GL until the set is next selected (the export's at the next export). Needs a current
    // context.
    void releaseWaitingTextures();
    void loadGlowPattern(std::string path);
    void loadCanvasImage(std::string path);
    void loadBGPattern(std::string path);
    // Replaces the current set's four frame buffers (1024 x 1024, float colour or 8-bit).
    void makeFrameBuffers(bool floats);

    // ---- Frame pipeline, canvas background and overlay (ZonelAppRender.cpp) ----
    // One paint of the canvas into the window framebuffer (RenderTarget::windowFramebuffer).
    void draw();
    RenderData getCurrentRenderData();
    bool usingFBOs();
    bool shadersLoaded();
    // Full redraw into the frame buffers; false when the frame was skipped (too large).
    bool drawToFBO(RenderData rd);
    void drawScene(RenderData rd);
    void drawGlow(RenderData rd);
    void finishRender(RenderData rd);
    void drawToScreen(RenderData rd);
    void drawFBOToViewport(TamFBO* fbo, int width, int height, int aaFactor, int passX, int passY, float alpha);
    // A new width x height x 4 buffer (rows bottom-up), zeroed where nothing was rendered; the
    // caller frees it. Null when no buffer of that size can be made.
    unsigned char* drawToBuffer(RenderData rd);
    void updatePreview();
    unsigned char* drawPreview(int size, int& width, int& height);
    bool hasCanvasImage();
    // Origin x, y (r, g) and size w, h (b, a) of the canvas image in world units; all 0 when
    // no canvas image is shown.
    QMath::Vec4 getCanvasImageOriginAndSize();
    void drawCanvasImage();
    void drawBackground();
    void drawOverlay(RenderData rd);
    void drawCanvasMask(RenderData rd);

    // ---- Text exports (ZonelAppExport.cpp) ----
    // Each writes the file whole or not at all (the old file stays), stores the path in
    // mExportPath and returns true; a failed write logs an ERROR line and returns false.
    bool exportToXML(std::string path);
    bool exportSVG(std::string path, float scale);
    bool exportCSV(std::string path);

    // ---- Image export in tiles (ZonelAppExport.cpp) ----
    // Starts an export to path; false (nothing changed) while another export renders or saves,
    // or when no buffer could be made.
    bool exportImage(std::string path, float zoom, int oversampling, bool glowOnly);
    // Sets up an export and reports its size; returns the band the first row of tiles renders
    // into; null (with an alert) for an image less than one pixel wide or high, or one that does
    // not fit in memory.
    unsigned char* exportToBuffer(float zoom, int& width, int& height, int oversampling, bool glowOnly);
    // Renders the next tile (the GL context of the canvas must be current); false once every
    // tile is rendered and the file is written. A failed write is alerted here, once.
    bool exportNextPiece();
    // The frame rendered for one export tile: the tile of width x height pixels at column col,
    // row row of the tiles and `margin` pixels around it, drawn with the document's grid lines
    // and transparency on a clear background. The tile is the frame's inside.
    RenderData exportTileRenderData(int width, int height, float zoom, int oversampling, bool glowOnly, int col,
                                    int row, int margin = 0);
    // Pixels rendered around every export tile so that the tile shows what a frame of the whole
    // image shows up to its edges: the glow layer, drawn at 1/mExportGlowSampling of the frame
    // and magnified by filtering, would read the empty outside of the frame along its edges.
    // A multiple of the glow factor and of the oversampling, so that glow texels and
    // anti-aliasing sub-pixels fall on the same image pixels in every tile.
    int exportTileMargin(int oversampling);
    void finishExport();
    float getExportProgress();
    // Drops an export that is still rendering; does nothing while the file is being written.
    void cancelExport();
    int getMaxExportSize();
    QMath::Vec3 getExportSizeForResolution(float zoom);
    float getZoomForCanvasPixelHeight(float pixels);
    float getZoomForCanvasPixelWidth(float pixels);

    // ---- Image import (ZonelAppImport.cpp) ----
    // Resizes the canvas to the imported size and writes the cells from the grid's top-left
    // cell. An image that is not loaded is ignored. The picture is scaled to the cells on a
    // worker; the import is for `errand` (by default, for the document of now), and the document
    // stays as it is when the errand's result is no longer wanted once the picture is ready.
    void importImage(ImageData image, ImportMode mode, float scale, const Errand* errand = nullptr);
    // Restarts the jitter of the Sampled import from a seed (tests).
    static void seedImportJitter(std::uint32_t seed);

    // ---- Members, in declaration order ----
    Texturer* mTexturer = nullptr;
    int mCurrentContext = ContextMain;
    bool mBlockAutosave = false;
    bool mStrokeInProgress = false;
    bool mNeedsSave = false;
    bool mSnapToGrid = true;
    bool mHasSelection = false;
    float mFillTolerance = 0.0f;
    bool mShiftDown = false;
    bool mSpaceDown = false;
    bool mAltDown = false;
    // Keys whose press came to keyboard() and whose release has not come yet.
    std::vector<int> mKeysDown;
    int mBrushSize = 1;
    int mEraseSize = 1;
    int mMaxUndoStates = 50;
    bool mShowBackground = true;
    int mZoomIndex = 7;
    std::vector<float> mZoomLevels = {600, 400, 200, 100, 50, 40, 30, 25, 20, 16, 12, 10, 8, 6, 3, 2, 1};
    int mUndoIndex = 0;
    std::deque<UndoField*> mUndoStates;
    int mTool = Paint;
    int mBaseTool = Paint;
    Zonel* mDragZonel = nullptr;
    float mGLVersion = 1.1f;
    int mGridToolMode = SetLines;
    DocData mData;
    bool mTurbo = false;
    int mSecretCodeProgress = 0;
    bool mLeftButtonDown = false;
    bool mRightButtonDown = false;
    bool mFirstLaunchOfVersion = false;
    IntPoint mMousePos;
    IntPoint mRawMousePos;
    // The pointer is over the canvas: the brush outline, the grid-line preview and the colour-drop
    // cross hair are drawn at mMousePos only then (the canvas widget keeps it).
    bool mPointerOverCanvas = true;
    QMath::Vec3 mStrokeStart;
    int mWindowHeight = 700;
    int mWindowWidth = 1000;
    signed char mGridLineWidth = 24;
    QMath::Vec3 mForegroundColor;
    QMath::Vec3 mBackgroundColor;
    Zonel* mZonels = nullptr;  // ZONEL_WIDTH x ZONEL_HEIGHT, by index
    std::string mFilename;
    // The file the document was read from when this user may not write it. The document is then
    // untitled (mFilename empty, so a Save asks for a name), but the window names it by that file
    // and a Save first says why it asks. Empty for every other document.
    std::string mReadOnlyFile;
    std::vector<Zonel> mSelection;
    std::vector<Zonel> mPreviousSelection;
    std::vector<Zonel> mClipboard;
    float mPenPressure = 0.0f;
    int mPenPressureMode = static_cast<int>(PenPressureMode::None);
    float* mCoverage = nullptr;  // max(line slots, 8388608)
    // Scratch lists: a call that fills one hands it to its caller, who empties it when done.
    ZonelList* mBrushList = nullptr;
    ZonelList* mLineList = nullptr;
    ZonelList* mSearchList = nullptr;
    std::int64_t* mSLUT = nullptr;  // per cell: position of its copy in mSelection, or -1
    std::uint32_t* mLineColors = nullptr;  // per line slot, bytes R, G, B, A
    signed char* mLineWidths = nullptr;    // per line slot, 0 = no line
    ZonelBytes* mPreviousZonels = nullptr;
    std::uint32_t* mPreviousLineColors = nullptr;
    DocData mPreviousData;
    signed char* mPreviousLineWidths = nullptr;
    bool mUseHDR = true;
    GLContextResources mContexts[3];
    bool mHeadless = false;
    float mExportZoom = 0.0f;
    int mExportOversampling = 0;
    std::string mExportPath;
    unsigned char* mExportBuffer = nullptr;  // the band of tiles rendering: one row of tiles, full width, top-down
    int mExportTilesX = 0;
    int mExportTilesY = 0;
    int mExportTileX = 0;
    int mExportTileY = 0;
    int mExportTileWidth = 0;
    int mExportTileHeight = 0;
    int mExportWidth = 0;
    int mExportHeight = 0;
    bool mExportGlowOnly = false;
    bool mContiguousFill = true;
    std::atomic<bool> mSavingImage{false};  // stored by the saving thread (release), read with acquire
    std::atomic<bool> mExportFailed{false};  // the last export's file was not written (set before mSavingImage clears)
    bool mExportFailureShown = false;
    int mExportGlowSampling = 1;
    int mBGPatternWidth = 32;
    int mBGPatternHeight = 32;
    float mTime = 0.0f;
    float mEraseOpacity = 1.0f;
    float mPaintOpacity = 1.0f;
    bool mGridLinesOutside = false;
    bool mShadersDisabled = false;
    bool mFBOsDisabled = false;
    std::vector<ZonelDrawer*> mDrawers;
    int mCurrentDrawer = 0;
    bool mCopyToClipboard = false;
    float mZoomSpeed = 0.0f;
    bool mNeedsRedraw = false;
    bool mAlwaysDoFullRedraw = false;
    bool mGLReady = false;
    float mAutosaveTimer = 10.0f;
    bool mNeedsAutosave = false;
    bool mShowDebugInfo = false;
    bool mShaderDebugMode = false;
    bool mShaderTestMode = false;
    bool mUsingTabletEraser = false;
    bool mPenPressureActive = false;
    int mGlowDownsample = 4;
    float mGlowTime = 0.05f;
    float mSceneTime = 0.05f;
    float mTurboTimer = 0.0f;
    bool mHasLines = false;
    unsigned char* mPreview = nullptr;
    int mPreviewWidth = 0;
    int mPreviewHeight = 0;
    float mPreviewAge = 999.9f;
    bool mColorDropVisible = true;
    bool mColorDropSampleTexture = true;
    bool mColorDropSampleColor = true;
    std::string mZNLDirectory;
    bool mLightupGrid = false;
    float mLightupAmount = 0.0f;
    float mLightupRate = 1.0f;
    float mLightupHold = 0.0f;
    float mLightupHoldTime = 0.5f;
    bool mShowHistogram = false;
    bool mReplaceMode = false;
    // The copy grabbed by the Drag tool, as its position in mSelection, or -1. It is dropped
    // whenever the selection is replaced or shortened; mDragZonel stays null.
    std::int64_t mDragPosition = -1;
    // How many line slots (from slot 0: whole rows) the previous-state snapshot holds.
    std::size_t mPreviousLineSlots = 0;
    // Counts the glow patterns and canvas images put into the document. The file stores the
    // pictures themselves; storedSettings() holds this count in their place, so that a new
    // picture is seen as a change without comparing its pixels.
    std::uint32_t mPicturesPut = 0;

private:
    friend class FrameKeeper;  // redraws part of the kept frame with the same glow resolution
    ZonelApp();
    ~ZonelApp();

    // Selection work without an undo state of its own, for operations that record one state for
    // the whole action: lifting one cell (false when it is not lifted), lifting every canvas cell,
    // and stamping the whole selection down.
    bool liftZonel(Zonel* cell, bool force);
    void liftCanvas();
    void dropSelection();

    // Pieces of init and newFile.
    void logSystemInfo();
    void crashCheck();
    void allocateGrid();
    void resetDocData();
    void resetCells();
    // newFile; without the undo snapshot when a read follows, which takes its own at the end.
    void clearDocument(bool takeSnapshot);
    void readColorPreferences();
    void releaseCanvasImage(const char* where);
    void makeShaderObjects();

    // Ticks at which the current GL set was ready, for the start-up completion mark.
    int mReadyTicks = 0;
    // The line store was just allocated (all zero) and nothing has written to it yet, so the
    // first new document need not clear it (which would touch every page of it at start-up).
    bool mLineStoreFresh = false;
    // The grid whose cells' places resetCells has set (see there).
    const Zonel* mPlacedGrid = nullptr;
    // storedSettings() as kept by keepStoredSettings or the last noticeSettingsEdits that
    // found an edit.
    std::vector<unsigned char> mKeptSettings;
    // Counts the saves, reads and edits outside undo states (markEditOutsideSteps). An undo state
    // that changed nothing restores the marks it found only when this count is still the one it
    // found: otherwise what the file holds, or the document, changed while it was open.
    std::uint64_t mMarkEpoch = 0;

    // The body of save: the document into out, texture paths relative to folder (empty: the last
    // document folder). The reason of the first failure, or empty.
    std::string writeDocument(DocumentWriter& out, const std::string& folder);
    // read of a file of these bytes' kind; documentPath empty: an autosave.
    bool readFile(const std::string& file, const std::string& documentPath, bool isSample);
    // Deletes the other copies' autosave files this run offered (only the loaded ones when
    // loadedOnly) and gives their folders back.
    void forgetOtherAutosaves(bool loadedOnly);
    struct OfferedAutosave {
        std::string folder;
        bool loaded = false;
    };
    std::vector<OfferedAutosave> mOfferedAutosaves;
    // save("") while the autosave is blocked.
    bool writeHeldAutosave();
    // A failed autosave write, with the system's error number (0 when unknown) and the writer's
    // reason: the first failure since the last autosave written tells the user, once the event
    // loop is back, whatever its reason (no room on the disk, a folder that can't be written);
    // every failure is logged by its writer.
    void autosaveNotWritten(int code, const std::string& reason = {});
    bool mToldAutosaveFailed = false;
    // What holdAutosave kept: the bytes (none outside a hold, or when they could not be made),
    // whether that document had unsaved changes, and whether the bytes are in the file already.
    std::optional<std::string> mHeldAutosave;
    bool mHeldNeedsSave = false;
    bool mHeldAutosaveWritten = false;
    // What showUnconfirmed shows: the field, its bytes before and as shown, and whose it is.
    struct Unconfirmed {
        void* field = nullptr;
        std::string before;
        std::string shown;
        PreviewOf of = PreviewOf::Document;
    };
    std::optional<Unconfirmed> mUnconfirmed;
    // The field still holds the value the preview put there.
    bool previewShown() const;
    // The field lies in this object (the document's settings, the tool colours), not in a
    // display mode.
    bool ownsField(const void* field) const;
    // Ends the preview; when the field still shows it, the value of before goes back, and the
    // widgets and the canvas show it. True when that changed the field.
    bool restoreUnconfirmed();
    // For as long as it lives, a document value the colour dialog previews holds its value of
    // before (for what is written or compared as the document's).
    class PreviewAside {
    public:
        explicit PreviewAside(ZonelApp& app);
        ~PreviewAside();
        PreviewAside(const PreviewAside&) = delete;
        PreviewAside& operator=(const PreviewAside&) = delete;

    private:
        const Unconfirmed* mAside = nullptr;
    };
    // writeDocument with the value of before in place of a previewed one.
    std::string writeDocumentOfRecord(DocumentWriter& out, const std::string& folder);

    // Pieces of the frame pipeline.
    void drawPaint();
    void turboCheck();
    int glowFactorFor(const RenderData& rd);

    // Editing helpers (tools, painting, selection, undo).
    void advanceSecretCode(int key);
    void dragStep();
    Zonel* dragZonel();
    // Empties the coverage buffer where the stroke since the last clear wrote to it.
    void clearCoverage();
    void noteCoverage(std::size_t index) {
        mCoverageFirst = std::min(mCoverageFirst, index);
        mCoverageEnd = std::max(mCoverageEnd, index + 1);
    }
    static std::size_t coverageCount();
    // The range of the coverage buffer written since the last clear (empty when first >= end).
    std::size_t mCoverageFirst = std::numeric_limits<std::size_t>::max();
    std::size_t mCoverageEnd = 0;
    std::size_t canvasCellCount();
    bool colorsMatch(const Zonel& seed, const Zonel& candidate, float tolerance);
    bool colorMatches(QMath::Vec4 reference, const Zonel& candidate, float tolerance);
    Zonel* fillCandidate(int col, int row);
    bool sampleCanvasImage(QMath::Vec4& pixel);
    void placeCopy(Zonel& copy, int col, int row);
    void calcOutline();
    void extendLineSnapshot();
    void endGestureForHistory();
    void afterHistoryStep(bool canvasResized);
};

// The composite's colour matrix: a hue rotation about the grey axis by degrees.
QMath::Matrix getPostProcessMatrix(float degrees);
// Anti-aliasing factor of on-screen frames (2).
extern int gaaa;
// Asks the next full redraw to enter turbo.
extern bool gStickTurbo;


// The colour with its hue shifted by hue degrees and its saturation and value scaled by
// saturation and brightness percent; alpha stays.
QMath::Vec4 processColor(QMath::Vec4 color, float brightness, float hue, float saturation);

