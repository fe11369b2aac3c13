#pragma once
// A combo box whose drop-down list is tall enough to show every item at the box's icon height.

#include <QComboBox>

class RQComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // Opens the standard popup, then gives its list the height of all items at the icon height.
    void showPopup() override;
};
