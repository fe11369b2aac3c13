#include "panels/ImportDialog.h"

#include "foundation/Loggin.h"

ImportDialog::ImportDialog(QWidget* parent) : QDialog(parent) { Loggin::instance()(LogLevel::Info, "STUB: ImportDialog\n"); }

void ImportDialog::begin() { Loggin::instance()(LogLevel::Info, "STUB: ImportDialog::begin\n"); }
