// Numbers typed into the boxes of the floating panel and the tool pages, as a user types them: a
// click in the box, Ctrl+A, one key at a time with the window's tick between keys, then Return
// and a canvas frame. The box keeps every key as typed, and after Return the mode holds the
// value, the box shows it and the XML export writes it.
#include "panels/TypingTest.h"

#include "mainwindow/BlackBoxRig.h"

#include "drawers/ZonelDrawer.h"
#include "mainwindow/EditWatch.h"
#include "mainwindow/ROWindow.h"
#include "modes/CustomDrawer.h"
#include "modes/EmbossDrawer.h"
#include "modes/GemDrawer.h"
#include "modes/PlusDrawer.h"
#include "modes/VoronoiDrawer.h"
#include "modes/WedgelDrawer.h"
#include "panels/ColorAdjustmentDialog.h"
#include "panels/DocumentSettingsWidget.h"
#include "panels/ExportDialog.h"
#include "panels/ImportDialog.h"
#include "panels/PrefsWidget.h"
#include "panels/RQComboBox.h"
#include "panels/RenderOptions.h"
#include "panels/TextureCropDialog.h"
#include "ui_GlowWidget.h"
#include "ui_ImportDialog.h"
#include "foundation/Platform.h"
#include "foundation/Prefs.h"
#include "foundation/KeyReplay.h"
#include "foundation/TypedNumbers.h"
#include "support/Mouse.h"
#include "support/TestUtil.h"
#include "ui_MainWindow.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QMenuBar>
#include <QMenu>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QOpenGLContext>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTimer>
#include <QImage>
#include <QPointer>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWindow>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pw::app;

enum Tab { kColorTab = 0, kModesTab = 1, kGlowTab = 2, kDocumentTab = 3, kTextureTab = 4 };

// A box users typed into, with what it changes.
struct Reported {
    const char* label;
    std::function<QWidget*()> page;
    const char* box;
    std::function<double()> held;               // the value of the mode, document, page or preferences
    std::function<std::string()> stored = {};   // what the preferences file holds of it
};

enum ReportedBox {
    kCustomPoints,
    kDocumentWidth,
    kGridWidth,
    kColorGreen,
    kVoronoiWidth,
    kGlowAmount,
    kTextureRows,
    kCanvasWidth
};

// A tablet's pen, for the events of its presses.
const QPointingDevice& testPen() {
    static const QPointingDevice pen("pen", 4242, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                                     QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    return pen;
}

// How the user leaves a box once the keys are in.
enum class Then { Return, Tab, Backtab, Click, Escape };

const char* thenName(Then then) {
    switch (then) {
    case Then::Return: return "Return";
    case Then::Tab: return "Tab";
    case Then::Backtab: return "Backtab";
    case Then::Click: return "a click";
    case Then::Escape: return "Escape";
    }
    return "?";
}

class TypedNumbers : public pw::TypingTest {
protected:
    // The window at its least size: every canvas frame, and most of the cases' time, costs by its
    // pixels.
    static void SetUpTestSuite() {
        TypingTest::SetUpTestSuite();
        if (MainWindow* m = pw::window()) m->resize(m->minimumSize());
    }

    void SetUp() override {
        // An export that Return started in the test before ends first: a new document takes
        // the file name it is writing.
        EXPECT_TRUE(pw::waitFor(
            [] {
                const MainWindow* m = pw::window();
                return !app().mSavingImage.load() && !(m && m->mExportProgressWindow && m->mExportProgressWindow->isVisible());
            },
            60000))
            << "an export is still running";
        TypingTest::SetUp();
        if (HasFatalFailure()) return;
        pw::colourfulDocument(8);  // a small canvas: quick frames and a short XML export
    }

    static void showTab(int tab) { EXPECT_TRUE(wt::showPanelPage(tab)) << "panel page " << tab << " is not shown"; }

    // Steps of a table that show where a box is and give the widget it is under: a page of the
    // panel, or the Modes page with the named mode's panel.
    std::function<QWidget*()> panelPage(int tab) {
        return [this, tab] {
            showTab(tab);
            return static_cast<QWidget*>(w->mFloater);
        };
    }
    std::function<QWidget*()> modePanel(const char* name) {
        return [this, name] { return showMode(name); };
    }
    // The Texture page, with texturing on: its controls take input only then.
    std::function<QWidget*()> texturePage() {
        return [this]() -> QWidget* {
            app().docData().Zonturing = true;
            w->reloadGUIValues(true);
            showTab(kTextureTab);
            return static_cast<QWidget*>(w->mFloater);
        };
    }
    VoronoiDrawer* voronoi() { return dynamic_cast<VoronoiDrawer*>(mode("Voronoi")); }
    CustomDrawer* custom() { return dynamic_cast<CustomDrawer*>(mode("Custom")); }

    ZonelDrawer* mode(const std::string& name) {
        for (ZonelDrawer* m : app().mDrawers)
            if (m->getName() == name) return m;
        ADD_FAILURE() << "no mode " << name;
        return nullptr;
    }

    // The Modes page with the named mode current.
    QWidget* showMode(const std::string& name) {
        showTab(kModesTab);
        for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
            if (app().mDrawers[i]->getName() == name) app().setCurrentDrawer(static_cast<int>(i));
        ZonelDrawer* shown = mode(name);
        if (!shown) return nullptr;
        EXPECT_TRUE(pw::waitFor([&] { return shown->getUIWidget() && shown->getUIWidget()->isVisible(); }))
            << name << ": the panel is not shown";
        return shown->getUIWidget();
    }

    // The shown box of that name under the widget.
    static QAbstractSpinBox* shownBox(QWidget* under, const char* name) {
        if (!under) return nullptr;
        for (QAbstractSpinBox* box : under->findChildren<QAbstractSpinBox*>(name))
            if (box->isVisible()) return box;
        return nullptr;
    }

    // One tick of the window and one frame of the canvas.
    void tickAndFrame() {
        GLWidget* canvas = w->getGLWidget();
        const int frames = canvas->mPaintCount;
        w->tick();
        canvas->mNeedsPaint = true;
        canvas->update();
        EXPECT_TRUE(pw::waitFor([&] { return canvas->mPaintCount > frames; })) << "no frame was painted";
    }

    // Clicks into the box, selects all (unless selectAll is false) and types the keys one by one
    // ('<' stands for the Home key), checking after each key and a tick that the box shows the
    // text of `texts` for that key, or, when texts is empty, exactly what was typed so far.
    // pauseMs: the time between two keys.
    // afterKey runs after each key's check.
    void typeKeys(QAbstractSpinBox* box, const std::string& keys, int pauseMs = 10,
                  const std::vector<std::string>& texts = {}, bool selectAll = true,
                  const std::function<void(const std::string&)>& afterKey = {}) {
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(texts.empty() || texts.size() == keys.size()) << "one text for each key";
        ASSERT_TRUE(wt::activate(box->window()));
        tickAndFrame();  // the window takes in that the program is in front
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        // A page just made again may not take the click yet; the box is then focused as a Tab does.
        if (!pw::waitFor([&] { return QApplication::focusWidget() == box; }, 500)) box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pw::waitFor([&] { return QApplication::focusWidget() == box; }))
            << "the box did not take the keyboard";
        if (selectAll) selectAllWithKeys(box->findChild<QLineEdit*>());
        if (HasFatalFailure()) return;
        std::string typed;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(QApplication::focusWidget(), box) << "after " << typed;
            if (keys[i] == '<') {
                QTest::keyClick(box, Qt::Key_Home);
                wt::typingPause(pauseMs);
            } else {
                typeKey(keys[i], pauseMs);
            }
            typed += keys[i];
            const std::string wanted = texts.empty() ? typed : texts[i];
            ASSERT_EQ(box->text().toStdString(), wanted) << "after the keys " << typed;
            if (afterKey) afterKey(typed);
        }
    }

    // A click on the middle of the target as the window system gives it to the target's window,
    // `after` ms of its clock after the last one; with the pen, the pen's press and release
    // around the mouse's press the window system makes of it.
    static void windowClick(QWidget* target, int after, bool pen = false) {
        QWidget* top = target->window();
        QWindow* shown = top->windowHandle();
        const QPoint at = target->mapTo(top, target->rect().center());
        auto penEvent = [&](bool down) {
            QTabletEvent event(down ? QEvent::TabletPress : QEvent::TabletRelease, &testPen(), at,
                               top->mapToGlobal(QPointF(at)), down ? 0.8 : 0.0, 0, 0, 0, 0, 0, Qt::NoModifier,
                               Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton);
            event.setTimestamp(ulong(QTest::lastMouseTimestamp + (down ? after : 0)));
            QApplication::sendEvent(shown, &event);
        };
        if (pen) penEvent(true);
        QTest::mousePress(shown, Qt::LeftButton, {}, at, after);
        if (pen) penEvent(false);
        QTest::mouseRelease(shown, Qt::LeftButton, {}, at, 1);
    }

    // A key as the window system gives it to the window, at the time of the last click plus
    // `later` ms: the window gives it to the control with the keyboard. Then a tick.
    void windowKey(QWindow* shown, Qt::Key k, const QString& text, Qt::KeyboardModifiers modifiers = {}, int later = 0) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, k, modifiers, text);
            event.setTimestamp(ulong(QTest::lastMouseTimestamp + later));
            QApplication::sendEvent(shown, &event);
        }
        w->tick();
    }

    // typeKeys, then Return and a canvas frame.
    void typeInto(QAbstractSpinBox* box, const std::string& keys, int pauseMs = 10,
                  const std::vector<std::string>& texts = {}) {
        typeKeys(box, keys, pauseMs, texts);
        if (HasFatalFailure()) return;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        pw::runPostedEvents();
        tickAndFrame();
    }

    // The number in the XML export's element of the current mode, child `tag`.
    static double exported(const std::string& element, const std::string& tag) {
        const std::string path = folder().file("typed.xml");
        EXPECT_TRUE(app().exportToXML(path));
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch found;
        const std::string all = text.str();
        const std::regex modeElement("<" + element + "\\b[\\s\\S]*?</" + element + ">");
        if (!std::regex_search(all, found, modeElement)) {
            ADD_FAILURE() << "no element " << element << " in\n" << all;
            return NAN;
        }
        const std::string inner = found.str();
        const std::regex child("<" + tag + ">\\s*([-0-9.e+]+)\\s*</" + tag + ">");
        if (!std::regex_search(inner, found, child)) {
            ADD_FAILURE() << "no " << tag << " in\n" << inner;
            return NAN;
        }
        return std::stod(found[1].str());
    }

    // The shown dialog of that class, once it is on the screen.
    template <class Dialog>
    Dialog* shownDialog() {
        Dialog* d = nullptr;
        EXPECT_TRUE(pw::waitFor([&] {
            for (Dialog* p : w->findChildren<Dialog*>())
                if (p->isVisible()) d = p;
            return d && d->windowHandle() && d->windowHandle()->isExposed();
        })) << "the dialog did not open";
        return d;
    }

    // The Preferences dialog, opened from its menu command.
    PrefsWidget* openPreferences() {
        w->ui->actionPreferences->trigger();
        return shownDialog<PrefsWidget>();
    }

    // The canvas-properties dialog, opened as its menu command does.
    QWidget* openCanvasProperties() {
        w->openCanvasSizeWindow();
        return shownDialog<DocumentSettingsWidget>();
    }

    // The texture rows as the preferences file on disk holds them ("none" without an entry).
    static std::string textureRowsOnDisk() {
        std::ifstream in(Platform::preferencesStore().fileName().toStdString());
        const std::string key = "TextureRows=";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0) return line.substr(key.size());
        return "none";
    }

    // The boxes of the report, in the order of ReportedBox.
    std::vector<Reported> reportedBoxes() {
        return {
            {"Custom: Number of points", modePanel("Custom"), "mPointSpinner",
             [this] { return double(custom()->mNumPoints); }},
            {"Document: Width", panelPage(kDocumentTab), "mWidthBox", [] { return double(app().docData().cropX1); }},
            {"Document: Grid Width", panelPage(kDocumentTab), "mOutlineWidthSpinner",
             [] { return double(app().docData().outlineWidth); }},
            {"Color: G", panelPage(kColorTab), "mGSpinner",
             [] { return double(std::lround(app().mForegroundColor.y * 255.0f)); }},
            {"Voronoi: Width", modePanel("Voronoi"), "mWidthBox",
             [this] { return double(voronoi()->width.value); }},
            {"Glow: Amount", panelPage(kGlowTab), "mGlowAmountSpinner",
             [] { return double(RenderOptions::glowAmountForSlider(app().docData().glowAmount)); }},
            {"Preferences: Max Visible Texture Rows", [this]() -> QWidget* { return openPreferences(); },
             "mTextureRowsBox", [] { return double(Prefs::instance().textureRows); }, [] { return textureRowsOnDisk(); }},
            {"Canvas properties: Width", [this]() -> QWidget* { return openCanvasProperties(); }, "mWidthBox",
             [] { return double(app().docData().cropX1); }},
        };
    }

    // The named box, shown under the page the step shows.
    static QAbstractSpinBox* shownReportedBox(const Reported& r) {
        QWidget* page = r.page();
        QAbstractSpinBox* box = nullptr;
        pw::waitFor([&] {
            if (page)
                for (QAbstractSpinBox* b : page->findChildren<QAbstractSpinBox*>(r.box))
                    if (b->isVisible()) box = b;
            return box != nullptr;
        });
        return box;
    }

    static zt::TempDir& folder() {
        static zt::TempDir dir;
        return dir;
    }
};

