#pragma once
// ZonelDrawerWidget: the base of every display mode's settings panel. It forwards mouse input
// in the panel to its mode, lets Space and Shift reach the core's keyboard handling, and acts on
// the shared colour dialog only while it is the dialog's target. The Standard mode's panel is a
// plain ZonelDrawerWidget without controls.

#include "drawers/DrawerUIBase.h"
#include "foundation/QMath.h"

#include <QColor>
#include <QWidget>

class DrawerGLWidget;
class QColorDialog;
class ZonelDrawer;

class ZonelDrawerWidget : public QWidget, public DrawerUIBase {
    Q_OBJECT
public:
    // A parentless widget, connected to the shared colour dialog when there is one.
    ZonelDrawerWidget();
    ~ZonelDrawerWidget() override;

    // The colour before this panel opened the shared dialog; invalid until a subclass sets it.
    QColor savedColor;
    // The shared colour dialog; not owned.
    QColorDialog* colorDialog = nullptr;
    // The panel's GL preview, made by subclasses that have one.
    DrawerGLWidget* glWidget = nullptr;
    // Set while a subclass copies model values into its controls.
    bool updating = false;

public slots:
    virtual void controlChanged(const int& value);
    virtual void controlChanged(const double& value);
    virtual void buttonHit();
    virtual void colorChanged(const QColor& color);
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    virtual void cancelColor();
    QMath::Vec3 getMousePosInGLWidget(bool clampToBorder) override;
    void updateUI() override;
    // Whether the panel was shown and not hidden since (whatever its parent does).
    bool isVisible() override;
    void drawGL() override;
    virtual void paintgl();
    void showColorPicker() override;
    DrawerGLWidget* getGLWidget();
    void updateInterfaceForCurrentVersion() override;
};
