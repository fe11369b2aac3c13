#pragma once
// The Color page of the floating panel: the painting colour as red, green and blue sliders and
// boxes, hue, saturation and value sliders and boxes, and six hexadecimal digits, beside a swatch.
// The three sets always show the same colour. The main window mirrors the painting colour in
// through setColor whenever it repaints its swatches.

#include "panels/PNLItem.h"

#include <QColor>
#include <QString>

#include <string>

class Ui_RGBWidget;

class RGBPicker : public PNLItem {
    Q_OBJECT
public:
    explicit RGBPicker(QWidget* parent = nullptr);
    ~RGBPicker() override;

    // Makes color the page's colour and shows it in every control; when it differs from the
    // stored one (Qt's comparison, which includes how the colour was specified) the window's
    // widgets refresh once. Ignored while the page itself is setting a colour.
    void setColor(QColor color);
    // Copies mColor into the controls that differ, the hex field unless the hex handler is
    // applying its own text, then recolours the grooves.
    void updateComponents();
    // Gives each channel slider the gradient of its own channel and the swatch the colour.
    void updateSliderStyle();

    Ui_RGBWidget* ui = nullptr;
    // Set while setColor copies the colour into the controls; the change handlers then do nothing.
    bool mUpdating = false;
    // Invalid until the window first mirrors the painting colour in.
    QColor mColor;
    // The last text the hex field accepted; invalid text is replaced by it.
    std::string mLastValidHex;
    // Set while the hex handler applies or replaces its own text.
    bool mHexEditing = false;

public slots:
    void RGBSliderChanged(int value);
    void HSVSliderChanged(int value);
    void RGBSpinnerChanged(int value);
    void HSVSpinnerChanged(double value);
    void hexTextChanged(const QString& text);
    // Keeps the hex field's cursor inside its text.
    void cursorMoved(int was, int is);

protected:
    // A press on the page, or the page taking focus, ends the edit of a number box. Keys are left
    // to the floating panel window, which hands them to the canvas; the page takes no files (the
    // panel window refuses drags while it shows). Leaving the page also ends the hex field's edit
    // and gives the keyboard back to the canvas.
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The colour c becomes the painting colour and the page's.
    void apply(const QColor& c);
    void clearBoxFocus();
};
