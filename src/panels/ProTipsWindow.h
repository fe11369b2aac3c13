#pragma once
// The tips window. A stand-in until the window is built: an empty window.

#include <QWidget>

class ProTipsWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProTipsWindow(QWidget* parent = nullptr);
    // Advances the slide show by the elapsed seconds.
    void update(float seconds);
};
