#pragma once
// A slider that snaps to preferred values while it moves, unless Shift was held at the last mouse
// move over it, and announces the final value through valueSnapped.
//
// Owners connect valueSnapped, not the base class's value-changed signal. The slot valueChanged
// hides that signal's name: connect to the signal with &QSlider::valueChanged.

#include <QList>
#include <QSlider>

class RQSnappingSlider : public QSlider {
    Q_OBJECT
public:
    explicit RQSnappingSlider(QWidget* parent = nullptr);

    // The preferred values, filled by the owner after construction; of two equally near values
    // the one listed first wins.
    QList<int> mSnapValues;

signals:
    // The value after snapping.
    void valueSnapped(int value);

public slots:
    // Pulls a value within 10 pixels of a preferred value onto it, then emits valueSnapped.
    void valueChanged(int value);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Shift was held at the last mouse move over the slider.
    bool mNoSnap = false;
};
