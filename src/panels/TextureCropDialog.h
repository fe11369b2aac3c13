#pragma once
// The "Texture Cropping" dialog: the crop rectangle of one texture in image pixels (origin and
// size). Every change re-crops the texture at once, so the canvas and the Texture page follow
// while the dialog is open; OK keeps the crop, Cancel puts back the crop the texture had when
// setData ran. Nothing goes into the undo history.
//
// The boxes cover origins of -1024..1024 and sizes of 1..9999 pixels. A crop value outside
// those ranges is shown clamped but kept as it is until its own box is changed, and Cancel puts
// back the exact values, so opening the dialog on a very large image loses nothing.

#include "core/Texturer.h"

#include <QDialog>

class TextureTab;
class Ui_TextureCropDialog;

class TextureCropDialog : public QDialog {
    Q_OBJECT
public:
    explicit TextureCropDialog(QWidget* parent);
    ~TextureCropDialog() override;

    // The texture to crop (null: the dialog changes nothing). Loads its crop into the boxes and
    // remembers it for Cancel.
    void setData(Texturer::Zonture* texture);
    // Writes the boxes into the texture (a box still showing the clamped form of the texture's
    // value leaves that value alone) and refreshes everything that shows it.
    void apply();

    TextureTab* mTextureTab = nullptr;  // the page that opened the dialog, set by the opener
    Ui_TextureCropDialog* ui = nullptr;
    bool mUpdating = false;  // set while the dialog fills its own boxes
    bool mClosing = false;   // set once OK, Cancel or the close box began to close it: nothing applies
    Texturer::Zonture* mZonture = nullptr;
    int mOldCropX = 0;
    int mOldCropY = 0;
    int mOldCropW = 0;
    int mOldCropH = 0;

public slots:
    void valueChanged(const int& value);
    void buttonPressed();
    void accept() override;
    void reject() override;

private:
    // Shows the crop in the boxes (clamped to their ranges) without applying anything.
    void showCrop(int x, int y, int w, int h);
    // Stores exactly this crop in the texture, rebuilds its cropped image and matrices and
    // refreshes the page, the canvas and the other widgets.
    void store(int x, int y, int w, int h);
};
