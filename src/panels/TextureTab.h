#pragma once
// The Texture page of the floating panel. A stand-in until the page is built: it shows its tab
// name.

#include "panels/PNLItem.h"

class TextureTab : public PNLItem {
    Q_OBJECT
public:
    explicit TextureTab(QWidget* parent = nullptr);
    // Copies the current texture's fields into the page's controls.
    void updateUI();
    // Rebuilds the page's list of the document's textures.
    void updateTextures();

    // Set when the preview must upload the current texture again.
    bool mPreviewDirty = false;
};