// Every "numberBox" property of the forms stands on a slider and names a number box of the same
// form: a property that stands anywhere else pairs no slider with its box (uic sets it on the
// widget whose element holds it).
TEST(NumberBoxForms, EveryPairingStandsOnASliderAndNamesABoxOfItsForm) {
    const QDir forms(QStringLiteral(ZONELS_SOURCE_DIR "/ui"));
    const QStringList files = forms.entryList({QStringLiteral("*.ui")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "no forms in " << forms.path().toStdString();
    int pairings = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile in(forms.filePath(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        struct Open {
            QString element, widgetClass, name;
        };
        struct Pairing {
            QString holderClass, holder, box;
        };
        std::vector<Open> open;
        std::map<QString, QString> classOf;   // widget name -> class
        std::map<QString, QString> extended;  // the form's own classes -> the class they extend
        std::vector<Pairing> pairs;
        QString customClass;
        QXmlStreamReader xml(&in);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QString element = xml.name().toString();
                const QXmlStreamAttributes a = xml.attributes();
                if (element == "widget") classOf[a.value("name").toString()] = a.value("class").toString();
                if (element == "property" && a.value("name") == QLatin1String(Util::kNumberBoxProperty)) {
                    const Open* holder = open.empty() ? nullptr : &open.back();
                    QString box;
                    while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == QLatin1String("property"))) {
                        xml.readNext();
                        if (xml.isCharacters() && !xml.isWhitespace()) box += xml.text();
                    }
                    pairs.push_back({holder && holder->element == "widget" ? holder->widgetClass : "<" + (holder ? holder->element : QString()) + ">",
                                     holder ? holder->name : QString(), box.trimmed()});
                    continue;
                }
                if (element == "class" && !open.empty() && open.back().element == "customwidget")
                    customClass = xml.readElementText();
                else if (element == "extends" && !open.empty() && open.back().element == "customwidget")
                    extended[customClass] = xml.readElementText();
                else
                    open.push_back({element, a.value("class").toString(), a.value("name").toString()});
            } else if (xml.isEndElement() && !open.empty()) {
                open.pop_back();
            }
        }
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // The Qt class a class of the form is, through the classes it extends.
        auto qtClass = [&](QString c) {
            for (int i = 0; i < 8 && extended.count(c); ++i) c = extended[c];
            return c;
        };
        for (const Pairing& p : pairs) {
            ++pairings;
            const QString holder = qtClass(p.holderClass);
            EXPECT_TRUE(holder == "QSlider" || holder == "QAbstractSlider" || holder == "QDial" || holder == "QScrollBar")
                << "\"" << p.box.toStdString() << "\" is paired with " << p.holder.toStdString() << " ("
                << p.holderClass.toStdString() << "), no slider";
            const auto named = classOf.find(p.box);
            const QString boxClass = named == classOf.end() ? QString() : qtClass(named->second);
            EXPECT_TRUE(boxClass == "QSpinBox" || boxClass == "QDoubleSpinBox")
                << p.holder.toStdString() << " names \"" << p.box.toStdString() << "\", no number box of the form";
        }
    }
    EXPECT_GT(pairings, 0) << "no slider of the forms names its box";
}

struct ModeBox {
    const char* mode;
    const char* box;
    const char* keys;
    double value;                     // what the mode holds after Return
    std::function<double()> held;     // the mode's value as the box shows it
    const char* tag;                  // the XML child that stores it (null: not stored plainly)
    double scale;                     // XML value = shown value x scale
};

template <class T>
T* as(ZonelDrawer* m) {
    return dynamic_cast<T*>(m);
}

TEST_F(TypedNumbers, ModeBoxesKeepEveryKeyAndTheModeTakesTheNumber) {
    constexpr double kEquilateralWidth = 1.1547;
    constexpr double kHexWidth = 0.866025404;
    auto bevel = [&] { return as<EmbossDrawer>(mode("Bevel")); };
    auto gem = [&] { return as<GemDrawer>(mode("Starburst")); };
    auto plus = [&] { return as<PlusDrawer>(mode("Plus")); };
    auto wedgel = [&] { return as<WedgelDrawer>(mode("Wedgel")); };
    const std::vector<ModeBox> cases = {
        {"Bevel", "mAmountBox", "0.6", 0.6, [&] { return double(bevel()->amount); }, "amount", 1.0},
        {"Bevel", "mThetaBox", "0.6", 0.6, [&] { return double(bevel()->theta); }, "theta", 1.0},
        {"Bevel", "mPhiBox", "0.6", 0.6, [&] { return double(bevel()->phi); }, "phi", 1.0},
        {"Starburst", "mBandBox", "0.6", 0.6, [&] { return double(gem()->band); }, "band", 1.0},
        {"Starburst", "mWidthBox", "0.6", 0.6, [&] { return double(gem()->width); }, "width", 1.0},
        {"Plus", "mAmountBox", "0.6", 0.6, [&] { return double(plus()->amount); }, "width", 1.0},
        {"Plus", "mShiftBox", "0.6", 0.6, [&] { return double(plus()->shift); }, "xShift", 1.0},
        {"Plus", "mShiftBox", "-0.25", -0.25, [&] { return double(plus()->shift); }, "xShift", 1.0},
        // The boxes of the other modes, which kept their text already.
        {"Wedgel", "mWidthBox", "0.6", 0.6, [&] { return wedgel()->width / kEquilateralWidth; }, "width",
         kEquilateralWidth},
        {"Wedgel", "mOffsetBox", "0.6", 0.6, [&] { return double(wedgel()->getRowOffset()); }, "rowOffset", 1.0},
        {"Wedgel", "mPitchBox", "0.6", 0.6, [&] { return double(wedgel()->pitch); }, nullptr, 1.0},
        {"Voronoi", "mWidthBox", "0.6", 0.6, [&] { return double(voronoi()->width.value); }, "width", 1.0},
        {"Voronoi", "mRowOffsetBox", "0.6", 0.6, [&] { return double(voronoi()->rowOffset.value); }, "rowOffset",
         1.0},
        {"Voronoi", "mDiagOffsetBox", "0.6", 0.6, [&] { return double(voronoi()->diagonalOffset.value); },
         "diagonalOffset", 1.0},
        {"Voronoi", "mJitterBox", "0.4", 0.4, [&] { return double(voronoi()->jitter); }, "jitter", 1.0},
        {"Voronoi", "mJitterBox", "0.25", 0.25, [&] { return double(voronoi()->jitter); }, "jitter", 1.0},
        {"Voronoi", "mRowOffsetBox", "-0.5", -0.5, [&] { return double(voronoi()->rowOffset.value); }, "rowOffset",
         1.0},
        {"Custom", "mAspectSpinner", "0.6", 0.6, [&] { return custom()->getShape().columnAspect / kHexWidth; },
         "columnAspect", kHexWidth},
        {"Custom", "mRowOffsetSpinner", "0.6", 0.6, [&] { return double(custom()->getShape().rowOffset); },
         "rowOffset", 1.0},
        {"Custom", "mVSpacingSpinner", "0.6", 0.6, [&] { return double(custom()->getShape().verticalSpacing); },
         nullptr, 1.0},
        {"Custom", "mColAngleSpinner", "42", 42, [&] { return double(custom()->getShape().colAngleDelta); }, nullptr,
         1.0},
        {"Custom", "mPointSpinner", "12", 12, [&] { return double(custom()->mNumPoints); }, nullptr, 1.0},
    };
    for (const ModeBox& c : cases) {
        const std::string label = std::string(c.mode) + " " + c.box + " <- " + c.keys;
        SCOPED_TRACE(label);
        QAbstractSpinBox* box = shownBox(showMode(c.mode), c.box);
        ASSERT_NE(box, nullptr) << "no shown box";
        typeInto(box, c.keys);
        if (HasFatalFailure()) return;
        EXPECT_NEAR(c.held(), c.value, 1e-4);
        // The box shows the value in its own format once Return has taken it.
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box)) {
            EXPECT_EQ(real->text(), real->textFromValue(c.value));
        } else if (auto* whole = qobject_cast<QSpinBox*>(box)) {
            EXPECT_EQ(whole->value(), int(c.value));
        }
        if (c.tag) {
            EXPECT_NEAR(exported(c.mode, c.tag), c.value * c.scale, 1e-4);
        }
    }
}

struct PageBox {
    const char* label;
    std::function<QWidget*()> page;
    const char* box;
    const char* keys;
    double value;
    std::function<double()> held = {};  // the document's value, where Return closes the dialog
};

