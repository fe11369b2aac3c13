#include "panels/DocumentSettingsWidget.h"

#include "foundation/Loggin.h"

DocumentSettingsWidget::DocumentSettingsWidget(QWidget* parent) : QDialog(parent) { Loggin::instance()(LogLevel::Info, "STUB: DocumentSettingsWidget\n"); }

