#pragma once
// The export dialog's preview: the export as it will come out (current display mode at the
// export zoom, anti-aliasing factor and glow setting) over a checkerboard, rendered by the core
// in the preview's own resource set into a texture of the widget's. Dragging pans it, the wheel
// magnifies it. It renders when asked (draw) and whenever Qt repaints it.
#include <QOpenGLWidget>

class PreviewWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    static constexpr int previewTexSize = 1024;

    explicit PreviewWidget(QWidget* parent = nullptr);
    ~PreviewWidget() override;

    // Stores the values and asks for a repaint; nothing (not even the values) before the core's
    // first GL setup.
    void draw(float zoom, int aa, bool glowOnly);

    // ---- Members, in declaration order ----
    unsigned mTexture = 0;
    float mViewScale = 1.0f;
    int mWidth = 480;
    int mHeight = 320;
    float mCenterX = 1.6666666f;
    float mCenterY = 0.8333334f;
    float mZoom = 72.0f;
    int mLastX = 0;
    int mLastY = 0;
    bool mDragging = false;
    int mAA = 2;
    bool mSVGMode = false;
    bool mGlowOnly = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void redraw() { draw(mZoom, mAA, mGlowOnly); }
    // The preview's GL objects and the core's preview set go with the widget's context.
    void contextGoing();

    bool mHasFrame = false;  // a draw was asked for since the core's GL setup
};
