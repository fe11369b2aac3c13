#pragma once
// The About screen: the splash picture with the credits overlay and the version, closed by a
// click, by Escape, Return or Enter, and shortly after it loses the focus.

#include <QImage>
#include <QSplashScreen>

class AwesomeScreen : public QSplashScreen {
    Q_OBJECT
public:
    // Qt 6 has no splash screen with a parent widget: the screen is a window of its own and the
    // parent is not used. The picture is set with setPixmap.
    explicit AwesomeScreen(QWidget* parent = nullptr);
    // The screen with its picture already set.
    explicit AwesomeScreen(const QPixmap& pixmap);

    // The credits picture, drawn centred over the splash picture; empty when the file is missing.
    QImage mOverlay;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void drawContents(QPainter* painter) override;
    void showEvent(QShowEvent* event) override;

private:
    // How often the screen has been shown: a close timer started before the latest showing
    // leaves it open.
    int mShowings = 0;
};
