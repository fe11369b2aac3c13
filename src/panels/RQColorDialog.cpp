#include "panels/RQColorDialog.h"

#include <QCloseEvent>

#include <cstdio>

RQColorDialog::RQColorDialog(QWidget* parent) : QColorDialog(parent) { installEventFilter(this); }

bool RQColorDialog::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Close) std::printf("close event!\n");
    return false;
}

void RQColorDialog::closeEvent(QCloseEvent* event) {
    std::printf("RQColorDialog close!\n");
    QColorDialog::closeEvent(event);
}

void RQColorDialog::setVisible(bool visible) {
    std::printf("RQColorDialog setvisible:  %i\n", visible ? 1 : 0);
    QColorDialog::setVisible(visible);
}

void RQColorDialog::done(int result) {
    // Hidden first: the standard completion emits colorSelected while the dialog still shows.
    setVisible(false);
    QColorDialog::done(result);
}
