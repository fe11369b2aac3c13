/*
 * Runs the page that edits the texture library: a palette of icons, controls for the current
 * texture's transform and opacity, menus for its modes, and a GL preview. The library's current
 * index is the shared state; it numbers both the textures and the palette cells, row by row with
 * mColumns to a row. Handlers write into the current texture, let the library rebuild matrices or
 * cropped pixels, then repaint palette, preview and canvas. mUpdating mutes the handlers while
 * code fills the controls, and mPreviewDirty makes the next drawPreview upload the picture again.
 */
#include "foundation/GLIncludes.h"

#include "panels/TextureTab.h"

#include "core/DocData.h"
#include "core/Errand.h"
#include "core/Zonel.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/BusyWork.h"
#include "foundation/DialogPlaces.h"
#include "foundation/FallbackDecoder.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilStrings.h"
#include "mainwindow/DocumentNames.h"
#include "mainwindow/MainWindow.h"
#include "panels/RQDropTable.h"
#include "panels/RQGridComboBox.h"
#include "panels/RQSnappingSlider.h"
#include "panels/TextureCropDialog.h"
#include "panels/TexturePreviewWidget.h"
#include "ui_AddReplaceDialog.h"
#include "ui_TextureWidget.h"
#include "ui_TileMapImportDialog.h"

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const kLibraryFolder = "./Resources/Textures/";

// A slider position for a stored value that may be anything a document held: saturated into the
// slider's range, NaN at the minimum.
int sliderPosition(double value, int low, int high) {
    // NaN fails both comparisons below and its cast to int is undefined, so it is caught first. In
    // the range 0 to 360, 400 gives 360 and 12.7 gives 12, because the cast truncates.
    if (std::isnan(value)) return low;
    if (value <= low) return low;
    if (value >= high) return high;
    return static_cast<int>(value);
}

