#pragma once
// A combo box whose drop-down list is tall enough for every item at its icon height.
// Minimal form: the standard combo box until the full widget lands.

#include <QComboBox>

class RQComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};
