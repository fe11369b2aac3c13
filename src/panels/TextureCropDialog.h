#pragma once
// The crop dialog of the Texture page. A stand-in: it opens as an empty dialog and changes
// nothing.

#include "core/Texturer.h"

#include <QDialog>

class TextureTab;

class TextureCropDialog : public QDialog {
    Q_OBJECT
public:
    explicit TextureCropDialog(QWidget* parent);
    // The texture to crop; null shows nothing.
    void setData(Texturer::Zonture* zonture);

    TextureTab* mTextureTab = nullptr;

private:
    Texturer::Zonture* mZonture = nullptr;
};
