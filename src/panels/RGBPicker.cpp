/*
 * Keeps sliders, number boxes and a hex field in step with one colour. A change handler reads its
 * own group of controls, builds a colour and passes it to apply, which writes the application's
 * painting colour and then calls setColor. That copies the colour into the other controls, whose
 * change signals come back to the handlers and are stopped there by mUpdating. The hex handler
 * adds a second flag, mHexEditing, so that its field is not rewritten while its own text is being
 * applied.
 */
#include "panels/RGBPicker.h"

#include "core/ZonelApp.h"
#include "drawers/DrawerHost.h"
#include "foundation/QMath.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilColor.h"
#include "foundation/UtilWidgets.h"
#include "mainwindow/MainWindow.h"

#include "ui_RGBWidget.h"

#include <QFocusEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Sets a control only where its value differs, so that an unchanged control emits nothing.
template <typename Control, typename Value>
void setIfDifferent(Control* control, Value value) {
    if (control->value() != value) control->setValue(value);
}

// Compares code points directly, because Qt's own digit test also accepts digits of other scripts.
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

QString groove(const QString& from, const QString& to) {
    return QStringLiteral("QSlider::groove:horizontal { background: qlineargradient(spread:pad, x1:0, y1:0, x2:1, "
                          "y2:0, stop:0 %1, stop:1 %2); }")
        .arg(from, to);
}

QString rgba(int r, int g, int b) { return QStringLiteral("rgba(%1, %2, %3, 255)").arg(r).arg(g).arg(b); }
QString hsv(int h, int s, int v) { return QStringLiteral("hsv(%1, %2, %3)").arg(h).arg(s).arg(v); }

}  // namespace

RGBPicker::RGBPicker(QWidget* parent) : PNLItem(parent), ui(new Ui_RGBWidget) {
    // The form is filled before the signals are connected, so its initial values do not reach the
    // handlers and set a painting colour.
    ui->setupUi(this);
    for (QSlider* slider : {ui->mRSlider, ui->mGSlider, ui->mBSlider})
        connect(slider, &QSlider::valueChanged, this, &RGBPicker::RGBSliderChanged);
    for (QSlider* slider : {ui->mHSlider, ui->mSSlider, ui->mVSlider})
        connect(slider, &QSlider::valueChanged, this, &RGBPicker::HSVSliderChanged);
    for (QSpinBox* box : {ui->mRSpinner, ui->mGSpinner, ui->mBSpinner})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &RGBPicker::RGBSpinnerChanged);
    for (QDoubleSpinBox* box : {ui->mHSpinner, ui->mSSpinner, ui->mVSpinner})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &RGBPicker::HSVSpinnerChanged);
    connect(ui->mHexBox, &QLineEdit::textChanged, this, &RGBPicker::hexTextChanged);
    connect(ui->mHexBox, &QLineEdit::cursorPositionChanged, this, &RGBPicker::cursorMoved);
    mUpdating = false;
    mHexEditing = false;
    // Uses the form's starting slider values. The swatch comes from mColor, which is still invalid
    // and reads as black.
    updateSliderStyle();
}

RGBPicker::~RGBPicker() { delete ui; }

void RGBPicker::setColor(QColor color) {
    if (mUpdating) return;
    // Stays set until the refresh below is over, so a setColor call made during that refresh
    // returns at once instead of recursing.
    mUpdating = true;
    const bool changed = mColor != color;
    mColor = color;
    // Runs even for an unchanged colour, which brings back any control that has drifted from it.
    updateComponents();
    if (changed) Util::updateGUIValues(true);
    mUpdating = false;
}

// Must run with mUpdating set, as setColor does it. Otherwise the first setValue would start a
// handler that reads a mixture of old and new controls.
void RGBPicker::updateComponents() {
    // A colour without hue (a grey) shows hue 0.
    const int h = std::max(mColor.hsvHue(), 0);
    const int s = mColor.hsvSaturation();
    const int v = mColor.value();
    const int r = mColor.red();
    const int g = mColor.green();
    const int b = mColor.blue();
    setIfDifferent(ui->mHSlider, h);
    setIfDifferent(ui->mSSlider, s);
    setIfDifferent(ui->mVSlider, v);
    setIfDifferent(ui->mHSpinner, double(h));
    // The box shows percent while the colour uses 0 to 255: 128 / 2.55 is 50.2, shown as 50.
    setIfDifferent(ui->mSSpinner, std::round(s / 2.55));
    setIfDifferent(ui->mVSpinner, std::round(v / 2.55));
    setIfDifferent(ui->mRSpinner, r);
    setIfDifferent(ui->mGSpinner, g);
    setIfDifferent(ui->mBSpinner, b);
    setIfDifferent(ui->mRSlider, r);
    setIfDifferent(ui->mGSlider, g);
    setIfDifferent(ui->mBSlider, b);
    if (!mHexEditing) {
        const std::string hex = QMath::Vec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f).toHex().substr(0, 6);
        ui->mHexBox->setText(QString::fromStdString(hex));
    }
    updateSliderStyle();
}