// Every other number box of the panel, the tool pages and the dialogs that edit the document
// live: the typed text stays and the box holds the number after Return.
TEST_F(TypedNumbers, PageAndToolBoxesKeepEveryKey) {
    auto texture = [this]() -> QWidget* {
        app().docData().Zonturing = true;  // the texture controls take input while texturing is on
        w->reloadGUIValues(true);
        showTab(kTextureTab);
        return w->mFloater;
    };
    auto tool = [&](ZonelApp::ClickMode t) {
        return [this, t]() -> QWidget* {
            app().setTool(t);
            w->reloadGUIValues(true);
            return w;
        };
    };
    auto adjustments = [this]() -> QWidget* {
        w->showColorAdjustmentDialog();
        return w->mColorAdjustmentDialog;
    };
    QPointer<DocumentSettingsWidget> canvas;
    auto canvasProperties = [this, &canvas]() -> QWidget* {
        if (!canvas) canvas = new DocumentSettingsWidget(w);
        canvas->show();
        return canvas;
    };
    auto exporting = [this]() -> QWidget* {
        setenv("ZONELS_FILE_ANSWER", folder().file("typed.png").c_str(), 1);
        w->ui->actionExport->trigger();
        unsetenv("ZONELS_FILE_ANSWER");
        ExportDialog* d = w->mExportDialog;
        if (d) pw::waitFor([d] { return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed(); });
        return d;
    };
    const std::vector<PageBox> cases = {
        {"Color: red", panelPage(kColorTab), "mRSpinner", "42", 42},
        {"Color: hue", panelPage(kColorTab), "mHSpinner", "42", 42},
        {"Color: saturation", panelPage(kColorTab), "mSSpinner", "42", 42},
        {"Color: value", panelPage(kColorTab), "mVSpinner", "42", 42},
        {"Glow: amount", panelPage(kGlowTab), "mGlowAmountSpinner", "42", 42},
        {"Glow: radius", panelPage(kGlowTab), "mGlowRadiusSpinner", "0.6", 0.6},
        {"Document: outline width", panelPage(kDocumentTab), "mOutlineWidthSpinner", "0.3", 0.3},
        {"Document: width", panelPage(kDocumentTab), "mWidthBox", "42", 42},
        {"Document: opacity", panelPage(kDocumentTab), "mOpacitySpinner", "0.6", 0.6},
        {"Texture: rotation", texture, "mRotationSpinner", "0.6", 0.6},
        {"Texture: scale", texture, "mScaleSpinner", "0.6", 0.6},
        {"Texture: opacity", texture, "mOpacitySpinner", "0.6", 0.6},
        {"Brush: opacity", tool(ZonelApp::Paint), "mAlphaBox", "42", 42},
        {"Fill: tolerance", tool(ZonelApp::Fill), "mTolBox", "42", 42},
        {"Grid: line width", tool(ZonelApp::GridPaint), "mLineWidthSpinner", "42", 42},
        {"Adjust Colors: hue", adjustments, "mHueSpinner", "42", 42},
        {"Adjust Colors: brightness", adjustments, "mBrightnessSpinner", "42", 42},
        {"Canvas properties: outline width", canvasProperties, "mOutlineWidthSpinner", "0.3", 0.3,
         [] { return double(app().docData().outlineWidth); }},
        {"Canvas properties: width", canvasProperties, "mWidthBox", "42", 42,
         [] { return double(app().docData().cropX1); }},
        {"Export: zoom", exporting, "mRezBox", "42", 42},
    };
    for (const PageBox& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " <- " + c.keys);
        QWidget* page = c.page();
        QPointer<QAbstractSpinBox> box;
        pw::waitFor([&] { return (box = shownBox(page, c.box)) != nullptr; });
        if (!box) {
            ADD_FAILURE() << "no shown box " << c.box;
            continue;
        }
        typeInto(box, c.keys);
        if (HasFatalFailure()) return;
        if (c.held) {
            EXPECT_NEAR(c.held(), c.value, 1e-6);
        }
        if (!box) continue;  // Return took the dialog's default button
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box.data())) {
            EXPECT_NEAR(real->value(), c.value, 1e-9);
            EXPECT_EQ(real->text(), real->textFromValue(c.value));
        } else if (auto* whole = qobject_cast<QSpinBox*>(box.data())) {
            EXPECT_EQ(whole->value(), int(c.value));
        }
        // A dialog is cancelled, as the user leaves it.
        if (auto* dialog = qobject_cast<QDialog*>(box->window())) dialog->reject();
        pw::runPostedEvents();
    }
    delete canvas;
}

// The export dialog's pixel width and height: the typed box keeps every key; Return gives the
// zoom of the typed size and snaps the box to the size that zoom gives, the other box keeps the
// canvas's aspect, and the export (Return takes the default button) has that size.
TEST_F(TypedNumbers, ExportPixelBoxesKeepEveryKeyAndTheOtherFollows) {
    const QMath::Vec3 at100 = app().getExportSizeForResolution(100.0f);
    ASSERT_GT(at100.x, 0.0f);
    ASSERT_GT(at100.y, 0.0f);
    const double aspect = double(at100.y) / at100.x;
    struct Typed {
        const char* box;
        const char* keys;
        const char* file;
    };
    for (const Typed& c : {Typed{"mWidthBox", "800", "wide.png"}, Typed{"mHeightBox", "333", "high.png"}}) {
        SCOPED_TRACE(std::string(c.box) + " <- " + c.keys);
        const std::string path = folder().file(c.file);
        setenv("ZONELS_FILE_ANSWER", path.c_str(), 1);
        w->ui->actionExport->trigger();
        unsetenv("ZONELS_FILE_ANSWER");
        ExportDialog* d = w->mExportDialog;
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(pw::waitFor([d] { return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed(); }));
        auto* typed = qobject_cast<QSpinBox*>(shownBox(d, c.box));
        auto* width = qobject_cast<QSpinBox*>(shownBox(d, "mWidthBox"));
        auto* height = qobject_cast<QSpinBox*>(shownBox(d, "mHeightBox"));
        ASSERT_TRUE(typed && width && height);
        typeInto(typed, c.keys, 250);  // a person's pace
        if (HasFatalFailure()) return;
        EXPECT_FALSE(d->isVisible()) << "Return did not export";

        // The typed number, within the pixel the zoom can reach, and the other side at its aspect.
        const int wanted = std::stoi(c.keys);
        EXPECT_NEAR(typed->value(), wanted, 1);
        const QMath::Vec3 size = app().getExportSizeForResolution(d->mZoom);
        EXPECT_EQ(width->value(), int(size.x));
        EXPECT_EQ(height->value(), int(size.y));
        EXPECT_NEAR(height->value(), width->value() * aspect, 1.5);

        // The picture written has the size the boxes show.
        ASSERT_TRUE(pw::waitFor([&] { return !app().mSavingImage.load() && !QImage(QString::fromStdString(path)).isNull(); },
                                60000))
            << "no picture was written";
        const QImage written(QString::fromStdString(path));
        EXPECT_EQ(written.width(), width->value());
        EXPECT_EQ(written.height(), height->value());
    }
}

struct PastRange {
    const char* label;
    std::function<QWidget*()> page;
    const char* box;
    const char* keys;
    double value;                   // the end of the range the box and its value take
    std::function<double()> held;   // the value of the mode, document or dialog
    std::vector<std::string> texts; // what the box shows after each key
};

// A number typed past a box's range becomes the nearest end of the range: past the maximum, and
// past a minimum below zero, at the key that passes it (the keys before it stay as typed); below
// a minimum of zero or more at Return. The box and the mode, document or dialog take it; no
// number past the range turns into 0 or the previous value, nor stops at the keys before.
TEST_F(TypedNumbers, NumbersPastTheRangeTakeItsNearestEnd) {
    auto adjustments = [this]() -> QWidget* {
        w->showColorAdjustmentDialog();
        return w->mColorAdjustmentDialog;
    };
    // The Texture page's cropping dialog, as the page opens it (here for no texture).
    QPointer<TextureCropDialog> crop;
    auto cropping = [this, &crop]() -> QWidget* {
        if (!crop) crop = new TextureCropDialog(w);
        crop->show();
        return crop;
    };
    auto plus = [&] { return double(as<PlusDrawer>(mode("Plus"))->amount); };
    const std::vector<PastRange> cases = {
        {"Voronoi jitter", modePanel("Voronoi"), "mJitterBox", "0.6", 0.5, [&] { return double(voronoi()->jitter); },
         {"0", "0.", "0.500"}},
        {"Voronoi diagonal offset", modePanel("Voronoi"), "mDiagOffsetBox", "1", 0.9,
         [&] { return double(voronoi()->diagonalOffset.value); }, {"0.900"}},
        {"Voronoi row offset", modePanel("Voronoi"), "mRowOffsetBox", "-1.5", -1.0,
         [&] { return double(voronoi()->rowOffset.value); }, {"-", "-1", "-1.", "-1.000"}},
        {"Voronoi diagonal offset", modePanel("Voronoi"), "mDiagOffsetBox", "-1", -0.9,
         [&] { return double(voronoi()->diagonalOffset.value); }, {"-", "-0.900"}},
        {"Custom: Col. Rotate", modePanel("Custom"), "mColAngleSpinner", "-200", -180,
         [&] { return double(custom()->getShape().colAngleDelta); }, {"-", "-2", "-20", "-180"}},
        {"Plus: amount", modePanel("Plus"), "mAmountBox", "-3", -2, plus, {"-", "-2.00"}},
        {"Plus: amount", modePanel("Plus"), "mAmountBox", "3", 2, plus, {"2.00"}},
        {"Texture: rotation", texturePage(), "mRotationSpinner", "-12345", -9999, {},
         {"-", "-1", "-12", "-123", "-1234", "-9999.00"}},
        {"Texture cropping: X", cropping, "mOriginXBox", "-2000", -1024, {}, {"-", "-2", "-20", "-200", "-1024"}},
        {"Adjust Colors: hue", adjustments, "mHueSpinner", "-400", -360, {}, {"-", "-4", "-40", "-360.00"}},
        {"Document: outline width", panelPage(kDocumentTab), "mOutlineWidthSpinner", "0.6", 0.5,
         [] { return double(app().docData().outlineWidth); }, {"0", "0.", "0.500"}},
        {"Glow: amount", panelPage(kGlowTab), "mGlowAmountSpinner", "600", 500,
         [] { return double(RenderOptions::glowAmountForSlider(app().docData().glowAmount)); }, {"6", "60", "500"}},
        {"Custom: points", modePanel("Custom"), "mPointSpinner", "9999", CustomDrawer::kMaxPoints,
         [&] { return double(custom()->mNumPoints); }, {"9", "99", "512", "512"}},
        {"Custom: points", modePanel("Custom"), "mPointSpinner", "2", 3, [&] { return double(custom()->mNumPoints); },
         {"2"}},
        {"Adjust Colors: brightness", adjustments, "mBrightnessSpinner", "250", 200, {}, {"2", "25", "200.00"}},
    };
    for (const PastRange& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " <- " + c.keys);
        QWidget* page = c.page();
        QPointer<QAbstractSpinBox> box;
        pw::waitFor([&] { return (box = shownBox(page, c.box)) != nullptr; });
        ASSERT_NE(box, nullptr) << "no shown box";
        // What the box holds once the keys are in, before Return may close a dialog.
        double shown = NAN;
        const QMetaObject::Connection seen = QObject::connect(box.data(), &QAbstractSpinBox::editingFinished, box.data(), [&] {
            if (auto* real = qobject_cast<QDoubleSpinBox*>(box.data())) shown = real->value();
            if (auto* whole = qobject_cast<QSpinBox*>(box.data())) shown = whole->value();
        });
        typeInto(box, c.keys, 10, c.texts);
        QObject::disconnect(seen);
        if (HasFatalFailure()) return;
        EXPECT_NEAR(shown, c.value, 1e-9);
        if (c.held) {
            EXPECT_NEAR(c.held(), c.value, 1e-4);
        }
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box.data())) {
            EXPECT_EQ(real->text(), real->textFromValue(c.value));
        }
        if (box)
            if (auto* dialog = qobject_cast<QDialog*>(box->window())) dialog->reject();
        pw::runPostedEvents();
    }
    delete crop;
}

// A key the box refuses is refused and changes nothing: no jump to the minimum. Escape then puts
// back the box's value.
TEST_F(TypedNumbers, KeysTheBoxRefusesAreRefused) {
    struct Refused {
        const char* label;
        std::function<QWidget*()> page;
        const char* box;
        const char* start;               // typed first, with Return
        const char* keys;                // then these, over the text ('<' is Home) or over all of it
        bool overAll;
        std::vector<std::string> texts;  // what the box shows after each key
        double value;                    // what the box and the mode or document keep
        std::function<double()> held;
    };
    const std::vector<Refused> cases = {
        {"Voronoi jitter: Home, -", modePanel("Voronoi"), "mJitterBox", "0.2", "<-", false, {"0.200", "0.200"}, 0.2,
         [&] { return double(voronoi()->jitter); }},
        {"Glow amount: Home, -", panelPage(kGlowTab), "mGlowAmountSpinner", "15", "<-", false, {"15", "15"}, 15,
         [] { return double(RenderOptions::glowAmountForSlider(app().docData().glowAmount)); }},
        {"Voronoi diagonal offset: a second minus", modePanel("Voronoi"), "mDiagOffsetBox", "0.5", "--", true,
         {"-", "-"}, 0.5, [&] { return double(voronoi()->diagonalOffset.value); }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.label);
        QAbstractSpinBox* box = shownBox(c.page(), c.box);
        ASSERT_NE(box, nullptr) << "no shown box";
        typeInto(box, c.start);
        if (HasFatalFailure()) return;
        const QString before = box->text();
        typeKeys(box, c.keys, 10, c.texts, c.overAll);
        if (HasFatalFailure()) return;
        EXPECT_NEAR(box->property("value").toDouble(), c.value, 1e-9);
        EXPECT_NEAR(c.held(), c.value, 1e-4);
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(box->text(), before) << "Escape did not put the box's value back";
        EXPECT_NEAR(c.held(), c.value, 1e-4);
    }
}

