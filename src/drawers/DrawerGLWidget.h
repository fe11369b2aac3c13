#pragma once
// The small OpenGL preview inside a display mode's settings panel (the Cubes light editor, the
// custom shape editor). It draws only in its own paintGL, through the panel's mode; mouse
// events pass through it to the panel.

#include <QOpenGLWidget>

class ZonelDrawerWidget;

class DrawerGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    // A preview inside panel (its parent, unless parent names another widget of the panel).
    explicit DrawerGLWidget(ZonelDrawerWidget* panel, QWidget* parent = nullptr);
    // A preview made by a generated form: its panel is the nearest ZonelDrawerWidget among its
    // parents, looked up when it is needed, unless setPanel names one.
    explicit DrawerGLWidget(QWidget* parent);

    void setPanel(ZonelDrawerWidget* panel) { mPanel = panel; }
    // The panel whose mode draws here (null when there is none).
    ZonelDrawerWidget* panel() const;

protected:
    void initializeGL() override;
    // Tells the mode the preview's size in device pixels, then lets it draw its interface.
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ZonelDrawerWidget* mPanel = nullptr;
};
