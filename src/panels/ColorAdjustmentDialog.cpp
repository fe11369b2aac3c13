#include "panels/ColorAdjustmentDialog.h"

#include "foundation/Loggin.h"

ColorAdjustmentDialog::ColorAdjustmentDialog(QWidget* parent) : QDialog(parent) { Loggin::instance()(LogLevel::Info, "STUB: ColorAdjustmentDialog\n"); }

void ColorAdjustmentDialog::begin() { Loggin::instance()(LogLevel::Info, "STUB: ColorAdjustmentDialog::begin\n"); }
