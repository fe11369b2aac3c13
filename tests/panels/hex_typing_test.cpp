// Six hex digits typed into the Color page's Hex box as a user types them: a click in the box,
// Ctrl+A, one key at a time with the window's tick between keys, then Return. The box keeps the
// keyboard and every key as typed (the painting colour follows each key), and after Return the
// box and the painting colour hold what was typed.
#include "panels/TypingTest.h"

#include "core/ZonelApp.h"
#include "mainwindow/ROWindow.h"
#include "panels/RGBPicker.h"
#include "panels/RQColorDialog.h"

#include "ui_MainWindow.h"

#include "ui_RGBWidget.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pw::app;

class HexTyping : public pw::TypingTest {
protected:
    void SetUp() override {
        TypingTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wt::showPanelPage(0)) << "the Color page is not shown";
        // A known start: black.
        app().mForegroundColor = QMath::Vec3(0.0f, 0.0f, 0.0f);
        w->updateColorPreviews();
        box = w->mRGBPicker->ui->mHexBox;
    }

    // The painting colour as bytes.
    static std::vector<int> painting() {
        const QMath::Vec3 c = app().mForegroundColor;
        return {int(c.x * 255.0f + 0.5f), int(c.y * 255.0f + 0.5f), int(c.z * 255.0f + 0.5f)};
    }

    QLineEdit* box = nullptr;

    // Clicks into the field, selects all, types the keys one by one with the window's tick between
    // them, checking the text after each; then Return.
    void typeInto(QWidget* field, QLineEdit* edit, const std::string& keys) {
        ASSERT_NE(field, nullptr);
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 3, field->height() / 2));
        // A page just shown again may not take the click yet; the field is then focused as a Tab does.
        if (!pw::waitFor([&] { return QApplication::focusWidget() == field; }, 500)) field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pw::waitFor([&] { return QApplication::focusWidget() == field; })) << "the field did not take the keyboard";
        selectAllWithKeys(edit);
        if (HasFatalFailure()) return;
        std::string typed;
        for (char key : keys) {
            ASSERT_EQ(QApplication::focusWidget(), field) << "the field lost the keyboard after \"" << typed << '"';
            typeKey(key, 250);  // a person's pace
            typed += key;
            ASSERT_EQ(edit->text().toStdString(), typed) << "the field was rewritten under the cursor";
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        pw::runPostedEvents();
        w->tick();
    }
};