// A typed number the box can take arrives when the keyboard leaves the box without a confirmation
// (the program loses the front) and when the pointer leaves the page for another page's tab and
// clicks it. A number below the minimum, left that way, changes nothing and the box shows its
// value again, as does Escape before the tab's click. Tab to the next control takes the nearest end
// of the range.
TEST_F(TypedNumbers, LeavingABoxTakesOnlyANumberInTheRange) {
    QWidget other;  // another program's window, as far as the box can tell
    other.setWindowTitle("Another program");
    other.resize(200, 100);
    auto loseFront = [&] {
        other.show();
        ASSERT_TRUE(wt::activate(&other)) << "the other window did not take the front";
    };
    // The pointer goes from the box to the tab, leaving the page as it goes, then clicks.
    auto clickColorTab = [&] {
        QTabBar* bar = w->mFloaterTabs->tabBar();
        const QPoint tab = bar->tabRect(kColorTab).center();
        if (QWidget* from = QApplication::focusWidget()) {
            QCursor::setPos(from->mapToGlobal(from->rect().center()));
            EXPECT_TRUE(pw::waitFor([from] { return from->underMouse(); })) << "the pointer did not reach the box";
        }
        QCursor::setPos(bar->mapToGlobal(tab));
        EXPECT_TRUE(pw::waitFor([bar] { return bar->underMouse(); })) << "the pointer did not reach the tab";
        QTest::mouseClick(bar, Qt::LeftButton, {}, tab);
        ASSERT_TRUE(pw::waitFor([&] { return w->mFloaterTabs->currentIndex() == kColorTab; }));
        tickAndFrame();
    };
    auto escapeAndClickColorTab = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        clickColorTab();
    };
    auto tabKey = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        tickAndFrame();
    };
    struct Leaving {
        const char* label;
        std::function<QWidget*()> page;
        const char* box;
        const char* start;  // typed first, with Return (null: the box as it is)
        const char* keys;
        std::function<void()> leave;
        double value;  // what the box and the mode or document hold afterwards
        std::function<double()> held;
    };
    const std::vector<Leaving> cases = {
        {"Voronoi width, the program loses the front", modePanel("Voronoi"), "mWidthBox", "1.2", "0", loseFront,
         1.2, [&] { return double(voronoi()->width.value); }},
        {"Voronoi width 1.5, the program loses the front", modePanel("Voronoi"), "mWidthBox", "1.2", "1.5",
         loseFront, 1.5, [&] { return double(voronoi()->width.value); }},
        {"Glow amount 42, the program loses the front", panelPage(kGlowTab), "mGlowAmountSpinner", "15", "42",
         loseFront, 42, [] { return double(RenderOptions::glowAmountForSlider(app().docData().glowAmount)); }},
        {"Voronoi width, Tab", modePanel("Voronoi"), "mWidthBox", "1.155", "0", tabKey, 0.1,
         [&] { return double(voronoi()->width.value); }},
        {"Document width, Escape and another page", panelPage(kDocumentTab),
         "mWidthBox", nullptr, "1", escapeAndClickColorTab, 8, [] { return double(app().docData().cropX1); }},
        {"Document width 12, another page", panelPage(kDocumentTab), "mWidthBox", nullptr, "12", clickColorTab, 12,
         [] { return double(app().docData().cropX1); }},
        {"Custom points, Escape and another page", modePanel("Custom"), "mPointSpinner", "6", "12",
         escapeAndClickColorTab, 6, [&] { return double(custom()->mNumPoints); }},
        {"Custom points, another page", modePanel("Custom"), "mPointSpinner", "6", "1", clickColorTab, 6,
         [&] { return double(custom()->mNumPoints); }},
        {"Custom points 12, another page", modePanel("Custom"), "mPointSpinner", "6", "12", clickColorTab, 12,
         [&] { return double(custom()->mNumPoints); }},
    };
    for (const Leaving& c : cases) {
        SCOPED_TRACE(c.label);
        QAbstractSpinBox* box = shownBox(c.page(), c.box);
        ASSERT_NE(box, nullptr) << "no shown box";
        if (c.start) typeInto(box, c.start);
        if (HasFatalFailure()) return;
        typeKeys(box, c.keys);
        if (HasFatalFailure()) return;
        c.leave();
        if (HasFatalFailure()) return;
        tickAndFrame();
        pw::runPostedEvents();
        EXPECT_NEAR(c.held(), c.value, 1e-4);
        EXPECT_NEAR(box->property("value").toDouble(), c.value, 1e-4);
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box)) {
            EXPECT_EQ(real->text(), real->textFromValue(c.value));
        } else if (auto* whole = qobject_cast<QSpinBox*>(box)) {
            EXPECT_EQ(whole->text(), QString::number(int(c.value)));
        }
    }
}

// Counts the change signals a number box sends while the count lives.
class Changes {
public:
    explicit Changes(QAbstractSpinBox* box) {
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
            mConnection = QObject::connect(real, &QDoubleSpinBox::valueChanged, [this] { ++mCount; });
        else if (auto* whole = qobject_cast<QSpinBox*>(box))
            mConnection = QObject::connect(whole, &QSpinBox::valueChanged, [this] { ++mCount; });
    }
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;
    ~Changes() { QObject::disconnect(mConnection); }
    int count() const { return mCount; }

private:
    int mCount = 0;
    QMetaObject::Connection mConnection;
};

// Records what `held` gives when the widget hears a press of the mouse or of a tablet's pen, before
// the widget acts on it.
class AtPress : public QObject {
public:
    AtPress(QWidget* widget, std::function<double()> held) : mWidget(widget), mHeld(std::move(held)) {
        widget->installEventFilter(this);
    }
    AtPress(const AtPress&) = delete;
    AtPress& operator=(const AtPress&) = delete;
    ~AtPress() override {
        if (mWidget) mWidget->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TabletPress) seen.push_back(mHeld());
        return false;
    }
    std::vector<double> seen;

private:
    QPointer<QWidget> mWidget;
    std::function<double()> mHeld;
};

