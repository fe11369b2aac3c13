#pragma once
// The base of the floating panel's pages: the window tells the shown page when the panel was
// sized or the application came to the front (activated) and steps it every tick, whether or
// not the panel is visible (steppedUpdate). Both do nothing unless a page overrides them.

#include <QWidget>

class PNLItem : public QWidget {
public:
    explicit PNLItem(QWidget* parent = nullptr) : QWidget(parent) {}
    virtual void activated() {}
    virtual void steppedUpdate(float seconds) { (void)seconds; }
};
