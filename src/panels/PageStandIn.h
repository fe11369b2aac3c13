#pragma once
// What a floating-panel page shows until its controls exist: its tab name in the middle, at the
// page's minimum size.

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace PageStandIn {

inline void fill(QWidget* page, const QString& tabName, int minimumHeight) {
    page->setObjectName(tabName + "Page");
    page->setMinimumSize(295, minimumHeight);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(tabName, page);
    label->setObjectName("mStandInLabel");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

}  // namespace PageStandIn
