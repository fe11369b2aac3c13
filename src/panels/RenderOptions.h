#pragma once
// The Modes page of the floating panel, owner of the Glow, Document and Texture pages. It lists
// the display modes in a box and hosts the current mode's settings panel below it; every file
// dropped on the floating panel arrives here. The glow controls are not built yet: the page
// applies the settings file's glow to the document open at start-up and accepts the glow calls
// the rest of the program makes of it.

#include "panels/PNLItem.h"

class GridWidget;
class QVBoxLayout;
class RQComboBox;
class TextureTab;

class RenderOptions : public PNLItem {
    Q_OBJECT
public:
    // Applies the settings keys "glowRadius" (held to the Glow page's range) and "glowAmount".
    explicit RenderOptions(QWidget* parent = nullptr);
    ~RenderOptions() override;

    // Makes display mode index current and hosts its settings panel.
    void setDrawer(int index);
    // Copies the core's values into the page's controls.
    void updateGUI();
    // Rebuilds the list of display modes.
    void updateInterfaceForCurrentVersion();
    // Redraws the Glow page's preview of the glow pattern.
    void updateGlowImage();
    // Refreshes the page after a document was loaded.
    void fileWasLoaded();

    PNLItem* mGlowPage = nullptr;
    GridWidget* mGridWidget = nullptr;
    TextureTab* mTextureTab = nullptr;
    // Set while the page copies values into its controls; the change slot then does nothing.
    bool mUpdating = false;

    // The mode box, and the area below it that holds the hosted panel in verticalLayout.
    RQComboBox* mModeBox = nullptr;
    QWidget* mDrawerOptions = nullptr;
    QVBoxLayout* verticalLayout = nullptr;

    // Routes a dropped file: the glow pattern while the Glow page shows, nothing while the Color
    // page shows, else a custom shape. Also called by the floating panel for drops anywhere on it.
    void dropEvent(QDropEvent* event) override;
    // Takes drags that carry a local file.
    void dragEnterEvent(QDragEnterEvent* event) override;

public slots:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeValue(int value);
    // Repaints the current mode's settings view, and the Texture page when it shows.
    void redrawEverything();
};