// Puts a slider where the page computed it. The scale slider would otherwise pull a value near
// its snap position onto it (scale 1 would show as 54, not 53); the page's own handlers are
// muted meanwhile anyway.
void setSliderQuietly(QSlider* slider, int value) {
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

// A spin-box value for a stored value; NaN shows as the minimum (the box clamps the rest).
double spinnerValue(double value, double low) { return std::isnan(value) ? low : value; }

// Menu entries: "<n>" disables, "<c>" ticks, "<div>" is a separator.
struct MenuEntry {
    // The label that is left once the markers are stripped.
    QString text;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
};

// The markers are read in a fixed order, "<n>" before "<c>": "<n><c>Flip" becomes a disabled,
// ticked "Flip", while "<c><n>Flip" would keep "<n>" in its label. A separator must be the whole
// text.
MenuEntry parseEntry(QString text) {
    MenuEntry e;
    if (text == "<div>") {
        e.separator = true;
        return e;
    }
    if (text.startsWith("<n>")) {
        e.enabled = false;
        text.remove(0, 3);
    }
    if (text.startsWith("<c>")) {
        e.checked = true;
        text.remove(0, 3);
    }
    e.text = text;
    return e;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

TextureTab::TextureTab(QWidget* parent) : PNLItem(parent) {
    ui = new Ui_TextureWidget;
    ui->setupUi(this);
    setStyleSheet("");
    // The preview draws through this pointer, so it has to be set before the widget's first GL
    // callback.
    ui->mGLWidget->mPage = this;

    // Several controls share one slot, which tells them apart by sender(). Such a slot does its
    // work only when a signal calls it, not when it is called directly.
    connect(ui->mTextureEnabledBox, &QCheckBox::stateChanged, this, &TextureTab::checkBoxHit);
    connect(ui->mLiveUpdateBox, &QCheckBox::stateChanged, this, &TextureTab::checkBoxHit);
    connect(ui->mNoGlowBox, &QCheckBox::stateChanged, this, &TextureTab::checkBoxHit);
    for (QPushButton* b : {ui->mLoadTextureButton, ui->mAddButton, ui->mRemoveButton, ui->mResetPanButton})
        connect(b, &QPushButton::clicked, this, &TextureTab::hitButton);
    for (QDoubleSpinBox* s : {ui->mRotationSpinner, ui->mScaleSpinner, ui->mOpacitySpinner})
        connect(s, &QDoubleSpinBox::valueChanged, this, qOverload<const double&>(&TextureTab::changeValue));
    connect(ui->mRotationSlider, &QSlider::valueChanged, this, qOverload<const int&>(&TextureTab::changeValue));
    connect(ui->mOpacitySlider, &QSlider::valueChanged, this, qOverload<const int&>(&TextureTab::changeValue));
    // The other two sliders report through valueChanged; this one is connected to valueSnapped, so
    // a drag reaches the handler by that signal alone.
    connect(ui->mScaleSlider, &RQSnappingSlider::valueSnapped, this, qOverload<const int&>(&TextureTab::changeValue));
    connect(ui->mAdvancedBox, &QCheckBox::stateChanged, this, qOverload<const int&>(&TextureTab::changeValue));
    // Connected before loadLibrary fills the box, which is why loadLibrary has to mute the slot.
    connect(ui->mLibraryBox, &QComboBox::currentIndexChanged, this, qOverload<const int&>(&TextureTab::changeValue));
    connect(ui->mTableWidget, &QTableWidget::itemSelectionChanged, this, &TextureTab::selectionChanged);
    connect(ui->mTableWidget, &QWidget::customContextMenuRequested, this, &TextureTab::showActionMenu);
    connect(ui->mOptionsButton, &QWidget::customContextMenuRequested, this, &TextureTab::showActionMenu);

    ui->mScaleSlider->mSnapValues.append(54);
    ui->mTableWidget->setAcceptDrops(true);
    // The menus are children of the page and are deleted with it.
    mMappingMenu = new QMenu(this);
    mBlendMenu = new QMenu(this);
    mActionMenu = new QMenu(this);
    // No GL context is current here, so there is no texture name yet; drawPreview generates one at
    // its first run.
    mPreviewTexture = kNoPreviewTexture;
    mPreviewDirty = true;
    mUpdating = false;
    mDragging = false;
    mNeedsDoublePaint = true;
    loadLibrary();
    const Prefs& prefs = Prefs::instance();
    // mColumns must be at least 1, since every cell position is found by dividing by it. When
    // clamping changes a stored number, such as 20 columns to 12, updateUI finds that the settings
    // and the members differ and runs setupPreviewTable.
    mColumns = std::clamp(prefs.textureCols, 1, 12);
    mRows = std::clamp(prefs.textureRows, 1, 100);
    // Reads library(), so the core's Texturer must exist before the page is built. The palette
    // itself stays empty until updateTextures runs.
    setupBlendMenu();
    ui->mOptionsButton->setMenu(mActionMenu);
    ui->mBlendButton->setMenu(mBlendMenu);
    ui->mMappingButton->setMenu(mMappingMenu);
}

// Frees only the form's table of pointers; the widgets it points to are children of the page and
// go with it.
TextureTab::~TextureTab() {
    std::printf("DELETE Texturetab!\n");
    delete ui;
}

// Dereferences mTexturer unchecked, so the page may be used only while the core holds a Texturer.
Texturer& TextureTab::library() const { return *ZonelApp::instance().mTexturer; }

int TextureTab::textureCount() const { return int(library().textures.size()); }

// Returns null when the index is outside the library, so callers check before use. The pointer
// leads into the library's own container: fetch it again after textures were added or removed
// rather than keeping it.
Texturer::Zonture* TextureTab::currentZonture() const {
    Texturer& lib = library();
    if (lib.current < 0 || std::size_t(lib.current) >= lib.textures.size()) return nullptr;
    return &lib.textures[std::size_t(lib.current)];
}

// ---- The palette --------------------------------------------------------------------------------

void TextureTab::setupPreviewTable(unsigned cols, unsigned maxVisibleRows) {
    // The limits are applied while the numbers are still unsigned. A stored -1, which updateUI
    // converts on its way here, arrives as a huge value and gives 12 columns, whereas 0 gives 1.
    mRows = maxVisibleRows == 0 ? 1 : int(std::min(maxVisibleRows, 100u));
    mColumns = cols == 0 ? 1 : int(std::min(cols, 12u));
    Prefs& prefs = Prefs::instance();
    // The settings take the clamped numbers before updateTextures runs. That method ends in
    // updateUI, which calls back here while settings and members differ, so storing them later
    // would make the two call each other without end.
    prefs.textureCols = mColumns;
    prefs.setCallback();
    prefs.textureRows = mRows;
    prefs.setCallback();
    updateTextures();
}

// Lays the page out by hand from top to bottom: palette, buttons, detail controls, frame, page
// height, floating window. Each position builds on the one before, so the order matters.
void TextureTab::adjustSize() {
    // An empty library still gets one row. Ten textures in 4 columns need (10 - 1) / 4 + 1 = 3
    // rows, while eight need 2.
    const int n = std::max(1, textureCount());
    const int rows = (n - 1) / mColumns + 1;
    const int cell = mCellSize + 2 * mCellMargin;
    RQDropTable* table = ui->mTableWidget;
    const bool details = ui->mAdvancedBox->isChecked();
    // The page without the palette's rows.
    const int below = ui->mButtonPanel->height() + (details ? ui->mControlPanel->height() : 0);
    // The column count is in this sum because the palette's height h adds the same number of spare
    // pixels. The page height below takes it out again, since h already holds it.
    const int others = ui->mTextureStuff->y() + table->y() + mColumns + below;
    MainWindow* window = MainWindow::getMW();
    // The palette shows no more rows than the panel's screen has room for; the others scroll, so
    // that the preview and its buttons under the palette stay on the screen.
    int shown = std::min(rows, mRows);
    // With room for 500 pixels, 260 taken by the rest and cells of 60, 4 rows fit. At least one
    // row stays however little room there is; without a window, or with no room reported, only
    // mRows limits the palette.
    if (const int room = window ? window->panelPageRoom(*this) : 0; room > 0)
        shown = std::clamp((room - others) / cell, 1, shown);
    int w = mColumns * cell;
    // Leaves 16 pixels for the vertical scroll bar, which is needed only when some rows are out of
    // view.
    if (rows > shown) w += 16;
    // Three rows of 60-pixel cells in 4 columns make 3 * 60 + 4 = 184 pixels.
    const int h = shown * cell + mColumns;
    // Equal minimum and maximum pin the size, so a layout can't stretch or squeeze the palette.
    table->setMinimumSize(w, h);
    table->setMaximumSize(w, h);
    table->resize(w, h);
    ui->mButtonPanel->move(table->x(), table->y() + h);
    ui->mControlPanel->setVisible(details);
    ui->mControlPanel->move(ui->mButtonPanel->x(), ui->mButtonPanel->y() + ui->mButtonPanel->height());
    // The frame holds everything under the check box, however many rows the palette shows.
    ui->mTextureStuff->resize(ui->mTextureStuff->width(), table->y() + h + below);
    const int height = others - mColumns + h;
    setMinimumHeight(height);
    // A maximum below the new minimum would hold the page back, so it is raised; it isn't lowered
    // again when the palette shrinks.
    if (maximumHeight() < height) setMaximumHeight(height);
    if (window) window->resizeFloatingWindow();
    // Comes last, because scrolling depends on the palette's final height.
    showCurrentTexture();
}

// Scrolls the palette until the current texture's cell is in view; an index outside the library
// scrolls nothing.
void TextureTab::showCurrentTexture() {
    RQDropTable* table = ui->mTableWidget;
    const int k = library().current;
    if (k < 0 || k >= textureCount()) return;
    // The table lays out new rows and a new size later, from the event loop: until then its
    // scroll range ends at the old last row, and a scroll to a new one would stop there.
    table->doItemsLayout();
    // Index 7 in 3 columns is row 2, column 1. The cell has no item before updatePreview made one.
    if (QTableWidgetItem* item = table->item(k / mColumns, k % mColumns)) table->scrollToItem(item);
}

// Rebuilds the whole palette from the library, then fits the page around it and refreshes the
// controls. Call it after textures were added, removed or replaced; for a change to one texture's
// values updatePreview is enough.
void TextureTab::updateTextures() {
    ScopedBlock block("updateTextures");
    RQDropTable* table = ui->mTableWidget;
    table->setColumnCount(mColumns);
    if (table->rowCount() > 0) table->setRowHeight(0, 0);
    // The sizes keep the palette about equally wide for the usual column counts: with 12 pixels of
    // margin per cell, 2, 3, 4 and 6 columns take 264, 252, 240 and 264 pixels. Other counts use
    // 48-pixel icons too, so 12 columns take 720.
    switch (mColumns) {
    case 2: mCellSize = 120; break;
    case 3: mCellSize = 72; break;
    case 6: mCellSize = 32; break;
    default: mCellSize = 48; break;
    }
    mCellMargin = 6;
    // Qt holds sections to the header's minimum size (the form's 64 stands until this first
    // refresh): it must not keep cells wider or higher than the icons need.
    table->horizontalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < mColumns; ++c) table->setColumnWidth(c, mCellSize + 2 * mCellMargin);
    table->setIconSize(QSize(mCellSize, mCellSize));
    const QSize kept = table->size();
    Texturer& lib = library();
    const int remembered = lib.current;
    // The earlier value is put back afterwards rather than false, so a caller that had muted the
    // handlers keeps them muted through the refill.
    const bool wasUpdating = mUpdating;
    mUpdating = true;  // clearing and refilling the table must not choose a texture
    table->clear();
    const int n = std::max(1, textureCount());
    table->setRowCount((n - 1) / mColumns + 1);
    Loggin::instance()(LogLevel::Echo, "Updating TextureTab with %i textures\n", textureCount());
    for (int i = 0; i < textureCount(); ++i) updatePreview(i);
    mUpdating = wasUpdating;
    // After a removal the index may point past the end: with 5 textures left, 5 becomes 4. An
    // empty library gives 0, for which currentZonture returns null.
    lib.current = std::clamp(remembered, 0, std::max(0, textureCount() - 1));
    // Must be set before the hidden preview is painted, because drawPreview uploads new pixels
    // only when the flag is set or the index changed.
    mPreviewDirty = true;
    // A hidden preview paints no more until its page is shown again, and until then would hold
    // the picture it showed, which may have left the library (New, a read, a removal).
    if (!ui->mGLWidget->isVisible()) paintHiddenPreview();
    table->setMinimumSize(kept);
    table->setMaximumSize(kept);
    adjustSize();
    updateUI();
}

// Scales the cropped picture to fit the cell, pads it to a square and returns a copy that owns its
// pixels. A texture without pixels gives a white square; a null image comes back when scaling or
// padding fails.
QImage TextureTab::makeIcon(const Texturer::Zonture& z, int cellSize) {
    // A size of 0 would make empty buffers and an upper limit below the lower one in the clamps
    // further down.
    cellSize = std::max(1, cellSize);
    std::vector<unsigned char> white;
    unsigned char* source = z.croppedBuffer;
    int sw = z.bufferW;
    int sh = z.bufferH;
    if (!source || sw <= 0 || sh <= 0) {
        white.assign(std::size_t(cellSize) * cellSize * 4, 255);
        source = white.data();
        sw = sh = cellSize;
    }
    // Fit inside the cell, keeping the aspect, each side at least one pixel.
    int fw = cellSize;
    // In a 48-pixel cell a 400 x 100 picture becomes 48 x 12. One of 1000 x 4 would round to a
    // height of 0 and is held at 1.
    int fh = cellSize;
    if (sw >= sh)
        fh = std::clamp(int(std::lround(double(cellSize) * sh / sw)), 1, cellSize);
    else
        fw = std::clamp(int(std::lround(double(cellSize) * sw / sh)), 1, cellSize);
    // Nearest-neighbor textures keep their hard pixel edges in the icon too.
    const bool smooth = z.sampleMode != Texturer::NearestNeighbor;
    // A large picture is scaled smoothly from the smallest of its kept mip levels that still
    // covers the icon (each level its picture halved), not from all of its pixels.
    if (smooth && source == z.croppedBuffer && z.levels && z.levels->width == sw && z.levels->height == sh) {
        // For a 48-pixel square icon, a 1024 x 1024 picture ends up scaled from its 64 x 64 level:
        // the 32 x 32 one no longer covers the icon and ends the loop. The pixels still belong to
        // the level; they are only read here.
        for (const Util::MipLevels::Level& level : z.levels->levels) {
            if (level.width < fw || level.height < fh || !level.pixels) break;
            source = level.pixels.get();
            sw = level.width;
            sh = level.height;
        }
    }
    // Both this buffer and the padded one belong to this method and are released with delete[]
    // below.
    unsigned char* scaled = Util::scaleBuffer(source, sw, sh, fw, fh, false, smooth);
    QImage icon;
    if (scaled) {
        int pw = 0;
        int ph = 0;
        unsigned char* padded = Util::padImageToAspectRatio(scaled, fw, fh, 1.0f, pw, ph);
        if (padded && pw == ph) {
            // QImage only wraps the bytes it is given, and they are deleted a few lines on, so the
            // icon needs its own deep copy.
            icon = QImage(padded, pw, ph, pw * 4, QImage::Format_RGBA8888).copy();
        }
        Loggin& log = Loggin::instance();
        if (padded) {
            log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "newbuffer", (unsigned long)(std::uintptr_t)padded,
                "updatePreview");
            delete[] padded;
        }
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "buffer", (unsigned long)(std::uintptr_t)scaled,
            "updatePreview");
        delete[] scaled;
    }
    return icon;
}

