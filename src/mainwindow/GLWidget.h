#pragma once
// GLWidget: the OpenGL canvas of the main window. It owns no document state: pointer, tablet,
// wheel, key and resize events go to the core, and every paint lets the core render the frame
// (ZonelApp::draw) between the painter's native-painting brackets. Qt presents the widget's
// framebuffer itself; with partial updates a paint that draws nothing keeps the last picture,
// so paints nobody asked for are skipped after the first eleven.
//
// Positions and sizes handed to the core are device pixels.

#include <QOpenGLWidget>

#include <map>

class QDropEvent;
class QEnterEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QTabletEvent;
class QWheelEvent;

// What the canvas passes to the core. The default forwards to ZonelApp; tests install their own
// to see exactly which calls an event produces.
class CanvasInput {
public:
    virtual ~CanvasInput() = default;
    virtual void setShift(bool down);
    virtual void setUsingTabletEraser(bool eraser);
    // Pen pressure 0..1 (a mouse press gives 1), and whether pressure comes from a tablet.
    virtual void setPenPressure(float pressure);
    virtual void setPenPressureActive(bool fromTablet);
    virtual void mouseMotion(int x, int y);
    // The pointer found where it is without having moved (a window over the canvas closed).
    virtual void placePointer(int x, int y);
    virtual void mouseClick(bool right, bool down);
    virtual void mouseWheel(int dx, int dy);
    virtual void keyboard(int key, bool down);
    // The canvas lost the keyboard or a modal window opened: what is held ends.
    virtual void releaseHeldInput();
    // The core's left button (a stroke is open).
    virtual bool leftButtonDown();
    // Whether the pointer is over the canvas, where the tool's outline follows it.
    virtual void setPointerOverCanvas(bool over);
};

class GLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit GLWidget(QWidget* parent = nullptr);
    ~GLWidget() override;

    // Where input goes; null restores the core. The object stays the caller's.
    static void setInput(CanvasInput* input);

    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool event(QEvent* e) override;

    int mPaintCount = 0;          // paints performed so far
    float mLastPressure = 0.0f;   // pressure of the last tablet event processed
    bool mTabletSeen = false;     // a tablet event has arrived in this run
    float mMaxRefreshRate = 30.0f;  // input-driven refreshes per second at most
    float mLastRefresh = 0.0f;    // time of the last input-driven refresh (profiler seconds)
    bool mNeedsPaint = true;      // a paint was requested and has not happened yet

protected:
    void paintEvent(QPaintEvent* e) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void focusOutEvent(QFocusEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // An input-driven refresh, at most mMaxRefreshRate per second; schedules a repaint when
    // scheduleUpdate is set.
    void refresh(bool scheduleUpdate);
    // A widget position in device pixels.
    QPoint devicePoint(const QPointF& p) const;
    static bool spinBoxHasFocus();
    // After a modal dialog closed: gives the canvas the keyboard once its window is active.
    void focusAfterDialog();
    // Tells the core whether the pointer is over the canvas, and repaints when that changed.
    void pointerOver(bool over);
    // The outline goes where the pointer is now: a window that was over the canvas closed, or the
    // window came back to the front, while the pointer stood still.
    void findPointer();
    // The canvas lost the keyboard or a modal window blocks it: what is held ends, and the held
    // keys are remembered to take up again.
    void releaseHeldInput();
    // The canvas has the keyboard again: the held keys that ended with its loss and that the X
    // server still shows down take up their state again.
    void takeUpHeldKeys();
    bool mPointerOver = false;
    bool mFocusAfterDialog = false;
    // Shift, Alt and Space, pressed here and not yet let go: their key codes, and whether the
    // state they hold ended when the canvas lost the keyboard.
    struct HeldKey {
        quint32 code = 0;
        bool ended = false;
    };
    std::map<int, HeldKey> mHeldKeys;
};
