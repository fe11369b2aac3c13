#pragma once
// The Modes page of the floating panel, owner of the Glow, Document and Texture pages. A
// placeholder until the panels are built: it makes its sub-pages, applies the settings file's
// glow to the document open at start-up and accepts the calls the rest of the program makes of it.

#include "panels/PNLItem.h"

class GridWidget;
class TextureTab;

class RenderOptions : public PNLItem {
    Q_OBJECT
public:
    // Applies the settings keys "glowRadius" (held to the Glow page's range) and "glowAmount".
    explicit RenderOptions(QWidget* parent = nullptr);
    ~RenderOptions() override;

    // Makes display mode index current and shows its settings panel.
    void setDrawer(int index);
    // Copies the core's values into the page's controls.
    void updateGUI();
    // Rebuilds the lists of glow presets and display modes.
    void updateInterfaceForCurrentVersion();
    // Redraws the Glow page's preview of the glow pattern.
    void updateGlowImage();
    // Refreshes the page after a document was loaded.
    void fileWasLoaded();

    PNLItem* mGlowPage = nullptr;
    GridWidget* mGridWidget = nullptr;
    TextureTab* mTextureTab = nullptr;
};
