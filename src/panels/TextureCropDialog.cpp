#include "panels/TextureCropDialog.h"

TextureCropDialog::TextureCropDialog(QWidget* parent) : QDialog(parent) { setWindowTitle("Crop Texture"); }

void TextureCropDialog::setData(Texturer::Zonture* zonture) { mZonture = zonture; }