// Refreshes the icon and tooltip of one cell without touching the rest of the palette. An index
// outside the library is ignored.
void TextureTab::updatePreview(int index) {
    ScopedBlock block("updatePreview");
    if (index < 0 || index >= textureCount()) return;
    RQDropTable* table = ui->mTableWidget;
    const int row = index / mColumns;
    const int column = index % mColumns;
    // Lets a texture land in a row the table doesn't have yet, since setItem can't place an item
    // there.
    if (row >= table->rowCount()) table->setRowCount(row + 1);
    QTableWidgetItem* item = table->item(row, column);
    // table->clear() deletes the items, so after a rebuild each one is made anew; later refreshes
    // reuse it.
    if (!item) {
        item = new QTableWidgetItem();
        // Leaving out the editable flag keeps a double click from opening a text editor in the
        // cell.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The table owns the item from here on.
        table->setItem(row, column, item);
    }
    table->setRowHeight(row, mCellSize + 2 * mCellMargin);
    const Texturer::Zonture& z = library().textures[std::size_t(index)];
    const QImage icon = makeIcon(z, mCellSize);
    const std::string name = Util::getFileSansDirectory(z.data.fileName);
    // The size is the crop's, not the whole image's, and the kilobytes are cut off: a file of 1500
    // bytes shows as 1 KB.
    item->setData(Qt::ToolTipRole, QString::fromStdString(Util::stringWithFormat(
                                       "%s (%i x %i, %i KB)  (Right click for more options)", name.c_str(), z.cropW,
                                       z.cropH, int(z.data.fileLength / 1024))));
    item->setData(Qt::DecorationRole, QIcon(QPixmap::fromImage(icon)));
}

// Copies the document's and the current texture's values into the controls and rebuilds the menus.
// It writes nothing back to the texture, because the handlers are muted meanwhile.
void TextureTab::updateUI() {
    ScopedBlock block("updateUI");
    const Prefs& prefs = Prefs::instance();
    // Picks up palette dimensions changed in the settings. The call comes back to this method
    // through updateTextures, by which time the settings and members agree, so it goes only one
    // level deeper.
    if (prefs.textureCols != mColumns || prefs.textureRows != mRows)
        setupPreviewTable(unsigned(prefs.textureCols), unsigned(prefs.textureRows));
    mUpdating = true;
    ZonelApp& app = ZonelApp::instance();
    Texturer& lib = library();
    ui->mTextureEnabledBox->setChecked(app.docData().Zonturing);
    // Greys out everything under the check box while texturing is off.
    ui->mTextureStuff->setEnabled(ui->mTextureEnabledBox->isChecked());
    if (const Texturer::Zonture* z = currentZonture()) {
        ui->mRotationSpinner->setValue(spinnerValue(z->rotation, ui->mRotationSpinner->minimum()));
        setSliderQuietly(ui->mRotationSlider, sliderPosition(z->rotation, 0, 360));
        ui->mScaleSpinner->setValue(spinnerValue(z->scale, ui->mScaleSpinner->minimum()));
        // The slider runs with the square root of the scale, which gives small scales finer steps:
        // scale 4 sits at twice the position of scale 1. A negative scale makes the root NaN,
        // which sliderPosition puts at 11.
        setSliderQuietly(ui->mScaleSlider, sliderPosition(std::sqrt(double(z->scale)) * kScaleK, 11, 240));
        // An opacity of 0.5 is 127.5 and shows as position 127.
        setSliderQuietly(ui->mOpacitySlider, sliderPosition(double(z->opacity) * 255.0, 0, 255));
        ui->mOpacitySpinner->setValue(spinnerValue(z->opacity, 0.0));
        ui->mNoGlowBox->setChecked(z->noGlow);
    }
    ui->mLiveUpdateBox->setChecked(lib.liveUpdate);
    if (lib.current >= 0) {
        RQDropTable* table = ui->mTableWidget;
        // The old item is deselected by hand, so that only the current texture's cell is left
        // highlighted.
        if (QTableWidgetItem* was = table->currentItem()) was->setSelected(false);
        table->setCurrentCell(lib.current / mColumns, lib.current % mColumns);
        if (QTableWidgetItem* now = table->currentItem()) now->setSelected(true);
    }
    // Also rebuilds the action and blend menus, whose ticks depend on the current texture.
    repopulateMappingBox();
    ui->mNoGlowBox->setVisible(prefs.expOn);
    ui->mZonpIcon->setVisible(prefs.expOn);
    // Sets the flag to false outright instead of restoring it, so a caller that still needs the
    // handlers muted has to set it again after this call.
    mUpdating = false;
    paintgl();
}

// Turns the table's current cell into the library's current texture, then refreshes the controls
// to show that texture's values.
void TextureTab::selectionChanged() {
    // A drag across the palette also moves the selection; it must not change the current texture
    // on its way.
    if (mUpdating || ui->mTableWidget->mDragInProgress) return;
    mUpdating = true;
    RQDropTable* table = ui->mTableWidget;
    QTableWidgetItem* item = table->currentItem();
    // With 5 textures in 4 columns, a click on row 1, column 2 gives 6. No texture is there, so
    // the cell is deselected and texture 0 becomes current.
    const int k = item ? item->row() * mColumns + item->column() : -1;
    Texturer& lib = library();
    if (k >= 0 && k < textureCount()) {
        lib.current = k;
    } else {
        if (item) item->setSelected(false);
        lib.current = 0;
    }
    mPreviewDirty = true;
    // Unmuted first only for symmetry with the line that set it; updateUI sets and clears the flag
    // for its own work.
    mUpdating = false;
    updateUI();
}

// ---- Check boxes, values and buttons --------------------------------------------------------------

void TextureTab::checkBoxHit(const int& state) {
    if (mUpdating) return;
    QObject* from = sender();
    const bool on = state != Qt::Unchecked;
    if (from == ui->mTextureEnabledBox) {
        ZonelApp::instance().docData().Zonturing = on;
        // Needed to enable or grey out the frame that holds the rest of the page.
        updateUI();
    } else if (from == ui->mLiveUpdateBox) {
        library().liveUpdate = on;
    } else if (from == ui->mNoGlowBox) {
        if (Texturer::Zonture* z = currentZonture()) z->noGlow = on;
    }
    paintgl();
    Util::redrawMainViewport(true, false);
}

