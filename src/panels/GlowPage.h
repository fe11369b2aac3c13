#pragma once
// The Glow page of the floating panel. A stand-in until the page is built: it shows its tab name.

#include "panels/PNLItem.h"

class GlowPage : public PNLItem {
    Q_OBJECT
public:
    explicit GlowPage(QWidget* parent = nullptr);
};
