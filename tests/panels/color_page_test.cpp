// The Color page with the whole main window under Xvfb: the painting colour through its sliders,
// number boxes and hex field, the mirror from the window, invalid hex text, the focus rules, and
// the slider grooves and swatch as painted.
#include "panels/PanelWindow.h"

#include "core/ZonelApp.h"
#include "mainwindow/ROWindow.h"
#include "panels/RGBPicker.h"

#include "ui_MainWindow.h"
#include "ui_RGBWidget.h"

#include <QImage>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using pw::app;
using pw::waitFor;
using pw::window;

// Counts the window's full refreshes: each repaints its painting-colour swatch once.
struct RefreshCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange) ++count;
        return false;
    }
};

// The float's bits, so that a comparison is bit-exact.
std::uint32_t bits(float f) {
    std::uint32_t out = 0;
    std::memcpy(&out, &f, sizeof out);
    return out;
}

class ColorPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The boxes take the keyboard focus: on an X server of its own nothing else takes it.
        ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start";
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        picker = w->mRGBPicker;
        ASSERT_NE(picker, nullptr);
        ui = picker->ui;
        ASSERT_TRUE(wt::showPanelPage(0)) << "the Color page is not shown";
        // A known start: black, the hex field's memory empty.
        app().mForegroundColor = QMath::Vec3(0.0f, 0.0f, 0.0f);
        w->updateColorPreviews();
        picker->mLastValidHex.clear();
    }

    // The painting colour as bytes, as the window mirrors it.
    std::vector<int> painting() const {
        const QMath::Vec3 c = app().mForegroundColor;
        return {int(c.x * 255.0f + 0.5f), int(c.y * 255.0f + 0.5f), int(c.z * 255.0f + 0.5f)};
    }
    std::vector<int> hsvControls() const {
        return {ui->mHSlider->value(), ui->mSSlider->value(), ui->mVSlider->value(), int(ui->mHSpinner->value()),
                int(ui->mSSpinner->value()), int(ui->mVSpinner->value())};
    }
    std::vector<int> rgbControls() const {
        return {ui->mRSlider->value(), ui->mGSlider->value(), ui->mBSlider->value(),
                ui->mRSpinner->value(), ui->mGSpinner->value(), ui->mBSpinner->value()};
    }
    std::string hex() const { return ui->mHexBox->text().toStdString(); }

    MainWindow* w = nullptr;
    RGBPicker* picker = nullptr;
    Ui_RGBWidget* ui = nullptr;
};

TEST_F(ColorPage, RedSliderSetsThePaintingColourAndEveryOtherControl) {
    ui->mRSlider->setValue(200);
    const QMath::Vec3 c = app().mForegroundColor;
    EXPECT_EQ(bits(c.x), bits(0.78431374f));
    EXPECT_EQ(bits(c.y), bits(0.0f));
    EXPECT_EQ(bits(c.z), bits(0.0f));
    EXPECT_EQ(rgbControls(), (std::vector<int>{200, 0, 0, 200, 0, 0}));
    EXPECT_EQ(hsvControls(), (std::vector<int>{0, 255, 200, 0, 100, 78}));
    EXPECT_EQ(hex(), "c80000");
    EXPECT_EQ(picker->mColor, QColor(200, 0, 0));
}