// Serves the sliders, the details box and the library box. The last two return early, as they
// leave the current texture's values alone.
void TextureTab::changeValue(const int& value) {
    if (mUpdating) return;
    QObject* from = sender();
    Loggin& log = Loggin::instance();
    if (from == ui->mLibraryBox) {
        const int k = ui->mLibraryBox->getGridSelection();
        log(LogLevel::Echo, "Texture Library box:  %i\n", k);
        // A negative number means that no picture was picked in the grid.
        if (k < 0) return;
        chooseLibraryTexture(k);
        return;
    }
    if (from == ui->mAdvancedBox) {
        log(LogLevel::Echo, "Clicked advanced checkbox!\n");
        adjustSize();
        return;
    }
    Texturer::Zonture* z = currentZonture();
    if (!z) return;
    Texturer& lib = library();
    const int current = lib.current;
    if (from == ui->mRotationSlider) {
        z->rotation = float(value);
        lib.calcXforms();
        // The handlers aren't muted here. When this changes the box, its signal runs the double
        // version of changeValue at once, which stores the box's value, so texture and box agree
        // even where the box rounds.
        ui->mRotationSpinner->setValue(value);
        updatePreview(current);
    } else if (from == ui->mScaleSlider) {
        // Undoes the square root used to place the slider: twice the position gives four times the
        // scale.
        double s = std::pow(value / kScaleK, 2.0);
        // Whole slider positions seldom hit a scale of exactly 1, so a near miss is pulled onto
        // it: 1.012 becomes 1, while 1.03 stays.
        if (std::fabs(s - 1.0) < 0.02) s = 1.0;
        if (Texturer::Zonture* still = currentZonture()) still->scale = float(s);
        lib.calcXforms();
        ui->mScaleSpinner->setValue(s);
        updatePreview(current);
    } else if (from == ui->mOpacitySlider) {
        // The factor is 1 / 255: position 255 gives 1.0 and 51 gives 0.2.
        z->opacity = float(value * 0.00392156862745098);
        // An opacity change needs the cropped pixels rebuilt; rotation and scale need only new
        // matrices.
        z->updateCroppedBuffer();
        ui->mOpacitySpinner->setValue(value / 255.0);
    } else {
        return;
    }
    mPreviewDirty = true;
    Util::redrawMainViewport(true, false);
}

// Serves the three spin boxes and moves the matching slider along. The handlers stay muted for the
// whole update, so the slider can't send its coarser value back to the box.
void TextureTab::changeValue(const double& value) {
    if (mUpdating) return;
    Texturer::Zonture* z = currentZonture();
    if (!z) return;
    QObject* from = sender();
    Texturer& lib = library();
    mUpdating = true;
    if (from == ui->mRotationSpinner) {
        // Whole turns are added or taken off until the angle lies in 0 to 360: 450 becomes 90 and
        // -30 becomes 330. Exactly 360 stays 360, which lets the slider rest at its right end.
        double r = value;
        while (r > 360) r -= 360;
        while (r < 0) r += 360;
        z->rotation = float(r);
        lib.calcXforms();
        setSliderQuietly(ui->mRotationSlider, sliderPosition(r, 0, 360));
    } else if (from == ui->mScaleSpinner) {
        z->scale = float(value);
        lib.calcXforms();
        setSliderQuietly(ui->mScaleSlider, sliderPosition(std::sqrt(value) * kScaleK, 11, 240));
    } else if (from == ui->mOpacitySpinner) {
        z->opacity = float(value);
        z->updateCroppedBuffer();
        // The box holds 0 to 1 where the slider holds 0 to 255, so 0.2 moves it to 51.
        setSliderQuietly(ui->mOpacitySlider, sliderPosition(value * 255.0, 0, 255));
    }
    updatePreview(lib.current);
    mPreviewDirty = true;
    Util::redrawMainViewport(true, false);
    mUpdating = false;
    Util::redrawMainViewport(true, true);
}

// Handles the four push buttons. Returning early, as on a declined removal, also skips the
// repaints at the end.
void TextureTab::hitButton() {
    QObject* from = sender();
    Texturer& lib = library();
    if (from == ui->mAddButton) {
        // Adding a texture turns texturing on first. Checking the box runs checkBoxHit, which
        // stores it in the document, and it stays on even if the file dialog is then cancelled.
        ui->mTextureEnabledBox->setChecked(true);
        if (checkIfWeCanLoadAnotherTexture()) loadTexture(false);
    } else if (from == ui->mLoadTextureButton) {
        loadTexture(true);
    } else if (from == ui->mRemoveButton) {
        if (!Util::showAlert("Are you sure you want to remove the selected texture?  This can't be undone!", true))
            return;
        lib.removeTexture(lib.current);
        // Also brings the current index back into range when the last texture was the one removed.
        updateTextures();
    } else if (from == ui->mResetPanButton) {
        if (Texturer::Zonture* z = currentZonture()) {
            // The resting position is half a picture in each direction, not zero; the matrices
            // must follow or the old pan would stay on screen.
            z->panX = 0.5f;
            z->panY = -0.5f;
            lib.calcXforms();
        }
    }
    Util::redrawMainViewport(true, false);
    paintgl();
}

bool TextureTab::checkIfWeCanLoadAnotherTexture() { return textureCount() < Texturer::kMaxTextures; }

// Asks for a picture and either puts it in the current texture's place or appends it as a new
// texture, which becomes the current one.
void TextureTab::loadTexture(bool toSelected) {
    // Tested before the dialog opens, so nobody is asked for a file the library has no slot for.
    // Replacing needs no free slot.
    if (!toSelected && !checkIfWeCanLoadAnotherTexture()) return;
    ZonelApp& app = ZonelApp::instance();
    const std::string path = Util::runFileDialog(this, Util::FileDialogKind::Open, "Load Texture", app.mZNLDirectory,
                                                 Util::imageFiles());
    // An empty path means that the dialog was cancelled.
    if (path.empty()) return;
    // A folder, a pipe or a device typed into the dialog: told, and no empty slot is added.
    if (!Util::usableFileOrAlert(path)) return;
    Texturer& lib = library();
    // A file that is no picture is refused (and named) by the library, which then stays as it was.
    if (toSelected) {
        if (lib.replaceImage(lib.current, path)) Util::showPicturesNow([this] { updateTextures(); });
        return;
    }
    const Texturer::Zonture* before = currentZonture();
    // Copied out before addImage, because the pointer may no longer be valid once the library has
    // grown. The new texture takes over the sampling of the one that was current, or linear if
    // there was none.
    const std::uint8_t sampling = before ? before->sampleMode : std::uint8_t(Texturer::Linear);
    if (!lib.addImage(path)) return;
    // The new texture is the last one. The index is set before the palette is rebuilt, since
    // updateTextures keeps it and scrolls to its cell.
    lib.current = textureCount() - 1;
    lib.textures.back().sampleMode = sampling;
    mPreviewDirty = true;
    Util::showPicturesNow([this] {
        updateTextures();
        updateUI();
    });
}

// Changes no texture. It only chooses between three messages, in this order: the file is no
// picture, texturing is off, or how to use the palette.
void TextureTab::droppedBesidePalette(const std::string& path) {
    // Decoded on a worker while the window goes on, only to choose the message; none for a
    // document begun meanwhile.
    bool isPicture = false;
    if (!Errand(nullptr, "while " + path + " was read", "its message is not shown").run([&] {
            ImageData picture = Texturer::loadPicture(path);
            isPicture = picture.loaded;
            // Only the flag is needed, so the decoded pixels are released right away.
            picture.destroy();
        }))
        return;
    Loggin::instance()(LogLevel::Info | LogLevel::Echo, "can't send a file to the Texture page outside its palette\n");
    if (!isPicture)
        Util::showAlert(Texturer::notAPictureText(path));
    else if (!ZonelApp::instance().docData().Zonturing)
        Util::showAlert("Texturing is off.  Check \"Enabled\" on the Texture page, then drop the picture on the "
                        "palette again.");
    else
        Util::showAlert("To use " + path +
                        " as a texture, drop it on the palette:  on a texture to replace it, or on an empty cell to "
                        "add it.");
}

// ---- The library ----------------------------------------------------------------------------------

