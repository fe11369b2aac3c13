/*
 * A splash window that counts its showings and hides, rather than closes, on a click, a closing
 * key or lost focus, so the same object can be shown again. Painting adds the version text and
 * overlay to the pixmap.
 */
#include "mainwindow/AwesomeScreen.h"

#include "foundation/UtilGL.h"
#include "foundation/UtilVersion.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

AwesomeScreen::AwesomeScreen(QWidget*) : AwesomeScreen(QPixmap()) {}

AwesomeScreen::AwesomeScreen(const QPixmap& pixmap)
    : QSplashScreen(pixmap), mOverlay("resources/ui/CreditsOverlay.png") {}

void AwesomeScreen::mousePressEvent(QMouseEvent*) { hide(); }

void AwesomeScreen::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        hide();
        break;
    default:
        // Other keys are passed on as unhandled.
        event->ignore();
        break;
    }
}

void AwesomeScreen::focusOutEvent(QFocusEvent*) {
    // Not when the screen was closed and opened again meanwhile.
    QTimer::singleShot(300, this, [this, showing = mShowings] {
        // If the screen is reopened within the 300 ms, the timer holds 1 while mShowings is 2, and
        // nothing is hidden.
        if (showing == mShowings && !isActiveWindow()) hide();
    });
}

void AwesomeScreen::showEvent(QShowEvent* event) {
    ++mShowings;
    QSplashScreen::showEvent(event);
}

void AwesomeScreen::drawContents(QPainter* painter) {
    painter->setPen(Qt::white);
    Util::drawText(*painter, 20, height() - 10, "%s", Util::getVersionString().c_str());
    painter->drawImage(width() / 2 - mOverlay.width() / 2, height() / 2 - mOverlay.height() / 2, mOverlay);
    QSplashScreen::drawContents(painter);
}