// The ways users most often leave a box after typing a number, without Return: each gives the
// number the box shows to the document, before a click acts and before a shortcut's command runs
// (Ctrl+S writes it, and the window shows the document as saved). The real pointer moves as a
// person's does: the page and the panel it leaves hear of it. Escape first changes nothing, and a
// number below the minimum left by the pointer shows the value again without a change. The main
// window's own boxes take a number at a click on the canvas as the panel's do.
TEST_F(TypedNumbers, LeavingABoxTakesTheNumberItShows) {
    const std::string saved = folder().file("left.znl");
    GLWidget* canvas = w->getGLWidget();
    auto glow = [] { return double(RenderOptions::glowAmountForSlider(app().docData().glowAmount)); };
    auto red = [] { return double(std::lround(app().mForegroundColor.x * 255.0f)); };
    // The real pointer, moved as a person moves it, once the widget knows it is under it.
    auto pointerTo = [](QWidget* target, QPoint at) {
        QCursor::setPos(target->mapToGlobal(at));
        EXPECT_TRUE(pw::waitFor([target] { return target->underMouse(); }))
            << "the pointer did not reach " << target->objectName().toStdString();
    };
    // A point of the canvas the panel does not cover, with a cell of the document panned under it.
    auto freeCanvasPoint = [&]() -> QPoint {
        ZonelApp& a = app();
        const DocData& d = a.docData();
        const QRect panel = w->mFloater->frameGeometry();
        const QMath::Vec3 c = a.getPosForZonel((d.cropX0 + d.cropX1) / 2, (d.cropY0 + d.cropY1) / 2);
        const qreal ratio = canvas->devicePixelRatioF();
        for (const QPoint& at : {canvas->rect().center(), QPoint(canvas->width() / 4, canvas->height() / 2),
                                 QPoint(canvas->width() * 3 / 4, canvas->height() / 2),
                                 QPoint(canvas->width() / 2, canvas->height() * 3 / 4)}) {
            if (panel.contains(canvas->mapToGlobal(at))) continue;
            a.zoomStandard();
            a.setPan(float(at.x() * ratio - a.mWindowWidth / 2.0) / d.zoom - c.x,
                     float(a.mWindowHeight - at.y() * ratio - a.mWindowHeight / 2.0) / d.zoom - c.y);
            const float x = (c.x + d.panX) * d.zoom + a.mWindowWidth / 2;
            const float flippedY = (c.y + d.panY) * d.zoom + a.mWindowHeight / 2;
            return {int(x / ratio), int((a.mWindowHeight - flippedY) / ratio)};
        }
        ADD_FAILURE() << "the panel covers the canvas";
        return canvas->rect().center();
    };
    std::vector<double> recorded;  // the value when a click acted or a menu showed
    std::function<double()> held;  // the current case's value
    auto onCanvas = [&](QAbstractSpinBox*) { pointerTo(canvas, freeCanvasPoint()); };
    auto clickCanvas = [&](QAbstractSpinBox* box) {
        onCanvas(box);
        const AtPress press(canvas, held);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->mapFromGlobal(QCursor::pos()));
        pw::runPostedEvents();
        recorded = press.seen;
    };
    // A tablet's pen put down on the canvas where the pointer is, and lifted: its events come to
    // the window, as the window system's do, and the canvas takes them (no mouse press follows).
    auto penOnCanvas = [&](QAbstractSpinBox* box) {
        onCanvas(box);
        const AtPress press(canvas, held);
        QWindow* shown = canvas->window()->windowHandle();
        const QPointF at = canvas->mapTo(canvas->window(), canvas->mapFromGlobal(QCursor::pos()));
        for (const bool down : {true, false}) {
            QTabletEvent event(down ? QEvent::TabletPress : QEvent::TabletRelease, &testPen(), at, QPointF(QCursor::pos()),
                               down ? 0.8 : 0.0, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                               down ? Qt::LeftButton : Qt::NoButton);
            QApplication::sendEvent(shown, &event);
        }
        pw::runPostedEvents();
        recorded = press.seen;
    };
    // The File menu opened by a click on its title, and closed again.
    auto fileMenu = [&](QAbstractSpinBox*) {
        QMenuBar* bar = w->ui->menuBar;
        QMenu* menu = w->ui->menuFile;
        const QPoint title = bar->actionGeometry(menu->menuAction()).center();
        pointerTo(bar, title);
        QTest::mouseClick(bar, Qt::LeftButton, {}, title);
        ASSERT_TRUE(pw::waitFor([menu] { return menu->isVisible(); })) << "the File menu did not open";
        recorded = {held()};
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(pw::waitFor([menu] { return !menu->isVisible(); }));
    };
    auto save = [&](QAbstractSpinBox*) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(pw::waitFor([] { return !app().mNeedsSave; })) << "Ctrl+S did not save";
    };
    auto ownTab = [&](QAbstractSpinBox*) {
        QTabBar* bar = w->mFloaterTabs->tabBar();
        const AtPress press(bar, held);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->mFloaterTabs->currentIndex()).center());
        recorded = press.seen;
    };
    auto outOfPanel = [&](QAbstractSpinBox*) {
        QCursor::setPos(w->mFloater->frameGeometry().bottomRight() + QPoint(30, 30));
        EXPECT_TRUE(pw::waitFor([&] { return !w->mFloater->underMouse(); })) << "the pointer is still on the panel";
    };
    auto modeBox = [&](QAbstractSpinBox*) { pointerTo(w->mRenderOptions->mModeBox, QPoint(10, 5)); };
    auto escapeThenCanvas = [&](QAbstractSpinBox* box) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        onCanvas(box);
    };
    auto toolPage = [this](ZonelApp::ClickMode t) {
        return [this, t]() -> QWidget* {
            app().setTool(t);
            w->reloadGUIValues(true);
            return w;
        };
    };
    struct Left {
        const char* label;
        std::function<QWidget*()> page;
        const char* box;
        std::function<double()> held;
        const char* keys;
        std::function<void(QAbstractSpinBox*)> leave;
        double value;     // what the document and the box hold afterwards
        bool clicked;     // a click or a menu saw it as it acted
        bool saved;       // the saved file holds it
    };
    const std::vector<Left> cases = {
        {"Glow amount 42, the pointer onto the canvas", panelPage(kGlowTab), "mGlowAmountSpinner", glow, "42",
         onCanvas, 42, false, false},
        {"Glow amount 42, a click on the canvas", panelPage(kGlowTab), "mGlowAmountSpinner", glow, "42",
         clickCanvas, 42, true, false},
        {"Glow amount 42, the File menu clicked", panelPage(kGlowTab), "mGlowAmountSpinner", glow, "42",
         fileMenu, 42, true, false},
        {"Glow amount 42, Ctrl+S", panelPage(kGlowTab), "mGlowAmountSpinner", glow, "42", save, 42, false, true},
        {"Glow amount 42, a click on the page's own tab", panelPage(kGlowTab), "mGlowAmountSpinner", glow, "42",
         ownTab, 42, true, false},
        {"Glow amount 42, Escape, the pointer onto the canvas", panelPage(kGlowTab), "mGlowAmountSpinner", glow,
         "42", escapeThenCanvas, 60, false, false},
        {"Document width 40, Ctrl+S", panelPage(kDocumentTab), "mWidthBox",
         [] { return double(app().docData().cropX1); }, "40", save, 40, false, true},
        {"Document height 64, the pointer out of the panel", panelPage(kDocumentTab), "mHeightBox",
         [] { return double(app().docData().cropY1); }, "64", outOfPanel, 64, false, false},
        {"Color R 200, the pointer onto the canvas and a click", panelPage(kColorTab), "mRSpinner", red, "200",
         clickCanvas, 200, true, false},
        {"Voronoi width 1.5, the pointer to the mode box", modePanel("Voronoi"), "mWidthBox",
         [&] { return double(voronoi()->width.value); }, "1.5", modeBox, 1.5, false, false},
        {"Custom points 1, the pointer out of the panel", modePanel("Custom"), "mPointSpinner",
         [&] { return double(custom()->mNumPoints); }, "1", outOfPanel, 6, false, false},
        {"Brush opacity 42, the pointer onto the canvas and a click", toolPage(ZonelApp::Paint), "mAlphaBox",
         [] { return double(std::lround(app().mPaintOpacity * 100.0f)); }, "42", clickCanvas, 42, true, false},
        {"Fill tolerance 42, the pointer onto the canvas and a click", toolPage(ZonelApp::Fill), "mTolBox",
         [] { return double(std::lround(app().mFillTolerance * 100.0f)); }, "42", clickCanvas, 42, true, false},
        {"Brush opacity 42, the pen on the canvas", toolPage(ZonelApp::Paint), "mAlphaBox",
         [] { return double(std::lround(app().mPaintOpacity * 100.0f)); }, "42", penOnCanvas, 42, true, false},
    };
    for (const Left& c : cases) {
        SCOPED_TRACE(c.label);
        // A saved 64 x 48 document with a glow of 60, dark grey in front, six points in the Custom mode.
        pw::colourfulDocument(8);
        app().docData().cropX1 = 64;
        app().docData().cropY1 = 48;
        app().setGlow(RenderOptions::glowAmountFromSlider(60));
        app().mForegroundColor = QMath::Vec3(0.2f, 0.2f, 0.2f);
        app().mPaintOpacity = 1.0f;
        app().mFillTolerance = 0.1f;
        app().setTool(ZonelApp::Paint);
        if (CustomDrawer* m = custom(); m && m->mNumPoints != 6) m->setNumPoints(6);
        ASSERT_TRUE(app().save(saved));
        w->reloadGUIValues(true);
        held = c.held;
        recorded.clear();
        QPointer<QAbstractSpinBox> box = shownBox(c.page(), c.box);
        ASSERT_NE(box, nullptr) << "no shown box";
        const double before = held();
        ASSERT_NE(before, 42.0);
        const Changes changes(box);
        const std::vector<unsigned char> cells = pw::cellBytes();
        pointerTo(box, box->rect().center());  // the user's pointer where the click into the box was
        typeKeys(box, c.keys, 10, {}, true, [&](const std::string& typed) {
            EXPECT_EQ(held(), before) << "the value changed after the keys " << typed;
        });
        if (HasFatalFailure()) return;
        c.leave(box);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(pw::waitFor([&] { return std::abs(held() - c.value) < 1e-4; }, 10000))
            << "the value is " << held() << ", not " << c.value;
        EXPECT_EQ(changes.count(), c.value == before ? 0 : 1);
        if (box) {
            EXPECT_NEAR(box->property("value").toDouble(), c.value, 1e-4);
            if (auto* whole = qobject_cast<QSpinBox*>(box.data())) EXPECT_EQ(whole->text(), QString::number(int(c.value)));
        }
        if (c.clicked) {
            ASSERT_FALSE(recorded.empty()) << "the click or menu was not seen";
            EXPECT_NEAR(recorded.front(), c.value, 1e-4) << "the number arrived after the click or menu";
        }
        if (std::string(c.box) == "mRSpinner") {  // the click painted with the typed red
            const std::vector<unsigned char> now = pw::cellBytes();
            int painted = 0;
            for (std::size_t i = 0; i < now.size(); i += 5)
                if (now[i] != cells[i] || now[i + 1] != cells[i + 1] || now[i + 2] != cells[i + 2]) {
                    ++painted;
                    EXPECT_EQ(int(now[i]), 200) << "a cell painted with another red";
                }
            EXPECT_GT(painted, 0) << "the click painted nothing";
        }
        if (c.saved) {
            EXPECT_TRUE(pw::waitFor([&] { return !w->mEditWatch->pending() && !w->isWindowModified(); }))
                << "the window does not show the document as saved";
            ASSERT_TRUE(app().read(saved, false));
            w->reloadGUIValues(true);
            EXPECT_NEAR(held(), c.value, 1e-4) << "the saved file holds another number";
        }
    }
}

// A number pasted into a box acts as a typed one: past the maximum it shows the maximum, nothing
// arrives until the box is left, and then the maximum does.
TEST_F(TypedNumbers, APastedNumberActsAsATypedOne) {
    app().setGlow(RenderOptions::glowAmountFromSlider(60));
    w->reloadGUIValues(true);
    QAbstractSpinBox* box = shownBox(panelPage(kGlowTab)(), "mGlowAmountSpinner");
    ASSERT_NE(box, nullptr);
    auto glow = [] { return double(RenderOptions::glowAmountForSlider(app().docData().glowAmount)); };
    const Changes changes(box);
    typeKeys(box, "");  // the click into the box and Ctrl+A
    if (HasFatalFailure()) return;
    QGuiApplication::clipboard()->setText("9999");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    pw::runPostedEvents();
    EXPECT_EQ(box->text(), "500");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(glow(), 60);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    pw::runPostedEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(glow(), 500);
}

// A press on a box's own slider after typing gives the slider's value; the typed number never
// arrives on the way. A press on another slider takes the typed number first.
TEST_F(TypedNumbers, ThePairedSliderDropsTheTypedNumber) {
    struct Pressed {
        const char* label;
        std::function<QWidget*()> page;
        const char* box;
        const char* slider;
        bool own;
        double along = 0.0;  // where the press is, from the slider's left end (0) to its right (1)
        double dragTo = -1;  // 0 to 1: the press is on the handle, which is dragged there
    };
    const std::vector<Pressed> cases = {
        {"Glow amount, its slider", panelPage(kGlowTab), "mGlowAmountSpinner", "mGlowAmountSlider", true},
        {"Glow amount, the radius slider", panelPage(kGlowTab), "mGlowAmountSpinner", "mGlowRadiusSlider", false},
        {"Color R, its slider", panelPage(kColorTab), "mRSpinner", "mRSlider", true},
        {"Voronoi jitter, its slider", modePanel("Voronoi"), "mJitterBox", "mJitterSlider", true},
        {"Custom spacing, its slider", modePanel("Custom"), "mAspectSpinner", "mAspectSlider", true},
        // These sliders snap: a page step falls back to where it started. Their handle is dragged.
        {"Custom offset, its slider", modePanel("Custom"), "mRowOffsetSpinner", "mRowOffsetSlider", true, 0, 0.95},
        {"Custom height, its slider", modePanel("Custom"), "mVSpacingSpinner", "mVSpacingSlider", true, 0, 0.95},
        {"Custom height, the spacing slider", modePanel("Custom"), "mVSpacingSpinner", "mAspectSlider", false},
        {"Texture rotation, its slider", texturePage(), "mRotationSpinner", "mRotationSlider", true, 0.5},
        {"Texture scaling, its slider", texturePage(), "mScaleSpinner", "mScaleSlider", true, 0, 0.3},
        {"Texture opacity, its slider", texturePage(), "mOpacitySpinner", "mOpacitySlider", true, 0, 0.3},
    };
    for (const Pressed& c : cases) {
        SCOPED_TRACE(c.label);
        app().setGlow(RenderOptions::glowAmountFromSlider(60));
        app().mForegroundColor = QMath::Vec3(0.2f, 0.2f, 0.2f);
        w->reloadGUIValues(true);
        QWidget* page = c.page();
        QAbstractSpinBox* box = shownBox(page, c.box);
        QSlider* slider = nullptr;
        for (QSlider* s : page->findChildren<QSlider*>(c.slider))
            if (s->isVisible()) slider = s;
        ASSERT_TRUE(box && slider) << "no shown box or slider";
        std::vector<double> values;
        QMetaObject::Connection seen;
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
            seen = QObject::connect(real, &QDoubleSpinBox::valueChanged, [&](double v) { values.push_back(v); });
        else if (auto* whole = qobject_cast<QSpinBox*>(box))
            seen = QObject::connect(whole, &QSpinBox::valueChanged, [&](int v) { values.push_back(v); });
        const char* keys = qobject_cast<QDoubleSpinBox*>(box) ? "0.3" : "42";
        const double typed = std::stod(keys);
        typeKeys(box, keys);
        if (HasFatalFailure()) return;
        // A press near the slider's left end (or where `along` says) moves it by a page step or to
        // the press. It comes from the window system, as the real pointer's does: the window gives
        // the keyboard to a slider that takes it before the slider hears of the press.
        QWindow* shown = slider->window()->windowHandle();
        auto along = [&](double fraction) {
            const int x = 4 + int(std::lround(fraction * (slider->width() - 8)));
            return slider->mapTo(slider->window(), QPoint(x, slider->height() / 2));
        };
        QPoint at = along(c.along);
        if (c.dragTo >= 0) {
            QStyleOptionSlider option;
            option.initFrom(slider);
            option.orientation = slider->orientation();
            option.minimum = slider->minimum();
            option.maximum = slider->maximum();
            option.sliderPosition = option.sliderValue = slider->value();
            option.tickPosition = slider->tickPosition();
            option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
            const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
            at = slider->mapTo(slider->window(), handle.center());
        }
        QTest::mousePress(shown, Qt::LeftButton, {}, at);
        if (c.dragTo >= 0) {
            const QPoint from = at;
            at = along(c.dragTo);
            for (int step = 1; step <= 4; ++step) QTest::mouseMove(shown, from + (at - from) * step / 4);
        }
        QTest::mouseRelease(shown, Qt::LeftButton, {}, at);
        pw::runPostedEvents();
        QObject::disconnect(seen);
        ASSERT_FALSE(values.empty()) << "the slider did not move the box";
        if (c.own) {
            for (double v : values) EXPECT_NE(v, typed) << "the typed number arrived";
            EXPECT_NE(box->property("value").toDouble(), typed);
        } else {
            EXPECT_EQ(values.front(), typed) << "the typed number did not arrive first";
        }
    }
}

