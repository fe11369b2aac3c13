#pragma once
// The Texture page of the floating panel: the document's textures as a palette that chooses the
// current texture, a library of ready-made textures, adding, replacing, deleting, splitting,
// exporting and reloading textures, and the current texture's placement, opacity, mapping,
// blending, sampling and wrapping with a live preview in the current display mode.
//
// Every control edits the current texture (Texturer::current) in place and records no undo step.

#include "core/Texturer.h"
#include "panels/PNLItem.h"

#include <QImage>

#include <string>

class QMenu;
class QMouseEvent;
class QPaintEvent;
class Ui_TextureWidget;

class TextureTab : public PNLItem {
    Q_OBJECT
public:
    // Slider units per square root of scale.
    static constexpr double kScaleK = 53.67335763215689;
    // mPreviewTexture before the preview made its texture (no texture is named 0).
    static constexpr unsigned kNoPreviewTexture = 0;

    explicit TextureTab(QWidget* parent = nullptr);
    ~TextureTab() override;

    // Copies the model into the widgets (and applies changed palette preferences first).
    void updateUI();
    // Rebuilds the palette from the library.
    void updateTextures();
    // Rebuilds palette icon and tooltip of texture index.
    void updatePreview(int index);
    // Fixes the table's size, places the panels under it and sets the page's height; the palette
    // then shows the current texture.
    void adjustSize();

    void loadLibrary();
    // Asks for an image file; replaces the current texture with it (toSelected) or adds it.
    void loadTexture(bool toSelected);
    bool checkIfWeCanLoadAnotherTexture();
    // A file dropped on the page but not taken by the palette (dropped beside it, or on it while
    // texturing is off and it takes no input): nothing changes, and the user is told why: the
    // file is no picture, texturing is off, or a picture goes on the palette.
    void droppedBesidePalette(const std::string& path);
    // Writes the current texture's stored file bytes to a file the user names.
    void exportTexture();

    void setupActionMenu();
    void setupBlendMenu();
    void repopulateMappingBox();

    // Asks the preview for a paint (unless the page or the preview is hidden).
    void paintgl();
    // The preview's paint, with its GL context current.
    void drawPreview();
    // The preview has a new GL context: its texture must be made and uploaded again.
    void previewContextCreated();

    // The palette icon of a texture: its cropped picture fitted inside a cellSize square
    // (each side at least one pixel), centred on transparent pixels.
    static QImage makeIcon(const Texturer::Zonture& zonture, int cellSize);
    // Writes the bytes through a save file; on failure the reason and false, the old file whole.
    static bool writeTextureFile(const char* bytes, std::size_t length, const std::string& path, std::string& reason,
                                 bool& couldNotOpen);

    void activated() override;
    void steppedUpdate(float seconds) override;

    Ui_TextureWidget* ui = nullptr;
    unsigned mPreviewTexture = kNoPreviewTexture;
    bool mPreviewDirty = true;
    bool mUpdating = false;
    bool mDragging = false;
    int mLastMouseX = 0;
    int mLastMouseY = 0;
    int mColumns = 4;
    int mRows = 3;
    int mCellSize = 48;
    int mCellMargin = 6;
    int mPreviewIndex = 0;
    QMenu* mMappingMenu = nullptr;
    QMenu* mBlendMenu = nullptr;
    QMenu* mActionMenu = nullptr;
    bool mNeedsDoublePaint = true;

public slots:
    void setupPreviewTable(unsigned cols, unsigned maxVisibleRows);
    void selectionChanged();
    void checkBoxHit(const int& state);
    void changeValue(const int& value);
    void changeValue(const double& value);
    void hitButton();
    void showActionMenu(const QPoint& at);
    void menuAction();
    void menuActionMappingMode();
    void menuActionBlendMode();
    void menuActionSamplingMode();
    void menuActionWrapMode();
    void fixPosition();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Texturer& library() const;
    Texturer::Zonture* currentZonture() const;
    int textureCount() const;
    // After a menu entry: palette, preview and canvas follow.
    void commonRefresh();
    void chooseLibraryTexture(int k);
    void splitIntoTiles();
    void uploadPreviewTexture(Texturer::Zonture* z);
    // Paints the preview while its page is hidden, with the library as it is: its texture then
    // holds the current texture's picture, and the GL lets go of the one it held before (a
    // texture replaced or deleted keeps its storage until the context that drew with it draws
    // again). The context current before is current again after.
    void paintHiddenPreview();
    // Scrolls the palette, as it is now, to the current texture's cell when it is not in view.
    void showCurrentTexture();
};