void TextureTab::loadLibrary() {
    // Fills the library box from the pictures in the library folder. Entry 0 is the title and each
    // picture is added to both the list and the grid, so grid position k is always list entry k +
    // 1.
    ScopedBlock block("loadLibrary");
    const bool wasUpdating = mUpdating;
    // Adding the first entry to an empty box changes its current index, which would otherwise
    // reach changeValue as a choice made by the user.
    mUpdating = true;
    RQGridComboBox* box = ui->mLibraryBox;
    box->clearGrid();
    box->addItem("Texture Library...");
    Loggin& log = Loggin::instance();
    for (const std::string& name : Util::listDir(kLibraryFolder)) {
        const std::string ext = Util::getFileExtension(name);
        // Takes jpg and png only and skips names that begin with a dot.
        if ((ext != "jpg" && ext != "png") || name.empty() || name[0] == '.') continue;
        const std::string path = kLibraryFolder + name;
        QImage image(QString::fromStdString(path));
        // Files that Qt can't decode get a second try with the program's own loader.
        if (image.isNull()) {
            ImageData data = Util::loadImage(path, false);
            if (data.loaded && data.bufferRaw) {
                // The QImage doesn't own these pixels and data.destroy() below frees them, hence
                // the deep copy.
                image = QImage(data.bufferRaw, data.width, data.height, data.width * 4, QImage::Format_RGBA8888).copy();
                std::printf("fallback loading was successful\n");
            } else {
                log(LogLevel::Warn, "Failed to load texture library image %s\n", path.c_str());
            }
            data.destroy();
        }
        if (!image.isNull()) {
            // The longer side becomes 256 pixels: 1024 x 512 turns into 256 x 128. Smaller
            // pictures are enlarged the same way.
            image = image.width() > image.height() ? image.scaledToWidth(256, Qt::FastTransformation)
                                                   : image.scaledToHeight(256, Qt::FastTransformation);
        }
        const QPixmap pixmap = QPixmap::fromImage(image);
        QIcon icon;
        if (!pixmap.isNull()) {
            // Giving every mode and state the same pixmap keeps Qt from deriving a greyed or
            // tinted version of its own.
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                for (QIcon::State state : {QIcon::On, QIcon::Off}) icon.addPixmap(pixmap, mode, state);
        }
        const QString text = QString::fromStdString(name);
        // A picture that couldn't be decoded is still listed, with an empty icon; leaving it out
        // of only one of the two lists would shift the numbers after it.
        box->addItem(text);
        box->addItemToGrid(text, icon);
    }
    box->setIconSize(QSize(64, 64));
    box->setCurrentIndex(0);
    mUpdating = wasUpdating;
}

// Takes a position in the library grid, asks whether to add the picture or to replace the current
// texture, and does so.
void TextureTab::chooseLibraryTexture(int k) {
    Loggin& log = Loggin::instance();
    mUpdating = true;
    // Going back to the title lets the user pick the same picture twice in a row, as the box
    // signals only a changed index. It is muted so that the reset isn't taken for a choice.
    ui->mLibraryBox->setCurrentIndex(0);
    mUpdating = false;
    // Grid position 2 is list entry 3, because entry 0 is the title.
    const std::string name = ui->mLibraryBox->itemText(k + 1).toStdString();
    log(LogLevel::Echo, "Selected library texture %s\n", name.c_str());
    // A position outside the list gives an empty text.
    if (name.empty()) return;
    const std::string path = kLibraryFolder + name;

    // A title bar with the program's name and no buttons.
    QDialog dialog(this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint);
    Ui_AddReplaceDialog form;
    form.setupUi(&dialog);
    dialog.setWindowTitle(Util::kAlertTitle);
    dialog.setFixedSize(389, 160);
    DialogPlaces::keep(&dialog, "AddReplaceDialog");
    dialog.exec();
    Texturer& lib = library();
    // The choice is read from the form's two boxes, not from the result of exec; with neither
    // checked the library stays as it is.
    if (form.mAddBox->isChecked()) {
        if (checkIfWeCanLoadAnotherTexture() && lib.addImage(path)) {
            // The picture just added is the last one, so that is the index whose defaults are
            // loaded.
            lib.loadDefaultsForTexture(textureCount() - 1);
            Util::showPicturesNow([this] { updateTextures(); });
        }
    } else if (form.mReplaceBox->isChecked()) {
        if (lib.replaceImage(lib.current, path)) Util::showPicturesNow([this] { updateTextures(); });
        Util::redrawMainViewport(true, false);
    }
    Util::redrawMainViewport(true, false);
}

// ---- Menus ----------------------------------------------------------------------------------------

void TextureTab::repopulateMappingBox() {
    mMappingMenu->clear();
    const Texturer::Zonture* z = currentZonture();
    int t = z ? z->tileMode : 0;
    // Modes from 0x80 up are the drawer's extras. Subtracting 124 turns a stored mode into its
    // menu position: 129 is entry 5, the first extra after the heading at 4. Common modes 0 to 3
    // are their own positions.
    if (t >= 0x80) t -= 124;
    for (int i = 0; i < 4; ++i) {
        QAction* a = mMappingMenu->addAction(QString::fromStdString(Texturer::nameForDefaultMappingMode(i)));
        a->setCheckable(true);
        a->setChecked(i == t);
        connect(a, &QAction::triggered, this, &TextureTab::menuActionMappingMode);
    }
    // There may be no current drawer; the menu then ends with the heading.
    ZonelDrawer* drawer = ZonelApp::instance().getCurrentDrawer();
    const std::vector<std::string> extras = drawer ? drawer->getExtraMappingModes() : std::vector<std::string>();
    QAction* heading = mMappingMenu->addAction("----More choices available in different Render Modes----");
    heading->setEnabled(false);
    if (!extras.empty()) {
        heading->setText(QString::fromStdString(
            Util::stringWithFormat("----%s Mode-Specifc----", drawer->getName().c_str())));
        for (std::size_t k = 0; k < extras.size(); ++k) {
            QAction* a = mMappingMenu->addAction(QString::fromStdString(extras[k]));
            a->setCheckable(true);
            // The extras start at position 5, after the four common modes and the heading.
            a->setChecked(int(k) + 5 == t);
            connect(a, &QAction::triggered, this, &TextureTab::menuActionMappingMode);
        }
    }
    setupActionMenu();
    setupBlendMenu();
}