// A number typed into any of the boxes users reported, key by key at a typing pace with the
// window's tick between keys, reaches the mode, document, page or preferences file only when the
// user confirms it: Return, Tab, Backtab or a click on another control of the window, a control
// that takes the keyboard or one that does not. Then it arrives once, held to the box's range.
// Escape instead leaves everything as it was, and the box shows the value again.
TEST_F(TypedNumbers, TypedNumbersArriveOnceWhenConfirmed) {
    app().docData().outlineWidth = 0.1f;
    app().setGlow(RenderOptions::glowAmountFromSlider(20));
    app().mForegroundColor = QMath::Vec3(0.2f, 0.2f, 0.2f);  // whole numbers on the Color page
    Prefs::instance().textureRows = 4;
    w->reloadGUIValues(true);
    const std::vector<Reported> boxes = reportedBoxes();
    struct Typed {
        ReportedBox which;
        const char* start;  // typed first, with Return (null: the box as it is)
        const char* keys;
        int pauseMs;
        std::vector<std::string> texts;  // what the box shows after each key
        Then then;
        const char* clicked;  // the control clicked, for Then::Click ("OK": the dialog's OK button)
        double value;         // what arrives
    };
    const std::vector<Typed> cases = {
        {kCustomPoints, "6", "512", 200, {"5", "51", "512"}, Then::Return, nullptr, 512},
        {kCustomPoints, nullptr, "6", 10, {"6"}, Then::Return, nullptr, 6},
        // "Show Grid" takes no keyboard: the box keeps it through the click.
        {kDocumentWidth, nullptr, "9999", 10, {"9", "99", "512", "512"}, Then::Click, "mShowGridButton", 512},
        {kGridWidth, nullptr, "1", 10, {"0.500"}, Then::Tab, nullptr, 0.5},
        {kColorGreen, nullptr, "999", 10, {"9", "99", "255"}, Then::Click, "mBSpinner", 255},
        {kVoronoiWidth, "1.2", "5", 10, {"2.000"}, Then::Backtab, nullptr, 2.0},
        {kTextureRows, nullptr, "999", 10, {"9", "99", "99"}, Then::Backtab, nullptr, 99},
        {kCanvasWidth, nullptr, "42", 10, {"4", "42"}, Then::Click, "OK", 42},
        {kGlowAmount, nullptr, "9999", 10, {"9", "99", "500", "500"}, Then::Tab, nullptr, 500},  // slow frames after it
    };
    for (const Typed& c : cases) {
        const Reported& r = boxes[c.which];
        QPointer<QAbstractSpinBox> box = shownReportedBox(r);
        ASSERT_NE(box, nullptr) << r.label << ": no shown box";
        if (c.start) typeInto(box, c.start);
        if (HasFatalFailure()) return;
        const double before = r.held();
        const std::string storedBefore = r.stored ? r.stored() : "";
        const QString shownBefore = box->text();
        ASSERT_NE(before, c.value) << r.label << ": the case would show nothing";
        // The keys, left with Escape, then the same keys, confirmed.
        for (const Then then : {Then::Escape, c.then}) {
            SCOPED_TRACE(std::string(r.label) + " <- " + c.keys + ", then " + thenName(then));
            if (!box || !box->isVisible()) box = shownReportedBox(r);  // Escape closed the dialog
            ASSERT_NE(box, nullptr) << "no shown box";
            const Changes changes(box);
            typeKeys(box, c.keys, c.pauseMs, c.texts, true, [&](const std::string& typed) {
                EXPECT_EQ(changes.count(), 0) << "the box changed after the keys " << typed;
                EXPECT_EQ(r.held(), before) << "the value changed after the keys " << typed;
                if (r.stored)
                    EXPECT_EQ(r.stored(), storedBefore) << "the preferences file changed after the keys " << typed;
            });
            if (HasFatalFailure()) return;
            switch (then) {
            case Then::Return: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
            case Then::Tab: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); break;
            case Then::Backtab: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier); break;
            case Then::Escape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
            case Then::Click: {
                QWidget* other = box->window()->findChild<QWidget*>(c.clicked);
                if (auto* buttons = box->window()->findChild<QDialogButtonBox*>(); buttons && !other)
                    other = buttons->button(QDialogButtonBox::Ok);  // "OK": the dialog's button
                ASSERT_TRUE(other && other->isVisible()) << "no shown " << c.clicked;
                const QPoint at(std::min(8, other->width() / 2), other->height() / 2);
                QTest::mouseClick(other, Qt::LeftButton, {}, at);
                break;
            }
            }
            pw::runPostedEvents();
            w->tick();
            const bool escaped = then == Then::Escape;
            const double wanted = escaped ? before : c.value;
            EXPECT_EQ(changes.count(), escaped ? 0 : 1) << "the number did not arrive once";
            EXPECT_NEAR(r.held(), wanted, 1e-4);
            if (r.stored) EXPECT_EQ(r.stored(), escaped ? storedBefore : std::to_string(int(c.value)));
            if (box) {
                EXPECT_NEAR(box->property("value").toDouble(), wanted, 1e-4);
                if (escaped) EXPECT_EQ(box->text(), shownBefore) << "Escape did not show the value again";
            }
        }
        if (box)
            if (auto* dialog = qobject_cast<QDialog*>(box->window())) dialog->reject();
        pw::runPostedEvents();
    }
}

// The arrow keys, the wheel, the spin buttons and the paired sliders still act at once, one step
// each; a box's own steps start from a number typed and not yet confirmed, which arrives once.
TEST_F(TypedNumbers, StepsActAtOnce) {
    Prefs::instance().textureRows = 4;  // a dialog opens with it (Return there would close it)
    const std::vector<Reported> boxes = reportedBoxes();
    auto key = [](Qt::Key k) {
        return [k](QAbstractSpinBox*) { QTest::keyClick(QApplication::focusWidget(), k); };
    };
    auto wheelUp = [](QAbstractSpinBox* box) { zt::wheel(box, QPoint(0, 120), Qt::NoModifier, box->rect().center()); };
    auto upButton = [](QAbstractSpinBox* box) {
        const QRect up = wt::spinButtonRect(box, QStyle::SC_SpinBoxUp);
        ASSERT_TRUE(up.isValid()) << "the box has no up button";
        QTest::mouseClick(box, Qt::LeftButton, {}, up.center());
    };
    auto sliderRight = [](QAbstractSpinBox* box) {
        auto* slider = box->window()->findChild<QSlider*>("mGlowAmountSlider");
        ASSERT_TRUE(slider && slider->isVisible()) << "no shown amount slider";
        QTest::keyClick(slider, Qt::Key_Right);
    };
    struct Step {
        ReportedBox which;
        const char* start;  // typed first, with Return (null: the box as it is)
        const char* keys;   // then typed and not confirmed (empty: none)
        const char* how;
        std::function<void(QAbstractSpinBox*)> step;
        double value;
    };
    const std::vector<Step> cases = {
        {kCustomPoints, "6", "", "Up", key(Qt::Key_Up), 7},
        {kCustomPoints, "6", "12", "Up", key(Qt::Key_Up), 13},
        {kDocumentWidth, "20", "", "Down", key(Qt::Key_Down), 19},
        {kDocumentWidth, "20", "", "the up button", upButton, 21},
        {kColorGreen, "100", "", "the wheel", wheelUp, 101},
        {kGlowAmount, "15", "42", "the wheel", wheelUp, 43},
        {kGlowAmount, "15", "", "its slider's Right key", sliderRight, 16},
        {kTextureRows, nullptr, "", "Up", key(Qt::Key_Up), 5},
    };
    for (const Step& c : cases) {
        const Reported& r = boxes[c.which];
        SCOPED_TRACE(std::string(r.label) + " <- " + c.keys + ", then " + c.how);
        QPointer<QAbstractSpinBox> box = shownReportedBox(r);
        ASSERT_NE(box, nullptr) << "no shown box";
        if (c.start) typeInto(box, c.start);
        if (HasFatalFailure()) return;
        const Changes changes(box);
        typeKeys(box, c.keys);  // a click into the box, Ctrl+A and the keys, if any
        if (HasFatalFailure()) return;
        c.step(box);
        if (HasFatalFailure()) return;
        pw::runPostedEvents();
        EXPECT_EQ(changes.count(), 1) << "not one step";
        EXPECT_NEAR(r.held(), c.value, 1e-4) << "the step did not act at once";
        if (r.stored) EXPECT_EQ(r.stored(), std::to_string(int(c.value)));
        EXPECT_EQ(box->text().toStdString(), std::to_string(int(c.value)));
        if (auto* dialog = qobject_cast<QDialog*>(box->window())) dialog->reject();
        pw::runPostedEvents();
    }
}

// The box's own context menu, opened and closed while a number is typed, leaves the typed text
// waiting: the document does not take it and the box does not drop it; Return then takes it.
TEST_F(TypedNumbers, ATypedNumberWaitsThroughTheBoxsContextMenu) {
    const Reported r = reportedBoxes()[kDocumentWidth];
    QPointer<QAbstractSpinBox> box = shownReportedBox(r);
    ASSERT_NE(box, nullptr) << "no shown box";
    const double before = r.held();
    const Changes changes(box);
    typeKeys(box, "12");
    if (HasFatalFailure()) return;
    // The menu, once shown, is closed with Escape.
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup && popup->isVisible()) {
            shown = true;
            closer.stop();
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    });
    closer.start(20);
    QTimer::singleShot(10000, &closer, [] {  // a menu Escape did not close: the test fails, not hangs
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    const QPoint at = box->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &menu);  // as the pointer's right button opens it; back once closed
    closer.stop();
    ASSERT_TRUE(shown) << "no context menu";
    // Without a window manager the keyboard the menu held goes to no window: the panel takes it back.
    ASSERT_TRUE(wt::activate(box->window()));
    pw::runPostedEvents();
    EXPECT_EQ(box->text(), "12") << "the typed number was dropped";
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(r.held(), before);
    ASSERT_TRUE(pw::waitFor([&] { return box->hasFocus(); })) << "the box did not get the keyboard back";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    pw::runPostedEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(r.held(), 12);
}

