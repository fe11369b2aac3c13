#pragma once
// The base of the floating panel's pages: the window tells the shown page when the panel was
// sized or the application came to the front (activated) and steps it every tick.

#include <QWidget>

class PNLItem : public QWidget {
    Q_OBJECT
public:
    explicit PNLItem(QWidget* parent = nullptr) : QWidget(parent) {}
    virtual void activated() {}
    virtual void steppedUpdate(float seconds) { (void)seconds; }
};