// Each step acts on one control of a page that starts black; the painting colour, the controls
// and the hex field must all agree afterwards.
TEST_F(ColorPage, EachControlSetsTheColourTheOthersShow) {
    struct Case {
        const char* what;
        std::function<void(Ui_RGBWidget*)> act;
        std::vector<int> rgb;
        std::vector<int> hsv;  // sliders H, S, V, boxes H, S, V
        const char* hex;       // the field afterwards
    };
    const std::vector<Case> cases = {
        {"green box 136", [](Ui_RGBWidget* u) { u->mGSpinner->setValue(136); }, {0, 136, 0}, {120, 255, 136, 120, 100, 53},
         "008800"},
        {"blue slider 255", [](Ui_RGBWidget* u) { u->mBSlider->setValue(255); }, {0, 0, 255}, {240, 255, 255, 240, 100, 100},
         "0000ff"},
        // 100 x 2.55 is just below 255 in double precision: saturation and value 254, which Qt
        // turns into (254, 1, 1).
        {"S and V boxes 100", [](Ui_RGBWidget* u) { u->mVSpinner->setValue(100); u->mSSpinner->setValue(100); },
         {254, 1, 1}, {0, 254, 254, 0, 100, 100}, "fe0101"},
        {"S box 50 at V 100", [](Ui_RGBWidget* u) { u->mVSpinner->setValue(100); u->mSSpinner->setValue(50); },
         {254, 127, 127}, {0, 127, 254, 0, 50, 100}, "fe7f7f"},
        // A box takes saturation and value from the boxes, which hold them in whole percent.
        {"H box 200 at S, V sliders 255", [](Ui_RGBWidget* u) { u->mSSlider->setValue(255); u->mVSlider->setValue(255);
                                               u->mHSpinner->setValue(200); },
         {1, 170, 254}, {200, 254, 254, 200, 100, 100}, "01aafe"},
        {"H slider 200 at S, V sliders 255", [](Ui_RGBWidget* u) { u->mSSlider->setValue(255); u->mVSlider->setValue(255);
                                                  u->mHSlider->setValue(200); },
         {0, 170, 255}, {200, 255, 255, 200, 100, 100}, "00aaff"},
        {"hex f", [](Ui_RGBWidget* u) { u->mHexBox->setText("f"); }, {240, 0, 0}, {0, 255, 240, 0, 100, 94}, "f"},
        {"hex FF8800", [](Ui_RGBWidget* u) { u->mHexBox->setText("FF8800"); }, {255, 136, 0},
         {32, 255, 255, 32, 100, 100}, "FF8800"},
        {"hex emptied", [](Ui_RGBWidget* u) { u->mHexBox->setText("abc"); u->mHexBox->setText(""); }, {0, 0, 0},
         {0, 0, 0, 0, 0, 0}, ""},
        {"hex typed digit by digit", [](Ui_RGBWidget* u) { for (const char* t : {"1", "12", "123", "1234", "12345", "123456"})
                                          u->mHexBox->setText(t); },
         {18, 52, 86}, {210, 202, 86, 210, 79, 34}, "123456"},
    };
    for (const Case& c : cases) {
        SetUp();
        c.act(ui);
        EXPECT_EQ(painting(), c.rgb) << c.what;
        EXPECT_EQ(rgbControls(), (std::vector<int>{c.rgb[0], c.rgb[1], c.rgb[2], c.rgb[0], c.rgb[1], c.rgb[2]})) << c.what;
        EXPECT_EQ(hsvControls(), c.hsv) << c.what;
        EXPECT_EQ(hex(), c.hex) << c.what;
    }
    // The typed case stays as typed until a refresh from elsewhere shows the page's own form.
    SetUp();
    ui->mHexBox->setText("FF8800");
    w->updateColorPreviews();
    EXPECT_EQ(hex(), "ff8800");
}

TEST_F(ColorPage, InvalidHexTextPutsBackTheLastAcceptedTextAndKeepsTheColour) {
    struct Case {
        const char* typed;
    };
    // Too long, a non-hex letter, a sign, a space, non-ASCII digits and letters.
    const std::vector<Case> cases = {{"abcdef1"}, {"fg"}, {"-1"}, {"f f"}, {"é"}, {"\xef\xbc\x91"}, {"0x12"}, {"1234567890"}};
    for (const Case& c : cases) {
        SetUp();
        ui->mHexBox->setText("1f");
        // A slider then writes its own text into the field; that is not what comes back.
        ui->mGSlider->setValue(50);
        ASSERT_EQ(hex(), "1f3200");
        const std::vector<int> before = painting();
        testing::internal::CaptureStdout();
        ui->mHexBox->setText(QString::fromUtf8(c.typed));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(hex(), "1f") << c.typed;
        EXPECT_EQ(painting(), before) << c.typed;
        EXPECT_EQ(picker->mLastValidHex, "1f") << c.typed;
        EXPECT_NE(out.find(std::string("Reverting text from ") + c.typed + " to 1f\n"), std::string::npos) << out;
    }
    // With nothing accepted yet, invalid text empties the field and the colour stays.
    SetUp();
    ui->mRSlider->setValue(9);
    testing::internal::CaptureStdout();
    ui->mHexBox->setText("zz");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hex(), "");
    EXPECT_EQ(painting(), (std::vector<int>{9, 0, 0}));
}

TEST_F(ColorPage, TheCursorStaysInsideTheHexText) {
    ui->mHexBox->setText("abc");
    ui->mHexBox->setCursorPosition(1);
    EXPECT_EQ(ui->mHexBox->cursorPosition(), 1);
    picker->cursorMoved(1, 7);
    EXPECT_EQ(ui->mHexBox->cursorPosition(), 3);
}