// Rebuilds the action menu for the current texture, with its ticks and with the entries that can't
// be used now disabled. Call it again whenever the texture changes.
void TextureTab::setupActionMenu() {
    // clear() deletes the menu's own actions, not the submenus made below: those go too, once
    // control is back in the event loop (one of their actions may be the one being triggered).
    for (QMenu* submenu : mActionMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) submenu->deleteLater();
    mActionMenu->clear();
    const Texturer::Zonture* z = currentZonture();
    Texturer& lib = library();
    ZonelApp& app = ZonelApp::instance();
    QStringList entries;
    entries << "Replace...";
    // The first texture can't be deleted from here.
    entries << (lib.current == 0 ? "<n>Delete" : "Delete");
    entries << "Crop..." << "Make White";
    entries << ((z && z->flipH) ? "<c>Flip Horizontal" : "Flip Horizontal");
    entries << ((z && z->flipV) ? "<c>Flip Vertical" : "Flip Vertical");
    entries << "Split into Tiles...";
    // The file may be found at its stored path or, when a relative path is kept, below the
    // document's folder; either is enough.
    const bool canReload = z && (Util::fileExists(z->data.fileName) ||
                                 (!z->relativePath.empty() && Util::fileExists(app.mZNLDirectory + "/" + z->relativePath)));
    entries << (canReload ? "Reload from disk" : "<n>Reload from disk");
    // Export writes out the stored file bytes, so a texture without them has nothing to export.
    const bool canExport = z && z->data.fileBuffer && z->data.fileLength > 0;
    entries << (canExport ? "Export..." : "<n>Export...");
    // menuAction recognises an entry by its label without the markers, so a label changed here has
    // to be changed there too.
    for (const QString& text : entries) {
        const MenuEntry e = parseEntry(text);
        if (e.separator) {
            mActionMenu->addSeparator();
            continue;
        }
        QAction* a = mActionMenu->addAction(e.text);
        a->setObjectName(e.text);
        a->setEnabled(e.enabled);
        // Only ticked entries are made checkable; an unticked one is a plain entry. The next
        // rebuild decides afresh.
        if (e.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        connect(a, &QAction::triggered, this, &TextureTab::menuAction);
    }

    // A submenu of checkable choices 0 .. count - 1, the current one checked (none without a texture).
    auto addChoices = [&](const char* title, int count, std::string (*name)(int), int current, void (TextureTab::*slot)(),
                          const std::function<bool(int)>& usable) {
        QMenu* menu = mActionMenu->addMenu(title);
        for (int m = 0; m < count; ++m) {
            // Leaving out unusable choices shifts the positions of those after them, so the slots
            // identify a choice by its name instead.
            if (usable && !usable(m)) continue;
            QAction* a = menu->addAction(QString::fromStdString(name(m)));
            a->setCheckable(true);
            a->setChecked(z && current == m);
            connect(a, &QAction::triggered, this, slot);
        }
        // Returned so that the caller can still disable the whole submenu.
        return menu;
    };
    addChoices("Blending Mode", 4, &Texturer::nameForBlendMode, z ? int(z->blendMode) : -1,
               &TextureTab::menuActionBlendMode, [&lib](int m) { return lib.canUseBlendMode(Texturer::BlendMode(m)); });
    addChoices("Sampling Mode", 2, &Texturer::nameForSamplingMode, z ? int(z->sampleMode) : -1,
               &TextureTab::menuActionSamplingMode, nullptr);
    QMenu* wrapping = addChoices("Wrapping Mode", 4, &Texturer::nameForWrapMode, z ? int(z->wrapMode) : -1,
                                 &TextureTab::menuActionWrapMode, nullptr);
    // The two on-top mappings don't offer a wrapping choice.
    wrapping->setEnabled(!(z && (z->tileMode == Texturer::OnTop || z->tileMode == Texturer::OnTopHideZonel)));
}

// Fills the blend button's own menu with the same choices as the action menu's submenu; both lead
// to the same slot.
void TextureTab::setupBlendMenu() {
    mBlendMenu->clear();
    const Texturer::Zonture* z = currentZonture();
    for (int m = 0; m < 4; ++m) {
        if (!library().canUseBlendMode(Texturer::BlendMode(m))) continue;
        QAction* a = mBlendMenu->addAction(QString::fromStdString(Texturer::nameForBlendMode(m)));
        a->setCheckable(true);
        a->setChecked(z && z->blendMode == m);
        connect(a, &QAction::triggered, this, &TextureTab::menuActionBlendMode);
    }
}

void TextureTab::showActionMenu(const QPoint& at) {
    QWidget* from = qobject_cast<QWidget*>(sender());
    if (from == ui->mTableWidget) {
        // A right click first makes the texture under the pointer current, by way of
        // selectionChanged, so that the menu acts on the texture that was clicked.
        if (QTableWidgetItem* item = ui->mTableWidget->itemAt(at)) ui->mTableWidget->setCurrentItem(item);
        // The table gives positions relative to its viewport, not to its frame, so the viewport
        // has to do the mapping to the screen.
        from = ui->mTableWidget->viewport();
    }
    // Rebuilt after the selection may have moved, so that ticks and disabled entries fit the new
    // current texture.
    setupActionMenu();
    mActionMenu->popup(from ? from->mapToGlobal(at) : at);
}

// The full refresh after a menu action: palette, controls, menus, preview and canvas.
void TextureTab::commonRefresh() {
    updateTextures();
    mPreviewDirty = true;
    paintgl();
    Util::redrawMainViewport(true, false);
}

// Finds the chosen entry by its label and carries it out. Branches that run to the end share the
// refresh there; declining a question or cancelling the tile dialog returns before it.
void TextureTab::menuAction() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    // Taken now, because a refresh rebuilds the menu and clear() deletes its actions, this one
    // included. The action must not be used after that.
    const QString text = action->text();
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "TextureTab Menu action:  %s\n", text.toUtf8().constData());
    Texturer& lib = library();
    Texturer::Zonture* z = currentZonture();
    if (text == "Replace...") {
        loadTexture(true);
    } else if (text == "Delete") {
        if (!Util::showAlert("Are you sure you want to remove the selected texture?  This can't be undone!", true))
            return;
        lib.removeTexture(lib.current);
    } else if (text == "Crop...") {
        log(LogLevel::Echo, "Opening cropping dialog...\n");
        // The dialog crops the texture as the boxes change; the autosave keeps the crop of before.
        ZonelApp::AutosaveHold hold;
        TextureCropDialog dialog(this);
        dialog.mTextureTab = this;
        dialog.setData(z);
        dialog.exec();
    } else if (text == "Make White") {
        if (!Util::showAlert("Are you sure you want to turn this texture solid white?  This can't be undone!", true))
            return;
        lib.replaceImage(lib.current, "");
    } else if (text == "Flip Horizontal") {
        if (z) z->flipH = !z->flipH;
        // A flip changes only the matrices; the cropped pixels stay as they are.
        lib.calcXforms();
    } else if (text == "Flip Vertical") {
        if (z) z->flipV = !z->flipV;
        lib.calcXforms();
    } else if (text == "Split into Tiles...") {
        log(LogLevel::Echo, "Opening TileSplitting dialog...\n");
        QDialog dialog(this);
        Ui_TileMapImportDialog form;
        form.setupUi(&dialog);
        form.mInfoLabel->setText(QString::fromStdString(
            Util::stringWithFormat("This image is %i x %i.", z ? z->data.width : 0, z ? z->data.height : 0)));
        // The dialog starts with the sampling the texture has now.
        form.mSamplingBox->setChecked(z && z->sampleMode == Texturer::NearestNeighbor);
        DialogPlaces::keep(&dialog, "TileMapImportDialog");
        if (dialog.exec() != QDialog::Accepted) return;
        lib.splitSelectionIntoTiles(form.mColsBox->value(), form.mRowsBox->value(), form.mSamplingBox->isChecked());
    } else if (text == "Reload from disk") {
        if (lib.reloadZonture(lib.current, true)) Util::showPicturesNow([this] { updateTextures(); });
    } else if (text == "Export...") {
        exportTexture();
    }
    commonRefresh();
}

// Stores the mapping mode that belongs to the chosen entry's position in the menu.
void TextureTab::menuActionMappingMode() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    Loggin::instance()(LogLevel::Echo, "TextureTab Mapping Mode Menu action:  %s\n", action->text().toUtf8().constData());
    const int i = int(mMappingMenu->actions().indexOf(action));
    // The index is -1 when the menu no longer holds the action, and 4 is the heading.
    if (i < 0 || i == 4) return;
    // The reverse of the conversion in repopulateMappingBox: entry 2 is stored as 2, entry 5 as
    // 129.
    if (Texturer::Zonture* z = currentZonture()) z->tileMode = std::uint8_t(i <= 3 ? i : i + 124);
    commonRefresh();
}

void TextureTab::menuActionBlendMode() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    Loggin::instance()(LogLevel::Echo, "TextureTab Blend Mode Menu action:  %s\n", action->text().toUtf8().constData());
    // The loop compares names, since the menu may have left out modes that can't be used and
    // positions would then be off.
    if (Texturer::Zonture* z = currentZonture()) {
        for (int m = 0; m < 4; ++m)
            if (action->text().toStdString() == Texturer::nameForBlendMode(m)) z->blendMode = std::uint8_t(m);
        // The cropped pixels are rebuilt for the new blend mode before anything is repainted.
        z->updateCroppedBuffer();
    }
    commonRefresh();
}

void TextureTab::menuActionSamplingMode() {
    ScopedBlock block("menuActionSamplingMode");
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    Loggin::instance()(LogLevel::Echo, "TextureTab Sampling Mode Menu action:  %s\n",
                       action->text().toUtf8().constData());
    if (Texturer::Zonture* z = currentZonture()) {
        for (int m = 0; m < 2; ++m)
            if (action->text().toStdString() == Texturer::nameForSamplingMode(m)) z->sampleMode = std::uint8_t(m);
    }
    // Has the core refresh its textures before the page and the canvas repaint; changing the field
    // alone wouldn't reach a GL texture that already exists.
    ZonelApp::instance().refreshZonture();
    commonRefresh();
}

void TextureTab::menuActionWrapMode() {
    ScopedBlock block("menuActionWrapMode");
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    Loggin::instance()(LogLevel::Echo, "TextureTab Wrap Mode Menu action:  %s\n", action->text().toUtf8().constData());
    // Finds the mode by name, as the blend and sampling slots do.
    if (Texturer::Zonture* z = currentZonture()) {
        for (int m = 0; m < 4; ++m)
            if (action->text().toStdString() == Texturer::nameForWrapMode(m)) z->wrapMode = std::uint8_t(m);
    }
    ZonelApp::instance().refreshZonture();
    commonRefresh();
}

// ---- Export ---------------------------------------------------------------------------------------