// Escape in the Import dialog with a scale the box cannot take ("0", "0.0") imports nothing: the
// cells, the canvas size, the undo history and the saved state are those of the opening.
TEST_F(TypedNumbers, EscapeInTheImportDialogImportsNothing) {
    QImage picture(120, 90, QImage::Format_RGBA8888);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) picture.setPixelColor(x, y, QColor(x * 2, y * 2, (x + y) % 256, 255));
    int runs = 0;
    for (const char* keys : {"0", "0.0"}) {
        SCOPED_TRACE(std::string("scale <- ") + keys);
        // A file of its own for each run: the file hook answers again only for a new name.
        const std::string path = folder().file("picture" + std::to_string(++runs) + ".png");
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
        app().keepStoredSettings();  // the document made for the test is the one opened
        const std::vector<unsigned char> cells = pw::cellBytes();
        const int columns = app().docData().cropX1, rows = app().docData().cropY1;
        const std::size_t steps = app().mUndoStates.size();
        const bool unsaved = app().mNeedsSave;

        // The user's part, once the dialog is up (the timer also fires while the file is asked for).
        bool ran = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const QList<ImportDialog*> dialogs = w->findChildren<ImportDialog*>();
            if (ran || dialogs.size() != 1 || !dialogs.front()->isVisible()) return;
            ImportDialog* d = dialogs.front();
            ran = true;
            timer.stop();
            ASSERT_TRUE(pw::waitFor([d] { return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed(); }));
            ASSERT_TRUE(wt::activate(d));
            QTest::mouseClick(d->ui->mScaledBox, Qt::LeftButton, {}, QPoint(8, d->ui->mScaledBox->height() / 2));
            ASSERT_TRUE(d->ui->mScaledBox->isChecked());
            typeKeys(d->ui->mScaleFactorSpinner, keys);
            if (HasFatalFailure()) return;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_TRUE(pw::waitFor([d] { return !d->isVisible(); })) << "Escape did not close the dialog";
        });
        timer.start(50);
        setenv("ZONELS_FILE_ANSWER", path.c_str(), 1);
        ASSERT_TRUE(wt::activate(w));
        // Opened with its shortcut, as a user does: the document is looked at for edits once the
        // dialog has closed.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_I,
                        Qt::ControlModifier | Qt::AltModifier);
        unsetenv("ZONELS_FILE_ANSWER");
        for (ImportDialog* d : w->findChildren<ImportDialog*>()) d->reject();  // a failed body leaves it open
        ASSERT_TRUE(ran) << "no import dialog";
        pw::runPostedEvents();
        tickAndFrame();
        EXPECT_EQ(app().docData().cropX1, columns);
        EXPECT_EQ(app().docData().cropY1, rows);
        EXPECT_TRUE(pw::cellBytes() == cells) << "the cells changed";
        EXPECT_EQ(app().mUndoStates.size(), steps);
        EXPECT_EQ(app().mNeedsSave, unsaved);
    }
}

// Escape or Cancel in the Export and Preferences dialogs, with a number the box cannot take typed
// in, keeps nothing of it: the export opens again at the zoom and size it had, and the preference
// is neither changed nor stored.
TEST_F(TypedNumbers, DialogsLeftByEscapeOrCancelKeepNothingTyped) {
    int exports = 0;
    auto exporting = [this, &exports]() -> QWidget* {
        // A name of its own for each opening: the file hook answers again only for a new name.
        setenv("ZONELS_FILE_ANSWER", folder().file("left" + std::to_string(++exports) + ".png").c_str(), 1);
        w->ui->actionExport->trigger();
        unsetenv("ZONELS_FILE_ANSWER");
        ExportDialog* d = w->mExportDialog;
        if (d)
            EXPECT_TRUE(pw::waitFor([d] { return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed(); }));
        return d;
    };
    // Each case starts at the zoom a new dialog has, so that no case hides behind another's result.
    auto newExport = [this, exporting]() -> QWidget* {
        if (w->mExportDialog) w->mExportDialog->mZoom = 32.0f;
        return exporting();
    };
    auto preferences = [this]() -> QWidget* { return openPreferences(); };
    auto escape = [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
    auto cancel = [](QWidget* dialog) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* button = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
        ASSERT_NE(button, nullptr) << "no Cancel button";
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };
    // What a reopened dialog, the document and the preferences show of the value.
    auto exportShows = [this] {
        return std::to_string(w->mExportDialog->mZoom) + " " + w->mExportDialog->findChild<QSpinBox*>("mRezBox")->text().toStdString() +
               " " + w->mExportDialog->findChild<QSpinBox*>("mWidthBox")->text().toStdString();
    };
    auto textureRows = [] {
        return std::to_string(Prefs::instance().textureRows) + " stored " +
               Platform::preferencesStore().value("TextureRows", "none").toString().toStdString();
    };
    struct Left {
        const char* label;
        std::function<QWidget*()> open;
        const char* box;
        const char* keys;
        std::function<void(QWidget*)> close;
        std::function<std::string()> shown;
        bool reopen;  // the Export dialog is opened again to see it
    };
    const std::vector<Left> cases = {
        {"Export: resolution, Escape", newExport, "mRezBox", "0", escape, exportShows, true},
        {"Export: width, Cancel", newExport, "mWidthBox", "0", cancel, exportShows, true},
        {"Preferences: texture rows, Escape", preferences, "mTextureRowsBox", "0", escape, textureRows, false},
    };
    for (const Left& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget* dialog = c.open();
        ASSERT_NE(dialog, nullptr) << "the dialog did not open";
        const std::string opening = c.shown();
        QAbstractSpinBox* box = shownBox(dialog, c.box);
        ASSERT_NE(box, nullptr) << "no shown box";
        typeKeys(box, c.keys);
        if (HasFatalFailure()) return;
        c.close(dialog);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pw::waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog*>(top) && top->isVisible()) return false;
            return true;
        })) << "the dialog did not close";
        pw::runPostedEvents();
        if (c.reopen) {
            QWidget* again = exporting();
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(c.shown(), opening);
            static_cast<QDialog*>(again)->reject();
        } else {
            EXPECT_EQ(c.shown(), opening);
        }
        pw::runPostedEvents();
    }
}

// A box emptied with Ctrl+A and Delete shows no number. Return, Tab or a click on the canvas then
// shows its value again and changes nothing, in a box that corrects a text to the nearest value
// (which would read the empty text as 0) as in the others.
TEST_F(TypedNumbers, AnEmptiedBoxKeepsItsValue) {
    GLWidget* canvas = w->getGLWidget();
    auto tool = [this](ZonelApp::ClickMode t) {
        return [this, t]() -> QWidget* {
            app().setTool(t);
            w->reloadGUIValues(true);
            return w;
        };
    };
    auto returnKey = [](QAbstractSpinBox*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    auto tabKey = [](QAbstractSpinBox*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    auto clickCanvas = [this, canvas](QAbstractSpinBox*) {
        const QRect panel = w->mFloater->frameGeometry();
        for (const QPoint& at : {QPoint(canvas->width() / 4, canvas->height() / 2), QPoint(canvas->width() * 3 / 4, canvas->height() / 2),
                                 QPoint(canvas->width() / 2, canvas->height() / 4), canvas->rect().center()})
            if (!panel.contains(canvas->mapToGlobal(at))) {
                QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
                return;
            }
        ADD_FAILURE() << "the panel covers the canvas";
    };
    auto colour = [] {
        const QMath::Vec3 c = app().mForegroundColor;
        return double(std::lround(c.x * 255.0f) * 65536 + std::lround(c.y * 255.0f) * 256 + std::lround(c.z * 255.0f));
    };
    struct Emptied {
        const char* label;
        std::function<QWidget*()> page;
        const char* box;
        std::function<void(QAbstractSpinBox*)> then;
        std::function<double()> held;
    };
    const std::vector<Emptied> cases = {
        {"Brush opacity, Return", tool(ZonelApp::Paint), "mAlphaBox", returnKey,
         [] { return double(std::lround(app().mPaintOpacity * 100.0f)); }},
        {"Brush opacity, a click on the canvas", tool(ZonelApp::Paint), "mAlphaBox", clickCanvas,
         [] { return double(std::lround(app().mPaintOpacity * 100.0f)); }},
        {"Fill tolerance, Tab", tool(ZonelApp::Fill), "mTolBox", tabKey,
         [] { return double(std::lround(app().mFillTolerance * 100.0f)); }},
        {"Grid tool line width, a click on the canvas", tool(ZonelApp::GridPaint), "mLineWidthSpinner", clickCanvas,
         [] { return double(app().mGridLineWidth); }},
        {"Color H, Return", panelPage(kColorTab), "mHSpinner", returnKey, colour},
        {"Color H, Tab", panelPage(kColorTab), "mHSpinner", tabKey, colour},
        {"Glow amount, Return", panelPage(kGlowTab), "mGlowAmountSpinner", returnKey,
         [] { return double(RenderOptions::glowAmountForSlider(app().docData().glowAmount)); }},
    };
    for (const Emptied& c : cases) {
        SCOPED_TRACE(c.label);
        app().mPaintOpacity = 0.6f;
        app().mFillTolerance = 0.3f;
        app().mGridLineWidth = 3;
        app().mForegroundColor = QMath::Vec3(0.8f, 0.4f, 0.2f);  // a hue of 20 degrees
        app().setGlow(RenderOptions::glowAmountFromSlider(60));
        QPointer<QAbstractSpinBox> box = shownBox(c.page(), c.box);
        ASSERT_NE(box, nullptr) << "no shown box";
        w->reloadGUIValues(true);
        const double before = c.held();
        const QString shownBefore = box->text();
        ASSERT_NE(box->property("value").toDouble(), 0.0) << "the case would show nothing";
        const Changes changes(box);
        typeKeys(box, "");  // a click into the box and Ctrl+A
        if (HasFatalFailure()) return;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        ASSERT_FALSE(box->text().contains(QRegularExpression("[0-9]"))) << "the box still shows " << box->text().toStdString();
        c.then(box);
        pw::runPostedEvents();
        w->tick();
        EXPECT_EQ(changes.count(), 0) << "the box changed";
        EXPECT_EQ(c.held(), before);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), shownBefore) << "the box does not show its value again";
    }
}