TEST_F(ColorPage, AMirroredColourCallsTheWindowBackOnlyWhenItDiffers) {
    picker->setColor(QColor(10, 20, 30));
    int changes = 0;
    std::vector<QMetaObject::Connection> watching;
    for (QSlider* s : {ui->mRSlider, ui->mGSlider, ui->mBSlider, ui->mHSlider, ui->mSSlider, ui->mVSlider})
        watching.push_back(QObject::connect(s, &QSlider::valueChanged, [&] { ++changes; }));
    watching.push_back(QObject::connect(ui->mHexBox, &QLineEdit::textChanged, [&] { ++changes; }));

    RefreshCounter refreshes;
    w->ui->mColorButton->installEventFilter(&refreshes);
    picker->setColor(QColor(10, 20, 30));
    EXPECT_EQ(refreshes.count, 0);
    EXPECT_EQ(changes, 0);

    picker->setColor(QColor(10, 20, 31));
    EXPECT_EQ(refreshes.count, 1);
    w->ui->mColorButton->removeEventFilter(&refreshes);
    // Blue, and the hue, saturation and value it moves; the hex field once.
    EXPECT_GT(changes, 1);
    EXPECT_EQ(hex(), "0a141f");
    for (const auto& c : watching) QObject::disconnect(c);
    // The mirror never writes the painting colour.
    EXPECT_EQ(painting(), (std::vector<int>{0, 0, 0}));
}

TEST_F(ColorPage, AGreyShowsHueZero) {
    picker->setColor(QColor(0, 200, 0));
    ASSERT_EQ(ui->mHSlider->value(), 120);
    picker->setColor(QColor(128, 128, 128));
    EXPECT_EQ(hsvControls(), (std::vector<int>{0, 0, 128, 0, 0, 50}));
}

// The page as painted: each channel slider's groove runs through its own channel with the others
// held, and the swatch shows the colour.
TEST_F(ColorPage, GroovesAndSwatchArePaintedInTheColour) {
    ui->mRSlider->setValue(200);
    ui->mGSlider->setValue(50);
    ui->mBSlider->setValue(100);
    ASSERT_TRUE(waitFor([&] { return picker->mColor == QColor(200, 50, 100); }));
    pw::runPostedEvents();  // what the slider changes left queued
    const int hue = QColor(200, 50, 100).hsvHue();
    ASSERT_EQ(QColor(200, 50, 100).hsvSaturation(), 191);
    struct Case {
        QSlider* slider;
        QColor left, right;
    };
    const std::vector<Case> cases = {
        {ui->mRSlider, QColor(0, 50, 100), QColor(255, 50, 100)},
        {ui->mGSlider, QColor(200, 0, 100), QColor(200, 255, 100)},
        {ui->mBSlider, QColor(200, 50, 0), QColor(200, 50, 255)},
        // Saturation from grey at the colour's value to full; value from black to the full colour.
        {ui->mSSlider, QColor::fromHsv(hue, 0, 200), QColor::fromHsv(hue, 255, 200)},
        {ui->mVSlider, QColor(0, 0, 0), QColor::fromHsv(hue, 191, 255)},
    };
    auto near = [](QRgb got, const QColor& want) {
        return std::abs(qRed(got) - want.red()) <= 12 && std::abs(qGreen(got) - want.green()) <= 12 &&
               std::abs(qBlue(got) - want.blue()) <= 12;
    };
    for (const Case& c : cases) {
        const QImage image = c.slider->grab().toImage();
        const int y = image.height() / 2;
        const QRgb left = image.pixel(2, y);
        const QRgb right = image.pixel(image.width() - 3, y);
        EXPECT_TRUE(near(left, c.left)) << c.slider->objectName().toStdString() << " left " << std::hex << left;
        EXPECT_TRUE(near(right, c.right)) << c.slider->objectName().toStdString() << " right " << std::hex << right;
    }
    const QImage swatch = ui->mRGBPreview->grab().toImage();
    const QRgb middle = swatch.pixel(swatch.width() / 2, swatch.height() / 2);
    EXPECT_EQ(QColor(middle).rgb(), QColor(200, 50, 100).rgb()) << std::hex << middle;
}

TEST_F(ColorPage, LeavingThePageEndsAnEditAndSlidersGiveTheKeyboardToTheWindow) {
    // The user clicks into the panel, then into the box.
    auto focus = [&](QWidget* box) {
        if (!wt::activate(w->mFloater)) return false;
        box->setFocus();
        return pw::waitFor([&] { return box->hasFocus(); });
    };
    for (QWidget* box : std::initializer_list<QWidget*>{ui->mBSpinner, ui->mVSpinner, ui->mHexBox}) {
        ASSERT_TRUE(focus(box)) << box->objectName().toStdString();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(picker, &leave);
        EXPECT_TRUE(waitFor([&] { return !box->hasFocus(); })) << box->objectName().toStdString();
    }
    // A press on the page ends a number box's edit too.
    ASSERT_TRUE(focus(ui->mGSpinner));
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(5, 290));
    EXPECT_FALSE(ui->mGSpinner->hasFocus());

    // A slider hands the keyboard from a box to the main window.
    ASSERT_TRUE(focus(ui->mRSpinner));
    ui->mRSlider->setValue(77);
    EXPECT_TRUE(waitFor([&] { return !ui->mRSpinner->hasFocus(); }));
    EXPECT_EQ(w->focusWidget(), static_cast<QWidget*>(w));
}

}  // namespace
