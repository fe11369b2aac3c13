#pragma once
// The Modes page of the floating panel, owner of the Glow, Document and Texture pages. It lists
// the display modes in a box and hosts the current mode's settings panel below it; it builds and
// drives the Glow page (glow on or off, amount, radius, blending, HDR, full-quality preview, the
// pattern from a preset, a file or a drop, and its preview); every file dropped on the floating
// panel arrives here.

#include "panels/PNLItem.h"

class GridWidget;
class QVBoxLayout;
class RQComboBox;
class TextureTab;
class Ui_GlowWidget;
class Ui_RenderOptions;

class RenderOptions : public PNLItem {
    Q_OBJECT
public:
    // Builds both pages and their lists, then applies the settings keys "glowRadius" and
    // "glowAmount" (each held to the Glow page's range) to the document open at start-up.
    explicit RenderOptions(QWidget* parent = nullptr);
    ~RenderOptions() override;

    // Makes display mode index current and hosts its settings panel.
    void setDrawer(int index);
    // Copies the document's and the core's values into the controls of both pages.
    void updateGUI();
    // Rebuilds the glow preset list from ./Resources/Glows and the list of display modes. Changes
    // neither the glow nor the current mode.
    void updateInterfaceForCurrentVersion();
    // Redraws the Glow page's preview of the glow pattern.
    void updateGlowImage();
    // Refreshes the page after a document was loaded.
    void fileWasLoaded();

    // The glow controls and the document, both ways. Slider and box values that come from a
    // document or the settings saturate into the controls' ranges; NaN counts as the minimum.
    static float glowAmountFromSlider(int value);
    static float glowRadiusFromSlider(int value);
    static int glowAmountForSlider(float amount);
    static int glowRadiusForSlider(float radius);
    // The largest amount the amount box reaches (its value 500).
    static float maxGlowAmount();

    Ui_RenderOptions* ui = nullptr;
    Ui_GlowWidget* glowUi = nullptr;
    PNLItem* mGlowPage = nullptr;
    GridWidget* mGridWidget = nullptr;
    TextureTab* mTextureTab = nullptr;
    // Set while the page copies values into its controls or applies a change; the change slots
    // then do nothing.
    bool mUpdating = false;

    // The form's mode box, and the area below it that holds the hosted panel in verticalLayout.
    RQComboBox* mModeBox = nullptr;
    QWidget* mDrawerOptions = nullptr;
    QVBoxLayout* verticalLayout = nullptr;

    // Routes a dropped file: the glow pattern while the Glow page shows, a texture's message on
    // the Texture page, else a custom shape. While the Color page shows a drop is refused (the
    // floating panel refuses the drag already). Also called by the floating panel for drops
    // anywhere on it.
    void dropEvent(QDropEvent* event) override;
    // Whether a file dropped on the floating panel has a place to go with the page on show:
    // every page but the Color page takes one.
    bool takesDroppedFiles() const;
    // Takes drags that carry a local file.
    void dragEnterEvent(QDragEnterEvent* event) override;
    // Notes whether a change of the mode box comes from a key pressed on it (see mKeyOnModeBox).
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeValue(int value);
    void changeValue(double value);
    // Asks for an image file and makes it the glow pattern.
    void loadCustomGlow();
    // Puts the built-in glow pattern back.
    void restoreGlow();
    // Repaints the current mode's settings view, and the Texture page when it shows.
    void redrawEverything();

private:
    // Set from a key press on the mode box until its release or the box's loss of focus: a mode
    // stepped to with the arrow keys leaves the keyboard in the box, where the next step goes,
    // instead of handing it to the main window as a pick with the mouse does.
    bool mKeyOnModeBox = false;

    // The page is the panel's current page (visible or not, it is the one the user sees when the
    // panel shows).
    static bool isOnShow(const QWidget* page);

    // Reads the glow controls into the document (the apply step shared by the change slot).
    void applyGlowControls(QObject* from, int value);
    void enableGlowables();
};
