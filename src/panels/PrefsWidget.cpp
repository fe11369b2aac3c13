#include "panels/PrefsWidget.h"

#include "foundation/Loggin.h"

PrefsWidget::PrefsWidget(QWidget* parent) : QDialog(parent) { Loggin::instance()(LogLevel::Info, "STUB: PrefsWidget\n"); }