bool TextureTab::writeTextureFile(const char* bytes, std::size_t length, const std::string& path, std::string& reason,
                                  bool& couldNotOpen) {
    // Writes through QSaveFile, which fills a temporary file and replaces the target only at
    // commit, so a failed export leaves an existing file as it was. On failure, reason holds the
    // text for the user, and couldNotOpen tells a failed open from a failed write.
    couldNotOpen = false;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        couldNotOpen = true;
        reason = file.errorString().toStdString();
        return false;
    }
    // The flush comes before the commit: a write the device only buffered can still fail there.
    errno = 0;
    // Either a short write or a failed flush counts as an error. errno was cleared just before, so
    // an old value can't be reported as the cause.
    if (file.write(bytes, qint64(length)) != qint64(length) || !file.flush()) {
        reason = Util::writeErrorText(file, errno);
        // Discards the temporary file, so that the target isn't replaced by a partial one.
        file.cancelWriting();
        return false;
    }
    // The last step can fail too, when the finished file can't take the target's place.
    if (!file.commit()) {
        reason = file.errorString().toStdString();
        return false;
    }
    return true;
}

// Writes the texture's stored file bytes to a path the user picks. Crop, opacity and blending
// aren't applied to them.
void TextureTab::exportTexture() {
    const Texturer::Zonture* z = currentZonture();
    // The same condition that enables the Export entry, tested again before the bytes are used.
    if (!z || !z->data.fileBuffer || z->data.fileLength == 0) return;
    Loggin& log = Loggin::instance();
    std::string base = Util::getFileSansDirectory(z->data.fileName);
    if (base.empty()) base = "Zonture.png";
    log(LogLevel::Info, "Exporting Zonture with base name %s\n", base.c_str());
    // The file is written as stored, so the dialog offers the kind its bytes are (else the
    // texture's own extension), and a name typed without an extension gets it: other programs
    // open the file by its name.
    std::string kind = FallbackDecoder::extensionFor(
        FallbackDecoder::formatOf(reinterpret_cast<const unsigned char*>(z->data.fileBuffer), z->data.fileLength));
    // Bytes of an unknown format fall back on the extension in the texture's name; without that
    // either, the filter accepts all files.
    if (kind.empty()) kind = DocumentNames::extensionOf(base);
    const std::string filter = kind.empty() ? std::string("Image files (*)") : "Image files (*." + kind + ")";
    const std::string path = Util::runFileDialog(this, Util::FileDialogKind::Save, "Export Texture",
                                                 ZonelApp::instance().mZNLDirectory + "/" + base, filter);
    if (path.empty()) return;
    log(LogLevel::Info, "Exporting as %s\n", path.c_str());
    std::string reason;
    bool couldNotOpen = false;
    if (writeTextureFile(z->data.fileBuffer, z->data.fileLength, path, reason, couldNotOpen)) return;
    log(LogLevel::Warn, "Exporting the texture to %s failed: %s\n", path.c_str(), reason.c_str());
    if (couldNotOpen)
        Util::showAlert("There was an error saving the texture.  The file couldn't be opened.");
    else
        Util::showAlert("There was an error saving the texture.  " + reason);
}

// ---- Pan drag -------------------------------------------------------------------------------------

void TextureTab::mousePressEvent(QMouseEvent* event) {
    // The event's position is relative to the page, so the pointer is mapped to the preview by its
    // place on the screen.
    const QPoint inPreview = ui->mGLWidget->mapFromGlobal(event->globalPosition().toPoint());
    const int w = ui->mGLWidget->width();
    const int h = ui->mGLWidget->height();
    // The outermost pixels don't start a drag: in a preview 200 wide, x must lie from 1 to 199.
    if (inPreview.x() >= 1 && inPreview.x() <= w - 1 && inPreview.y() >= 1 && inPreview.y() <= h - 1) mDragging = true;
    // Stored for presses outside the preview as well, so that the next move is measured from here.
    mLastMouseX = int(event->position().x());
    mLastMouseY = int(event->position().y());
}

// Pans the current texture by the distance the pointer moved since the last event, while a drag
// that began in the preview lasts.
void TextureTab::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    const int dx = x - mLastMouseX;
    const int dy = y - mLastMouseY;
    // Updated before the drag test, so a later drag doesn't start with a jump.
    mLastMouseX = x;
    mLastMouseY = y;
    if (!mDragging) return;
    Texturer::Zonture* z = currentZonture();
    if (!z) return;
    // Converts degrees to radians; 57.3 is about 180 / pi.
    const double theta = double(z->rotation) / 57.3;
    // A scale that is zero, negative, tiny or not finite would spoil the division below and counts
    // as 1.
    const double scale = (std::isfinite(z->scale) && z->scale > 0.0001f) ? double(z->scale) : 1.0;
    const double u = 0.01 / scale;
    // The movement is turned by the texture's rotation, so the pan follows the pointer's
    // direction. Unrotated at scale 1, 10 pixels to the right change panX by -0.1 and 10 down
    // change panY by +0.1; at scale 2 the steps are half as large.
    z->panX = float(z->panX - (dx * std::cos(theta) + dy * std::sin(theta)) * u);
    z->panY = float(z->panY - (dx * std::sin(theta) - dy * std::cos(theta)) * u);
    library().calcXforms();
    paintgl();
    Util::redrawMainViewport(true, false);
}

void TextureTab::mouseReleaseEvent(QMouseEvent* event) {
    mLastMouseX = int(event->position().x());
    mLastMouseY = int(event->position().y());
    mDragging = false;
}

// ---- Preview --------------------------------------------------------------------------------------

void TextureTab::paintEvent(QPaintEvent* event) {
    PNLItem::paintEvent(event);
    // The preview is a widget of its own, so a repaint of the page asks for one there as well.
    paintgl();
}

// Draws nothing itself; it asks Qt to repaint the preview, and drawPreview runs later with the GL
// context current. Several calls in a row can end up as one repaint.
void TextureTab::paintgl() {
    if (!isVisible()) return;
    if (!ui->mGLWidget->isVisible()) {
        // The page is visible but its preview isn't yet, so it tries again after 2.5 seconds:
        // update() leads back here through paintEvent. The timer is tied to the page and doesn't
        // fire once that is gone.
        QTimer::singleShot(2500, this, [this] { update(); });
        return;
    }
    ui->mGLWidget->update();
}

// The old name is forgotten, not deleted: it belonged to the former context, and in the new one
// the same number could be another texture.
void TextureTab::previewContextCreated() {
    mPreviewTexture = kNoPreviewTexture;
    mPreviewDirty = true;
}

// Repaints the preview while it is hidden, then gives back the GL context that was current before,
// because the canvas may be in the middle of its own GL work.
void TextureTab::paintHiddenPreview() {
    TexturePreviewWidget* view = ui->mGLWidget;
    if (!view->context()) return;  // never painted
    QOpenGLContext* before = QOpenGLContext::currentContext();
    QSurface* surface = before ? before->surface() : nullptr;
    // Grabbing the framebuffer makes the widget render, which runs drawPreview; the picture it
    // returns isn't needed.
    view->grabFramebuffer();
    if (before)
        before->makeCurrent(surface);
    else
        view->doneCurrent();
}