// The grooves are computed from the sliders, not from mColor, so the sliders must be up to date
// first.
void RGBPicker::updateSliderStyle() {
    const int r = ui->mRSlider->value();
    const int g = ui->mGSlider->value();
    const int b = ui->mBSlider->value();
    const int h = ui->mHSlider->value();
    const int s = ui->mSSlider->value();
    const int v = ui->mVSlider->value();
    // The ends show what the colour would become there: with 10, 20, 30 the red groove runs from
    // 0, 20, 30 to 255, 20, 30.
    ui->mRSlider->setStyleSheet(groove(rgba(0, g, b), rgba(255, g, b)));
    ui->mGSlider->setStyleSheet(groove(rgba(r, 0, b), rgba(r, 255, b)));
    ui->mBSlider->setStyleSheet(groove(rgba(r, g, 0), rgba(r, g, 255)));
    ui->mSSlider->setStyleSheet(groove(hsv(h, 0, v), hsv(h, 255, v)));
    ui->mVSlider->setStyleSheet(groove(hsv(h, s, 0), hsv(h, s, 255)));
    Util::setWidgetBG(ui->mRGBPreview,
                      QMath::Vec4(float(mColor.redF()), float(mColor.greenF()), float(mColor.blueF()), 1.0f));
}

// The painting colour is written first, because setColor may refresh the window's widgets and they
// should find the new value.
void RGBPicker::apply(const QColor& c) {
    ZonelApp::instance().mForegroundColor = QMath::Vec3(float(c.redF()), float(c.greenF()), float(c.blueF()));
    setColor(c);
}

// Leaves out the hex field, so a press on the page does not end an edit there; leaveEvent releases
// that field itself. The list is of plain widgets because the boxes have two different types.
void RGBPicker::clearBoxFocus() {
    for (QWidget* box : std::initializer_list<QWidget*>{ui->mRSpinner, ui->mGSpinner, ui->mBSpinner, ui->mHSpinner,
                                                         ui->mSSpinner, ui->mVSpinner})
        box->clearFocus();
}

void RGBPicker::RGBSliderChanged(int) {
    if (mUpdating) return;
    apply(QColor(ui->mRSlider->value(), ui->mGSlider->value(), ui->mBSlider->value(), 255));
    clearFocus();
    clearBoxFocus();
    // Gives the keyboard to the main window after a slider move, when there is one.
    if (MainWindow* window = MainWindow::getMW()) window->setFocus();
}

void RGBPicker::HSVSliderChanged(int) {
    if (mUpdating) return;
    // A colour built from hue, saturation and value keeps its hue even at saturation 0, where a
    // grey built from red, green and blue has none.
    apply(QColor::fromHsv(ui->mHSlider->value(), ui->mSSlider->value(), ui->mVSlider->value(), 255));
    if (MainWindow* window = MainWindow::getMW()) window->setFocus();
}

// Focus is left alone here, unlike after a slider move, since the user may still be typing in the
// box.
void RGBPicker::RGBSpinnerChanged(int) {
    if (mUpdating) return;
    apply(QColor(ui->mRSpinner->value(), ui->mGSpinner->value(), ui->mBSpinner->value(), 255));
}

void RGBPicker::HSVSpinnerChanged(double) {
    if (mUpdating) return;
    // The boxes hold whole numbers within their ranges, so every conversion here is defined.
    const int h = static_cast<int>(ui->mHSpinner->value());
    // Percent back to 0 to 255, truncated: 50 becomes 127, and updateComponents turns 127 / 2.55 =
    // 49.8 into 50 again, so the box being edited keeps its number.
    const int s = static_cast<int>(static_cast<int>(ui->mSSpinner->value()) * 2.55);
    const int v = static_cast<int>(static_cast<int>(ui->mVSpinner->value()) * 2.55);
    apply(QColor::fromHsv(h, s, v, 255));
}

void RGBPicker::hexTextChanged(const QString& text) {
    if (mHexEditing || mUpdating) return;
    // An empty field counts as valid, so the user can clear it and start again. Accepted digits
    // take one byte each, so the byte limit equals six characters.
    bool valid = text.toUtf8().size() <= 6;
    for (QChar c : text) valid = valid && isHexDigit(c);
    if (!valid) {
        std::printf("Reverting text from %s to %s\n", text.toUtf8().constData(), mLastValidHex.c_str());
        std::fflush(stdout);
        // Guards the setText below, which emits textChanged and would otherwise enter this handler
        // again.
        mHexEditing = true;
        ui->mHexBox->setText(QString::fromStdString(mLastValidHex));
        mHexEditing = false;
        return;
    }
    mLastValidHex = text.toStdString();
    std::string padded = mLastValidHex;
    // Short text is filled up with zeros on the right: "1f" is applied as "1f0000" and an empty
    // field as "000000".
    padded.resize(6, '0');
    const QMath::Vec4 x = Util::colorFromHex(padded);
    const QColor c(static_cast<int>(double(x.r) * 255.0), static_cast<int>(double(x.g) * 255.0),
                   static_cast<int>(double(x.b) * 255.0), 255);
    // While this is set updateComponents skips the hex field, so a half-typed "1f" stays as typed
    // instead of growing to six digits under the cursor.
    mHexEditing = true;
    apply(c);
    mHexEditing = false;
}

void RGBPicker::cursorMoved(int, int is) {
    // Moving the cursor emits the signal once more, but by then the position equals the text
    // length and the second call does nothing.
    if (ui->mHexBox->text().size() < is) ui->mHexBox->setCursorPosition(int(ui->mHexBox->text().size()));
}

void RGBPicker::mousePressEvent(QMouseEvent*) { clearBoxFocus(); }

void RGBPicker::focusInEvent(QFocusEvent*) { clearBoxFocus(); }

// The fields give up the focus before the canvas is asked to take it.
void RGBPicker::leaveEvent(QEvent*) {
    clearBoxFocus();
    ui->mHexBox->clearFocus();
    DrawerHost::focusOnZonels();
}