// In the Export dialog the user clicks a box, selects its text with Ctrl+A, types 20, clicks
// another box and types 5, the presses and keys coming to the window as the window system's do:
// the 5 goes into the box clicked last, where the click put the text cursor, and the first box
// shows the number it took. Also when the 5 comes before the click, later by the window system's
// clock, as it does where the window manager holds a click back for a moment on a busy machine;
// so do keys typed after a pen's press, which the window hears of before the mouse press the window system
// makes of it; and so does a Return after the 5, while the window system shows the held press:
// the dialog exports with the number of the second box. Every pair of the resolution, width and
// height boxes; one pair for the pen and one for the Return.
TEST_F(TypedNumbers, KeysAfterAClickOnAnotherExportBoxGoThere) {
    struct Round {
        const char* label;
        bool early;    // the keys come before the press
        bool held;     // the window system shows the press it holds while the keys come
        bool enter;    // a Return follows the 5
        bool pen;      // the press is a pen's
        const char* first = nullptr;  // the one pair of the round; null: every pair
        const char* second = nullptr;
    };
    const Round rounds[] = {
        {"the 5 after the click", false, false, false, false},
        {"the 5 before the click", true, false, false, false},
        {"the 5 before a pen's press", true, false, false, true, "mRezBox", "mHeightBox"},
        // Last: the Return starts an export.
        {"the 5 and Return before the click, held", true, true, true, false, "mWidthBox", "mRezBox"},
    };
    const char* names[] = {"mRezBox", "mWidthBox", "mHeightBox"};
    const std::function<bool()> windowSystem = Util::KeyReplay::pressHeldBack;
    int opened = 0;
    for (const Round& round : rounds)
        for (const char* first : names)
            for (const char* second : names) {
                if (first == second ||
                    (round.first && (std::strcmp(first, round.first) != 0 || std::strcmp(second, round.second) != 0)))
                    continue;
                SCOPED_TRACE(std::string(first) + ", then " + second + ", " + round.label);
                setenv("ZONELS_FILE_ANSWER", folder().file("pairs" + std::to_string(++opened) + ".png").c_str(), 1);
                w->ui->actionExport->trigger();
                unsetenv("ZONELS_FILE_ANSWER");
                ExportDialog* d = w->mExportDialog;
                ASSERT_NE(d, nullptr);
                ASSERT_TRUE(pw::waitFor([d] { return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed(); }));
                ASSERT_TRUE(wt::activate(d));
                auto* from = qobject_cast<QSpinBox*>(shownBox(d, first));
                auto* to = qobject_cast<QSpinBox*>(shownBox(d, second));
                ASSERT_TRUE(from && to);
                QWindow* shown = d->windowHandle();
                auto key = [&](Qt::Key k, const QString& text, Qt::KeyboardModifiers modifiers = {}, int later = 0) {
                    windowKey(shown, k, text, modifiers, later);
                };
                // The second box's text once the 5 is in, the values it takes after it, and the
                // values the first box takes.
                QLineEdit* edit = to->findChild<QLineEdit*>();
                QString withFive;
                std::vector<int> taken, firstTook;
                const QMetaObject::Connection typed =
                    QObject::connect(edit, &QLineEdit::textEdited, [&](const QString& text) { withFive = text; });
                const QMetaObject::Connection took = QObject::connect(to, &QSpinBox::valueChanged, [&](int v) {
                    if (!withFive.isEmpty()) taken.push_back(v);
                });
                windowClick(from, 100);
                ASSERT_TRUE(pw::waitFor([&] { return from->hasFocus(); })) << "the first box did not take the keyboard";
                key(Qt::Key_A, "", Qt::ControlModifier);
                key(Qt::Key_2, "2");
                key(Qt::Key_0, "0");
                EXPECT_EQ(from->text(), "20");
                const QMetaObject::Connection firstTaking =
                    QObject::connect(from, &QSpinBox::valueChanged, [&](int v) { firstTook.push_back(v); });
                auto typeFive = [&](int later) {
                    key(Qt::Key_5, "5", {}, later);
                    if (round.enter) key(Qt::Key_Return, "\r", {}, later + 100);
                };
                if (round.early) {
                    if (round.held) Util::KeyReplay::pressHeldBack = [] { return true; };
                    typeFive(300);
                    windowClick(to, 100, round.pen);
                    Util::KeyReplay::pressHeldBack = windowSystem;
                } else {
                    windowClick(to, 100, round.pen);
                    typeFive(0);
                }
                pw::runPostedEvents();
                QObject::disconnect(typed);
                QObject::disconnect(took);
                QObject::disconnect(firstTaking);
                if (round.enter) {
                    // The second box took the number it showed with the 5.
                    bool number = false;
                    const int shownWithFive = withFive.toInt(&number);
                    EXPECT_TRUE(number && withFive.contains('5')) << "the second box showed " << withFive.toStdString();
                    EXPECT_FALSE(taken.empty()) << "the second box took no number";
                    if (number && !taken.empty()) EXPECT_EQ(taken.front(), std::clamp(shownWithFive, to->minimum(), to->maximum()));
                    EXPECT_EQ(edit->text(), QString::number(to->value())) << "the second box holds a typed text";
                } else {
                    EXPECT_TRUE(to->hasFocus()) << "the keyboard stayed in the first box";
                    // The 5 stands just before the text cursor, in the text of the box's value.
                    QString text = edit->text();
                    const int at = edit->cursorPosition() - 1;
                    EXPECT_TRUE(at >= 0 && text.at(at) == '5') << "no 5 before the cursor in " << text.toStdString();
                    if (at >= 0) text.remove(at, 1);
                    EXPECT_EQ(text, QString::number(to->value())) << "the second box holds " << edit->text().toStdString();
                }
                EXPECT_EQ(from->text(), QString::number(from->value())) << "the first box holds a typed text";
                if (std::string(first) == "mRezBox") EXPECT_EQ(from->value(), 20);
                EXPECT_TRUE(!firstTook.empty() && firstTook.front() == 20) << "the first box did not take 20 first";
                if (round.enter) {
                    // The Return pressed OK: the dialog exports at the second box's number.
                    EXPECT_FALSE(d->isVisible()) << "the Return did not close the dialog";
                    EXPECT_EQ(d->result(), QDialog::Accepted);
                    EXPECT_EQ(int(d->mZoom), to->value()) << "the export is not at the second box's resolution";
                    // The picture itself is not this test's: Escape stops the export.
                    if (w->mExportProgressWindow && w->mExportProgressWindow->isVisible())
                        QTest::keyClick(w->mExportProgressWindow, Qt::Key_Escape);
                    EXPECT_TRUE(pw::waitFor(
                        [this] {
                            return !app().mSavingImage.load() && !(w->mExportProgressWindow && w->mExportProgressWindow->isVisible());
                        },
                        60000))
                        << "the export did not end";
                }
                if (d->isVisible()) d->reject();
                ASSERT_TRUE(pw::waitFor([d] { return !d->isVisible(); }));
                pw::runPostedEvents();
            }
}

// On the Color page of the panel the user clicks the R box, types 20 over its number, clicks the
// G box and types 5 and Return: the colour takes red 20 and the green G shows with the 5, also
// when the 5 and the Return come before the click on G, later by the window system's clock. When
// the window system shows a press that never comes to the program (one on another program's
// window), the 5 and the Return wait while it is held and then go on into R: red 205.
TEST_F(TypedNumbers, KeysAfterAClickOnAnotherPanelBoxGoThere) {
    enum class Order { After, Before, PressElsewhere };
    auto channel = [](float c) { return int(std::lround(c * 255.0f)); };
    const std::function<bool()> windowSystem = Util::KeyReplay::pressHeldBack;
    for (const Order order : {Order::After, Order::Before, Order::PressElsewhere}) {
        SCOPED_TRACE(order == Order::After    ? "the 5 and Return after the click"
                     : order == Order::Before ? "the 5 and Return before the click"
                                              : "the 5 and Return while a press elsewhere is held");
        app().mForegroundColor = QMath::Vec3(0.4f, 0.4f, 0.4f);
        w->reloadGUIValues(true);
        QWidget* page = panelPage(kColorTab)();
        auto* red = qobject_cast<QSpinBox*>(shownBox(page, "mRSpinner"));
        auto* green = qobject_cast<QSpinBox*>(shownBox(page, "mGSpinner"));
        ASSERT_TRUE(red && green);
        ASSERT_TRUE(wt::activate(red->window()));
        QWindow* shown = red->window()->windowHandle();
        QLineEdit* edit = green->findChild<QLineEdit*>();
        QString withFive;  // what G shows once the 5 is in
        const QMetaObject::Connection typed =
            QObject::connect(edit, &QLineEdit::textEdited, [&](const QString& text) { withFive = text; });
        windowClick(red, 100);
        ASSERT_TRUE(pw::waitFor([&] { return red->hasFocus(); })) << "the R box did not take the keyboard";
        windowKey(shown, Qt::Key_A, "", Qt::ControlModifier);
        windowKey(shown, Qt::Key_2, "2");
        windowKey(shown, Qt::Key_0, "0");
        ASSERT_EQ(red->text(), "20");
        auto fiveAndReturn = [&](int later) {
            windowKey(shown, Qt::Key_5, "5", {}, later);
            windowKey(shown, Qt::Key_Return, "\r", {}, later + 100);
        };
        if (order == Order::PressElsewhere) {
            Util::KeyReplay::pressHeldBack = [] { return true; };
            fiveAndReturn(300);
            const QString whileHeld = red->text();
            Util::KeyReplay::pressHeldBack = windowSystem;  // the button is let go
            EXPECT_EQ(whileHeld, "20") << "the keys did not wait";
            EXPECT_TRUE(pw::waitFor([&] { return red->value() == 205; })) << "R holds " << red->text().toStdString();
            EXPECT_EQ(channel(app().mForegroundColor.x), 205);
            EXPECT_TRUE(withFive.isEmpty()) << "G showed " << withFive.toStdString();
            QObject::disconnect(typed);
            continue;
        }
        if (order == Order::Before) {
            fiveAndReturn(300);
            windowClick(green, 100);
        } else {
            windowClick(green, 100);
            fiveAndReturn(0);
        }
        pw::runPostedEvents();
        QObject::disconnect(typed);
        EXPECT_EQ(red->value(), 20);
        EXPECT_EQ(channel(app().mForegroundColor.x), 20);
        bool number = false;
        const int shownWithFive = withFive.toInt(&number);
        ASSERT_TRUE(number && withFive.contains('5')) << "G showed " << withFive.toStdString();
        EXPECT_EQ(green->value(), std::min(shownWithFive, green->maximum()));
        EXPECT_EQ(channel(app().mForegroundColor.y), green->value());
    }
}

// A canvas frame as the user sees it, drawn whole.
QImage canvasFrame(MainWindow* w) {
    GLWidget* canvas = w->getGLWidget();
    app().mNeedsRedraw = true;
    canvas->mNeedsPaint = true;
    return canvas->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
}

int pixelsApart(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 8)
                ++n;
        }
    return n;
}

// HDR downsampling, ticked on the Glow page, stays on while the user picks other modes in the
// mode box and types the same glow amount again, with no GL context current when the controls
// act (the float-texture question was answered once, at start-up): the core keeps it, the box
// shows it, and the canvas keeps the look of a strong yellow glow under HDR.
TEST_F(TypedNumbers, HdrDownsamplingStaysOnThroughModePicksAndARetypedAmount) {
    ZonelApp& core = app();
    ASSERT_TRUE(core.shadersLoaded());
    for (int i = 0; i < 8 * 8; ++i) {
        Zonel& z = core.mZonels[(i % 8) + (i / 8) * ZonelApp::ZONEL_WIDTH];
        z.color[0] = 235, z.color[1] = 205, z.color[2] = 30, z.color[3] = 255;
    }
    core.docData().glowRadius = 6.0f;
    core.docData().glowDisabled = false;
    core.setGlow(RenderOptions::glowAmountFromSlider(200));
    core.mUseHDR = false;
    core.setCurrentDrawer(std::string("Standard"));
    w->reloadGUIValues(true);
    showTab(kGlowTab);
    QCheckBox* hdr = w->mRenderOptions->glowUi->mHDRBox;
    ASSERT_TRUE(pw::waitFor([&] { return hdr->isVisible() && hdr->isEnabled(); }));
    ASSERT_FALSE(hdr->isChecked());

    // The user ticks the box.
    QTest::mouseClick(hdr, Qt::LeftButton, {}, QPoint(8, hdr->height() / 2));
    ASSERT_TRUE(hdr->isChecked());
    ASSERT_TRUE(core.mUseHDR) << "the click did not switch HDR on";

    // The picture under HDR and without it differ: the strong glow washes out without it.
    const QImage withHdr = canvasFrame(w);
    core.mUseHDR = false;
    const QImage without = canvasFrame(w);
    core.mUseHDR = true;
    ASSERT_GT(pixelsApart(withHdr, without), 500) << "this picture does not show HDR";

    auto noContext = [] {
        if (QOpenGLContext* current = QOpenGLContext::currentContext()) current->doneCurrent();
        ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    };
    auto expectHdrKept = [&](const std::string& after) {
        SCOPED_TRACE(after);
        EXPECT_TRUE(core.mUseHDR) << "HDR went off";
        EXPECT_TRUE(hdr->isChecked());
        w->reloadGUIValues(true);  // a refresh shows what draws
        EXPECT_TRUE(hdr->isChecked());
    };

    // The same amount typed again.
    noContext();
    typeInto(w->mRenderOptions->glowUi->mGlowAmountSpinner, "200");
    if (HasFatalFailure()) return;
    expectHdrKept("the amount typed again");
    EXPECT_LE(pixelsApart(canvasFrame(w), withHdr), 10) << "the canvas lost its HDR look";

    // Other modes picked in the mode box, one click on the list's row each.
    QComboBox* modes = w->mRenderOptions->mModeBox;
    for (const char* name : {"Cubes", "Standard", "Bevel", "Standard"}) {
        showTab(kModesTab);
        const int row = modes->findText(name);
        ASSERT_GE(row, 0) << name;
        QAbstractItemView* list = modes->view();
        ASSERT_TRUE(wt::openPopup(modes, list->window())) << "the mode list did not drop down";
        noContext();
        const QModelIndex item = list->model()->index(row, 0);
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        ASSERT_TRUE(pw::waitFor([&] { return core.getCurrentDrawer() && core.getCurrentDrawer()->getName() == name; }))
            << name << " was not picked";
        pw::runPostedEvents();
        expectHdrKept(std::string("picking ") + name);
    }
    // Back in the first mode the canvas is the picture judged at the start.
    EXPECT_LE(pixelsApart(canvasFrame(w), withHdr), 10) << "the canvas lost its HDR look";
}

}  // namespace
