#include "panels/TextureCropDialog.h"

#include "ui_TextureCropDialog.h"

#include "core/ZonelApp.h"
#include "foundation/DialogPlaces.h"
#include "foundation/UtilBridge.h"
#include "panels/TextureTab.h"

#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// What the box would show for this value.
int shown(const QSpinBox* box, int value) { return std::clamp(value, box->minimum(), box->maximum()); }

// The box's value, unless it still shows the clamped form of the current value: then the current
// value stays (a crop beyond the box's range is not cut down by a change of another box).
int taken(const QSpinBox* box, int current) {
    return box->value() == shown(box, current) ? current : box->value();
}

}  // namespace

TextureCropDialog::TextureCropDialog(QWidget* parent) : QDialog(parent), ui(new Ui_TextureCropDialog) {
    ui->setupUi(this);
    DialogPlaces::keep(this);
    connect(ui->mResetBox, &QPushButton::clicked, this, &TextureCropDialog::buttonPressed);
    for (QSpinBox* box : {ui->mOriginXBox, ui->mOriginYBox, ui->mWidthBox, ui->mHeightBox})
        connect(box, &QSpinBox::valueChanged, this, &TextureCropDialog::valueChanged);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &TextureCropDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &TextureCropDialog::reject);
    mUpdating = false;
    mZonture = nullptr;
}

TextureCropDialog::~TextureCropDialog() { delete ui; }

void TextureCropDialog::showCrop(int x, int y, int w, int h) {
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    ui->mOriginXBox->setValue(x);
    ui->mOriginYBox->setValue(y);
    ui->mWidthBox->setValue(w);
    ui->mHeightBox->setValue(h);
    mUpdating = wasUpdating;
}

void TextureCropDialog::setData(Texturer::Zonture* texture) {
    mZonture = texture;
    if (!mZonture) return;
    showCrop(mZonture->cropX, mZonture->cropY, mZonture->cropW, mZonture->cropH);
    mOldCropX = mZonture->cropX;
    mOldCropY = mZonture->cropY;
    mOldCropW = mZonture->cropW;
    mOldCropH = mZonture->cropH;
}

void TextureCropDialog::store(int x, int y, int w, int h) {
    if (!mZonture) return;
    mZonture->cropX = x;
    mZonture->cropY = y;
    mZonture->cropW = w;
    mZonture->cropH = h;
    // Also marks the GL textures of every resource set for regeneration.
    mZonture->updateCroppedBuffer();
    if (Texturer* library = ZonelApp::instance().mTexturer) library->calcXforms();
    if (mTextureTab) mTextureTab->mPreviewDirty = true;
    Util::redrawMainViewport(true, false);
    Util::updateGUIValues(false);
}

void TextureCropDialog::apply() {
    if (!mZonture) return;
    store(taken(ui->mOriginXBox, mZonture->cropX), taken(ui->mOriginYBox, mZonture->cropY),
          taken(ui->mWidthBox, mZonture->cropW), taken(ui->mHeightBox, mZonture->cropH));
}

void TextureCropDialog::valueChanged(const int&) {
    if (mUpdating || mClosing) return;
    apply();
}

void TextureCropDialog::buttonPressed() {
    if (!mZonture || sender() != ui->mResetBox) return;
    // The whole image; a texture without pixels keeps "whole image" (width 0) as it is.
    const int w = mZonture->data.bufferRaw ? mZonture->data.width : 0;
    const int h = mZonture->data.bufferRaw ? mZonture->data.height : 0;
    showCrop(0, 0, w, h);
    store(0, 0, w, h);
}

void TextureCropDialog::accept() {
    mClosing = true;
    QDialog::accept();
}

void TextureCropDialog::reject() {
    if (mClosing) return QDialog::reject();
    mClosing = true;
    if (mZonture) {
        showCrop(mOldCropX, mOldCropY, mOldCropW, mOldCropH);
        // A texture nothing was applied to is left exactly as it is.
        const Texturer::Zonture& z = *mZonture;
        if (z.cropX != mOldCropX || z.cropY != mOldCropY || z.cropW != mOldCropW || z.cropH != mOldCropH)
            store(mOldCropX, mOldCropY, mOldCropW, mOldCropH);
    }
    QDialog::reject();
}