// Puts the texture's cropped pixels into the preview texture; a GL context must be current.
// textureForPicture may answer with another name, so its result is stored each time. Its last
// argument tells whether mip levels follow.
void TextureTab::uploadPreviewTexture(Texturer::Zonture* z) {
    if (!z || !z->croppedBuffer || z->bufferW <= 0 || z->bufferH <= 0) {
        // Without pixels the preview uses a 2 x 2 white picture, which leaves the cells' own
        // colors unchanged.
        static const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255};
        mPreviewTexture = Util::textureForPicture(mPreviewTexture, 2, 2, true);
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, white);
        return;
    }
    if (z->sampleMode != Texturer::NearestNeighbor) {
        // The levels the canvas's texture is made of.
        if (const auto levels = z->mipLevels()) {
            mPreviewTexture =
                Util::textureForPicture(mPreviewTexture, levels->width, levels->height, !levels->levels.empty());
            Util::uploadWithLevels(z->croppedBuffer, *levels);
        } else {
            // Without prepared levels, GLU builds the whole chain from the cropped pixels.
            mPreviewTexture = Util::textureForPicture(mPreviewTexture, z->bufferW, z->bufferH, true);
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, z->bufferW, z->bufferH, GL_RGBA, GL_UNSIGNED_BYTE,
                              z->croppedBuffer);
        }
        return;
    }
    // One level: a crop the GL can't hold is scaled down to fit first.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    int w = z->bufferW;
    int h = z->bufferH;
    if (maxSide > 0 && (w > maxSide || h > maxSide)) {
        // Both sides shrink by one factor, which keeps the aspect: with a limit of 8192, a crop of
        // 16384 x 4096 becomes 8192 x 2048. A very thin crop keeps at least one pixel.
        const double f = double(maxSide) / std::max(w, h);
        const int sw = std::clamp(int(w * f), 1, int(maxSide));
        const int sh = std::clamp(int(h * f), 1, int(maxSide));
        unsigned char* scaled = Util::scaleBuffer(z->croppedBuffer, w, h, sw, sh, false, false);
        if (scaled) {
            mPreviewTexture = Util::textureForPicture(mPreviewTexture, sw, sh, false);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, scaled);
            delete[] scaled;
        }
        return;
    }
    mPreviewTexture = Util::textureForPicture(mPreviewTexture, w, h, false);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, z->croppedBuffer);
}

// Draws a 4 x 4 patch of cells with the current drawer and texture; paintGL calls it with the
// context current. The order is texture upload, background, bodies, on-top picture, outlines and
// last the veil for disabled texturing, each painted over what came before.
void TextureTab::drawPreview() {
    ScopedBlock block("paintgl");
    if (mNeedsDoublePaint) {
        std::printf("painting GL.  need double paint!\n");
        mNeedsDoublePaint = false;
    }
    ZonelApp& app = ZonelApp::instance();
    Texturer& lib = library();
    ZonelDrawer* drawer = app.getCurrentDrawer();
    const int current = lib.current;
    Texturer::Zonture* z = currentZonture();

    if (mPreviewTexture == kNoPreviewTexture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        mPreviewTexture = name;
        // A new name holds no picture yet, so an upload has to follow.
        mPreviewDirty = true;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mPreviewTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    lib.setParametersForZonture(current);
    Util::checkGLErrors(__FILE__, __LINE__, "paintgl");

    // Comparing the index also catches a current texture that was changed elsewhere without
    // setting the flag.
    if (mPreviewDirty || mPreviewIndex != current) {
        mPreviewIndex = current;
        mPreviewDirty = false;
        uploadPreviewTexture(z);  // into a new texture when the picture's shape changed
        // Set again because the upload may have switched to a new texture, which starts with GL's
        // default parameters.
        lib.setParametersForZonture(current);
        Util::checkGLErrors(__FILE__, __LINE__, "paintgl");
    }

    const bool texturing = app.docData().Zonturing;
    if (texturing)
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        glClearColor(0.4f, 0.4f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a drawer the preview shows just the background.
    if (!drawer) return;

    // GL counts device pixels: a preview 200 wide at a ratio of 1.5 needs a viewport of 300.
    const qreal ratio = ui->mGLWidget->devicePixelRatioF();
    const int w = std::max(1, int(ui->mGLWidget->width() * ratio));
    const int h = std::max(1, int(ui->mGLWidget->height() * ratio));
    const double a = double(w) / h;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view is always 3 units wide and its height follows the aspect: 300 x 150 pixels show y
    // from -0.75 to 0.75.
    glOrtho(-1.5, 1.5, -1.5 / a, 1.5 / a, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Moves cell (1, 1) to the middle of the view, wherever the current display mode places it.
    const QMath::Vec3 centre = drawer->getPosForZonel(1, 1);
    glTranslatef(-centre.x, -centre.y, -centre.z);
    Util::checkGLErrors(__FILE__, __LINE__, "paintgl");

    const int tileMode = z ? z->tileMode : 0;
    const bool onTop = tileMode == Texturer::OnTop || tileMode == Texturer::OnTopHideZonel;
    const unsigned char texID = static_cast<unsigned char>(current & 0xFF);
    // The cells are local, so the preview never touches the document's.
    Zonel cells[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            Zonel& c = cells[i][j];
            // The index is counted with the document's row width, not with 4: cell (2, 3) gets 2 +
            // 3 * ZONEL_WIDTH.
            c.setIndex(i, j, i + j * ZonelApp::ZONEL_WIDTH);
            c.texID = texID;
        }
    auto colourCells = [&](unsigned char grey) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // The centred cell is white and shows the texture in its true colors; its
                // neighbors are darker.
                const bool middle = i == 1 && j == 1;
                Zonel& c = cells[i][j];
                c.color[0] = c.color[1] = c.color[2] = middle ? 255 : grey;
                c.color[3] = 255;
            }
    };

    // Bodies. The batch draws when it closes, so the state set after it opened applies to it.
    drawer->drawBodiesBegin(true);
    lib.setupStateForTexture(current);
    glEnable(GL_TEXTURE_2D);
    // Bound after setupStateForTexture, so that the bodies use the page's own texture whatever
    // that call left bound.
    glBindTexture(GL_TEXTURE_2D, mPreviewTexture);
    // In the on-top modes the bodies stay plain and the picture is laid over them afterwards.
    if (onTop) glDisable(GL_TEXTURE_2D);
    if (tileMode != Texturer::OnTopHideZonel) {
        colourCells(128);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                ZonelDrawer::TileDrawRef ref;
                ref.col = i;
                ref.row = j;
                ref.zonel = &cells[i][j];
                ref.inSelection = false;
                ref.jitter = true;
                ref.quadLines = true;
                drawer->drawZonelBody(ref);
            }
    }
    // Closed even when no body was added, to match the begin above.
    drawer->drawBodiesEnd(true);
    Util::checkGLErrors(__FILE__, __LINE__, "paintgl");

    if (onTop) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, mPreviewTexture);
        VertexBatch& batch = VertexBatch::shared();
        batch.begin(GL_QUADS);
        // White vertices leave the picture's colors unchanged.
        drawer->quadat(centre, QMath::Vec4(1.0f, 1.0f, 1.0f, 1.0f), texID);
        batch.end();
        glDisable(GL_TEXTURE_2D);
        Util::checkGLErrors(__FILE__, __LINE__, "paintgl");
    }

    // Outlines.
    drawer->calcDrawtimeLinePoints(false, false);
    drawer->drawLinesBegin(false, 2.0f);
    if (tileMode != Texturer::OnTopHideZonel) {
        // Outlines are darker than the bodies, 64 against 128, except for the centred cell, which
        // stays white.
        colourCells(64);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) drawer->drawZonelLines(&cells[i][j], false, false, false);
    }
    drawer->drawLinesEnd(false);
    // Ends the state set up for the texture before the veil is drawn.
    lib.resetTextureState();
    Util::checkGLErrors(__FILE__, __LINE__, "paintgl");

    if (!texturing) {
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // A half-transparent grey over the whole patch shows that texturing is off. The square
        // spans 10 units, well beyond the view's width of 3, and is placed around centre because
        // the modelview shift still applies.
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        glBegin(GL_QUADS);
        glVertex2f(centre.x - 5, centre.y - 5);
        glVertex2f(centre.x + 5, centre.y - 5);
        glVertex2f(centre.x + 5, centre.y + 5);
        glVertex2f(centre.x - 5, centre.y + 5);
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    Util::checkGLErrors(__FILE__, __LINE__, "paintgl");
}

// ---- Keeping the page in place ---------------------------------------------------------------------

void TextureTab::activated() {
    ScopedBlock block("activated");
    move(0, 0);
    fixPosition();
    QTimer::singleShot(10, this, &TextureTab::fixPosition);
    QTimer::singleShot(200, this, &TextureTab::fixPosition);
}

// Only repaints the canvas and the preview; the moving is done in activated and steppedUpdate.
void TextureTab::fixPosition() {
    ScopedBlock block("fixPosition");
    Util::redrawMainViewport(true, false);
    paintgl();
}

// Brings a visible page back to the top when something has moved it vertically. The elapsed time
// passed in isn't used, and a page already in place costs no repaint.
void TextureTab::steppedUpdate(float) {
    ScopedBlock block("steppedUpdate");
    if (isVisible() && y() != 0) {
        move(0, 0);
        update();
    }
}
