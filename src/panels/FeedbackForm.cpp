#include "panels/FeedbackForm.h"

#include "foundation/Loggin.h"

FeedbackForm::FeedbackForm(QWidget* parent) : QWidget(parent, Qt::Window) { Loggin::instance()(LogLevel::Info, "STUB: FeedbackForm\n"); }