TEST_F(HexTyping, TheBoxKeepsEveryKeyAndTheColourFollows) {
    struct Step {
        char key;
        std::vector<int> colour;  // the painting colour once the key is in (missing digits are 0)
    };
    const std::vector<Step> steps = {
        {'3', {0x30, 0, 0}},       {'0', {0x30, 0, 0}},       {'8', {0x30, 0x80, 0}},
        {'0', {0x30, 0x80, 0}},    {'d', {0x30, 0x80, 0xd0}}, {'0', {0x30, 0x80, 0xd0}},
    };
    ASSERT_TRUE(wt::activate(w->mFloater));
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(pw::waitFor([&] { return QApplication::focusWidget() == box; }))
        << "the box did not take the keyboard";
    selectAllWithKeys(box);
    if (HasFatalFailure()) return;

    std::string typed;
    for (const Step& s : steps) {
        ASSERT_EQ(QApplication::focusWidget(), box) << "the box lost the keyboard after \"" << typed << '"';
        typeKey(s.key, 20);
        typed += s.key;
        EXPECT_TRUE(pw::waitFor([&] { return painting() == s.colour; })) << "after \"" << typed << '"';
        ASSERT_EQ(box->text().toStdString(), typed) << "the box was rewritten under the cursor";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    pw::runPostedEvents();
    w->tick();
    EXPECT_EQ(box->text().toStdString(), "3080d0");
    EXPECT_EQ(painting(), (std::vector<int>{0x30, 0x80, 0xd0}));
    EXPECT_EQ(w->mRGBPicker->mColor, QColor(0x30, 0x80, 0xd0));
}

// The Color page's boxes at a person's pace, the window refreshing the page between keys: each
// keeps what is typed and holds it after Return.
TEST_F(HexTyping, EveryBoxOfThePageKeepsEveryKeyAtAPersonsPace) {
    struct Case {
        const char* name;
        const char* keys;
    };
    for (const Case& c : {Case{"mRSpinner", "200"}, Case{"mGSpinner", "42"}, Case{"mBSpinner", "130"},
                          Case{"mHSpinner", "120"}, Case{"mSSpinner", "25"}, Case{"mVSpinner", "75"},
                          Case{"mHexBox", "20c040"}}) {
        SCOPED_TRACE(std::string(c.name) + " <- " + c.keys);
        ASSERT_TRUE(wt::activate(w->mFloater));
        auto* field = w->mRGBPicker->findChild<QWidget*>(c.name);
        ASSERT_NE(field, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(field);
        if (!edit) edit = field->findChild<QLineEdit*>();
        typeInto(field, edit, c.keys);
        if (HasFatalFailure()) return;
        if (auto* real = qobject_cast<QDoubleSpinBox*>(field)) EXPECT_EQ(real->value(), std::stod(c.keys));
        if (auto* whole = qobject_cast<QSpinBox*>(field)) EXPECT_EQ(whole->value(), std::stoi(c.keys));
        if (edit == field) EXPECT_EQ(edit->text().toStdString(), c.keys);
    }
}

// The colour dialog opened from the foreground swatch. Each of its fields is typed into at a
// person's pace: the field keeps every key as typed (a short colour on the way to six digits
// included), the painting colour follows, and Return takes the colour.
class ColorDialogTyping : public HexTyping {
protected:
    RQColorDialog* openDialog() {
        QToolButton* swatch = w->ui->mColorButton;
        if (!wt::activate(w)) ADD_FAILURE() << "the window did not come to the front";
        QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
        RQColorDialog* d = w->mColorDialog;
        if (!d || !pw::waitFor([d] { return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed(); })) {
            ADD_FAILURE() << "the colour dialog did not open";
            return nullptr;
        }
        if (!wt::activate(d)) ADD_FAILURE() << "the colour dialog did not take the keyboard";
        return d;
    }

    // The field of the dialog that the label with this text names.
    static QWidget* fieldOf(QDialog* d, const QString& label) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->isVisible() && l->text().remove('&') == label && l->buddy()) return l->buddy();
        return nullptr;
    }
};

TEST_F(ColorDialogTyping, HtmlFieldKeepsEveryKeyAndReturnTakesTheColour) {
    for (const char* keys : {"#20c040", "#3080ff"}) {
        SCOPED_TRACE(keys);
        RQColorDialog* d = openDialog();
        ASSERT_NE(d, nullptr);
        auto* field = qobject_cast<QLineEdit*>(fieldOf(d, "HTML:"));
        ASSERT_NE(field, nullptr) << "no HTML field";
        ASSERT_TRUE(field->isVisible());
        typeInto(field, field, keys);
        if (HasFatalFailure()) return;
        const QColor wanted(QString::fromLatin1(keys));
        EXPECT_TRUE(pw::waitFor([&] { return !d->isVisible(); })) << "Return did not close the dialog";
        EXPECT_EQ(painting(), (std::vector<int>{wanted.red(), wanted.green(), wanted.blue()}));
        EXPECT_EQ(field->text().toStdString(), keys);
    }
}

TEST_F(ColorDialogTyping, NumberFieldsKeepEveryKey) {
    struct Case {
        const char* label;
        const char* keys;
    };
    for (const Case& c : {Case{"Red:", "200"}, Case{"Green:", "42"}, Case{"Blue:", "130"}, Case{"Hue:", "120"},
                          Case{"Sat:", "200"}, Case{"Val:", "180"}, Case{"Alpha channel:", "128"}}) {
        SCOPED_TRACE(std::string(c.label) + " <- " + c.keys);
        RQColorDialog* d = openDialog();
        ASSERT_NE(d, nullptr);
        auto* box = qobject_cast<QSpinBox*>(fieldOf(d, c.label));
        ASSERT_NE(box, nullptr) << "no box";
        typeInto(box, box->findChild<QLineEdit*>(), c.keys);
        if (HasFatalFailure()) return;
        EXPECT_EQ(box->value(), std::stoi(c.keys));
        if (d->isVisible()) d->reject();
        pw::runPostedEvents();
    }
}

}  // namespace
