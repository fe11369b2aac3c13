// Every dialog of the program, opened the way the program opens it (menu item, page action,
// library choice, slot), and closed by a mouse click on its own shown button (or the key a user
// presses): the dialog closes with the right result, and the dialogs that edit the document live
// keep the edit on OK and put it back on Cancel.
#include "foundation/GLIncludes.h"

#include "ui_TextureWidget.h"
#include "panels/TexturePage.h"

#include "core/Texturer.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSamples.h"
#include "panels/ExportDialog.h"
#include "panels/ProTipsWindow.h"
#include "panels/RQGridComboBox.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using pw::app;
using pw::cellBytes;
using tp::library;
using tp::page;

// A closed window that is not a dialog (the tips window hides).
constexpr int kHidden = -1;

struct Case {
    std::string name;
    std::function<void()> setup;               // before the dialog opens
    std::function<void()> open;                // opens it as the program does (may run its own loop)
    std::function<QWidget*()> find;            // the dialog once it is open
    std::function<QAbstractButton*(QWidget*)> button;  // the button to click, or
    int key = 0;                               // the key to press in the focused widget
    int expected = QDialog::Accepted;          // the dialog's result, or kHidden
    std::function<void(QWidget*)> change;      // an edit through the shown dialog's controls
    std::function<void()> check;               // after it closed
};

// The visible widget with this object name.
QWidget* shown(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

std::function<QWidget*()> named(const char* name) {
    return [name] { return shown(name); };
}

std::function<QAbstractButton*(QWidget*)> boxButton(const char* box, QDialogButtonBox::StandardButton which) {
    return [box, which](QWidget* d) -> QAbstractButton* {
        auto* buttons = d->findChild<QDialogButtonBox*>(box);
        return buttons ? buttons->button(which) : nullptr;
    };
}

std::function<QAbstractButton*(QWidget*)> pushButton(const char* name) {
    return [name](QWidget* d) { return d->findChild<QAbstractButton*>(name); };
}

template <class T>
T* child(QWidget* d, const char* name) {
    T* found = d->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

struct Outcome {
    bool found = false;
    bool pressed = false;
    int result = kHidden - 1;  // none yet
    bool visibleAfter = true;
    std::string why;
};

// Opens the dialog and, once it is on screen, clicks the case's button (or presses its key).
Outcome run(const Case& c) {
    Outcome out;
    QPointer<QWidget> target;
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [&] {
        QWidget* d = c.find();
        if (!d || !d->windowHandle() || !d->windowHandle()->isExposed()) return;
        // Keys go to the active window: the dialog that came to the front.
        if (c.key && !d->isActiveWindow()) return;
        timer->stop();
        target = d;
        out.found = true;
        if (auto* dialog = qobject_cast<QDialog*>(d))
            QObject::connect(dialog, &QDialog::finished, timer, [&out](int result) { out.result = result; });
        if (c.change) c.change(d);
        if (c.key) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus->window() != d->window()) focus = d;
            QTest::keyClick(focus, Qt::Key(c.key));
        } else {
            QAbstractButton* b = c.button(d);
            if (!b) {
                out.why = "no such button";
                return;
            }
            // The button is shown whole inside its window.
            QWidget* top = b->window();
            const QRect inWindow(b->mapTo(top, QPoint(0, 0)), b->size());
            if (!b->isVisible() || !b->isEnabled() || !top->rect().contains(inWindow)) {
                out.why = "the button is hidden, disabled or outside its window";
                return;
            }
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        }
        out.pressed = true;
    });
    timer->start();
    c.open();
    pw::waitFor([&] { return out.pressed || !out.why.empty(); }, 20000);
    pw::waitFor([&] { return !target || !target->isVisible(); });
    delete timer;
    out.visibleAfter = target && target->isVisible();
    if (target && !out.visibleAfter && !qobject_cast<QDialog*>(target.data())) out.result = kHidden;
    return out;
}

class DialogButtons : public pw::WindowTest {
protected:
    // Keys are pressed in the dialogs: on an X server of its own no other program takes the front.
    static void SetUpTestSuite() { ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start"; }
    void SetUp() override {
        WindowTest::SetUp();
        unsetenv("ZONELS_FILE_ANSWER");
    }
    void TearDown() override {
        unsetenv("ZONELS_FILE_ANSWER");
        if (w && w->mExportProgressWindow && w->mExportProgressWindow->isVisible()) w->cancelExport();
    }

    // The file dialog's next answer.
    static void answerFile(const std::string& path) {
        // The hook starts again when its value changes: every answer is a new value.
        static bool newline = false;
        newline = !newline;
        setenv("ZONELS_FILE_ANSWER", (path + (newline ? "\n" : "")).c_str(), 1);
    }

    zt::TempDir dir;
};

TEST_F(DialogButtons, EveryDialogClosesByItsOwnButtons) {
    using Box = QDialogButtonBox;
    const int accepted = QDialog::Accepted, rejected = QDialog::Rejected;
    Ui_MainWindow* menus = w->ui;
    auto trigger = [](QAction* a) { return [a] { a->trigger(); }; };

    // State shared by a case's steps.
    std::vector<unsigned char> opening;
    std::size_t undoSteps = 0;
    std::string file;
    int textures = 0;
    int cropW = 0;

    // The picker lists the shipped samples (the test's working folder has none).
    Samples::setFolder(std::string(ZONELS_SOURCE_DIR) + "/resources/Samples");
    w->updateInterfaceForCurrentVersion();  // a picker built before is built anew

    const std::string png = dir.file("export.png");
    const std::string svg = dir.file("export.svg");
    const std::string picture = dir.file("picture.png");
    tp::writePicture(picture, 24, 16, QColor(10, 200, 30), true);

    auto document = [&] {
        app().mNeedsSave = false;
        pw::colourfulDocument();
        opening = cellBytes();
        undoSteps = app().mUndoStates.size();
    };
    auto exportTo = [&](const std::string& path) {
        return [&, path] {
            document();
            std::filesystem::remove(path);
            answerFile(path);
        };
    };
    auto exportShown = [&]() -> QWidget* {
        return w->mExportDialog && w->mExportDialog->isVisible() ? w->mExportDialog : nullptr;
    };
    auto smallZoom = [](QWidget* d) { child<QSpinBox>(d, "mRezBox")->setValue(4); };
    auto pngWritten = [&] {
        EXPECT_TRUE(w->mExportProgressWindow && w->mExportProgressWindow->isVisible()) << "the export started";
        EXPECT_TRUE(pw::waitFor([&] { return !w->mExportProgressWindow->isVisible(); }, 60000));
        EXPECT_EQ(zt::readFile(png).substr(0, 4), "\x89PNG");
    };
    auto nothingExported = [&] {
        EXPECT_FALSE(w->mExportProgressWindow && w->mExportProgressWindow->isVisible());
        EXPECT_FALSE(std::filesystem::exists(png));
    };
    auto cellsKept = [&] {
        EXPECT_NE(cellBytes(), opening);
        EXPECT_EQ(app().mUndoStates.size(), undoSteps + 1);
    };
    auto cellsRestored = [&] {
        EXPECT_EQ(cellBytes(), opening);
        EXPECT_EQ(app().mUndoStates.size(), undoSteps);
    };
    auto textureWithPicture = [&] {
        tp::freshLibrary();
        library().addImage(picture);
        library().current = int(library().textures.size()) - 1;
        page()->updateTextures();
        textures = int(library().textures.size());
        cropW = library().textures.back().cropW;
    };
    // A texture page over the shipped library (the window's own page reads the test's working
    // folder, which has none), shown; the user opens its library box and clicks the first picture.
    // The library's pictures are found from the folder the page was made in.
    zt::TempDir shippedFolder;
    std::filesystem::create_symlink(std::string(ZONELS_SOURCE_DIR) + "/resources",
                                    shippedFolder.path() + "/Resources");
    auto inShippedFolder = [&](const std::function<void()>& act) {
        const std::filesystem::path was = std::filesystem::current_path();
        std::filesystem::current_path(shippedFolder.path());
        act();
        std::filesystem::current_path(was);
    };
    std::unique_ptr<TextureTab> shipped;
    inShippedFolder([&] { shipped = std::make_unique<TextureTab>(nullptr); });
    shipped->show();
    auto libraryChoice = [&] {
        RQGridComboBox* box = shipped->ui->mLibraryBox;
        ASSERT_GT(box->count(), 1) << "the library has pictures";
        QTableWidget* grid = box->table();
        ASSERT_TRUE(wt::openPopup(box, grid)) << "the library grid did not open";
        const QRect cell = grid->visualRect(grid->model()->index(1, 0));
        inShippedFolder([&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center()); });
    };

    const std::vector<Case> cases = {
        // Export (File > Export...).
        {"export PNG, OK", exportTo(png), trigger(menus->actionExport), exportShown, boxButton("mButtonBox", Box::Ok), 0,
         accepted, smallZoom, pngWritten},
        {"export PNG, Cancel", exportTo(png), trigger(menus->actionExport), exportShown,
         boxButton("mButtonBox", Box::Cancel), 0, rejected, nullptr, nothingExported},
        {"export PNG, Return", exportTo(png), trigger(menus->actionExport), exportShown, nullptr, Qt::Key_Return,
         accepted, smallZoom, pngWritten},
        {"export PNG, Escape", exportTo(png), trigger(menus->actionExport), exportShown, nullptr, Qt::Key_Escape,
         rejected, nullptr, nothingExported},
        {"export SVG, OK", exportTo(svg), trigger(menus->actionExport), exportShown, boxButton("mButtonBox", Box::Ok), 0,
         accepted, smallZoom, [&] { EXPECT_NE(zt::readFile(svg).find("<svg"), std::string::npos); }},
        // Preferences: OK alone; Escape closes it too.
        {"preferences, OK", nullptr, trigger(menus->actionPreferences), named("PrefsWidget"),
         boxButton("buttonBox", Box::Ok), 0, accepted, nullptr, nullptr},
        {"preferences, Escape", nullptr, trigger(menus->actionPreferences), named("PrefsWidget"), nullptr,
         Qt::Key_Escape, rejected, nullptr, nullptr},
        // Tips: "Hide".
        {"tips, Hide", nullptr, trigger(menus->actionZonels_Tips), named("ProTipDialog"), pushButton("mHideBox"), 0,
         kHidden, nullptr, nullptr},
        // Feedback: Cancel hides it, nothing sent.
        {"feedback, Cancel", nullptr, trigger(menus->actionSubmitFeedback), named("FeedbackForm"),
         pushButton("mCancelButton"), 0, rejected, nullptr, nullptr},
        // Legal: OK.
        {"legal, OK", nullptr, trigger(menus->actionLegal_Stuff), named("LegalDialog"), boxButton("buttonBox", Box::Ok),
         0, accepted, nullptr, nullptr},
        // Sample picker: "Open" loads the chosen sample, Cancel nothing.
        {"samples, Open", document, trigger(menus->actionExample_Files), named("SampleDialog"),
         boxButton("buttonBox", Box::Ok), 0, accepted, nullptr,
         [&] { EXPECT_NE(cellBytes(), opening) << "the sample is open"; }},
        {"samples, Cancel", document, trigger(menus->actionExample_Files), named("SampleDialog"),
         boxButton("buttonBox", Box::Cancel), 0, rejected, nullptr, [&] {
             EXPECT_EQ(cellBytes(), opening);
         }},
        // Colour adjustment: live; OK keeps one step, Cancel restores.
        {"adjustments, OK", document, trigger(menus->actionAdjustColors), named("AdjustmentsDialog"),
         boxButton("buttonBox", Box::Ok), 0, accepted,
         [](QWidget* d) { child<QSlider>(d, "mSatSlider")->setValue(0); }, cellsKept},
        {"adjustments, Cancel", document, trigger(menus->actionAdjustColors), named("AdjustmentsDialog"),
         boxButton("buttonBox", Box::Cancel), 0, rejected,
         [](QWidget* d) { child<QSlider>(d, "mSatSlider")->setValue(0); }, cellsRestored},
        // Canvas properties: live; OK keeps, Cancel restores.
        {"canvas properties, OK", document, [&] { w->openCanvasSizeWindow(); }, named("CanvasSizeDialog"),
         boxButton("mButtonBox", Box::Ok), 0, accepted,
         [](QWidget* d) { child<QSpinBox>(d, "mWidthBox")->setValue(40); },
         [] { EXPECT_EQ(app().docData().cropX1, 40); }},
        {"canvas properties, Cancel", document, [&] { w->openCanvasSizeWindow(); }, named("CanvasSizeDialog"),
         boxButton("mButtonBox", Box::Cancel), 0, rejected,
         [](QWidget* d) { child<QSpinBox>(d, "mWidthBox")->setValue(40); },
         [] { EXPECT_EQ(app().docData().cropX1, 36); }},
        // Image import: live; OK keeps one step, Cancel restores.
        {"import, OK", [&] { document(), answerFile(picture); }, trigger(menus->actionImport_Image),
         named("ImportDialog"), boxButton("buttonBox", Box::Ok), 0, accepted, nullptr, cellsKept},
        {"import, Cancel", [&] { document(), answerFile(picture); }, trigger(menus->actionImport_Image),
         named("ImportDialog"), boxButton("buttonBox", Box::Cancel), 0, rejected, nullptr, cellsRestored},
        // Texture crop (the page's "Crop..."): live; OK keeps, Cancel restores.
        {"crop, OK", textureWithPicture, [] { tp::actionEntry("Crop...")->trigger(); }, named("TextureCropDialog"),
         boxButton("buttonBox", Box::Ok), 0, accepted,
         [](QWidget* d) { child<QSpinBox>(d, "mWidthBox")->setValue(10); },
         [&] { EXPECT_EQ(library().textures.back().cropW, 10); }},
        {"crop, Cancel", textureWithPicture, [] { tp::actionEntry("Crop...")->trigger(); },
         named("TextureCropDialog"), boxButton("buttonBox", Box::Cancel), 0, rejected,
         [](QWidget* d) { child<QSpinBox>(d, "mWidthBox")->setValue(10); },
         [&] { EXPECT_EQ(library().textures.back().cropW, cropW); }},
        // Split into tiles: OK splits, Cancel nothing.
        {"tiles, OK", textureWithPicture, [] { tp::actionEntry("Split into Tiles...")->trigger(); },
         named("TileMapImportDialog"), boxButton("buttonBox", Box::Ok), 0, accepted,
         [](QWidget* d) { child<QSpinBox>(d, "mColsBox")->setValue(2); },
         [&] { EXPECT_EQ(int(library().textures.size()), textures + 1); }},
        {"tiles, Cancel", textureWithPicture, [] { tp::actionEntry("Split into Tiles...")->trigger(); },
         named("TileMapImportDialog"), boxButton("buttonBox", Box::Cancel), 0, rejected,
         [](QWidget* d) { child<QSpinBox>(d, "mColsBox")->setValue(2); },
         [&] { EXPECT_EQ(int(library().textures.size()), textures); }},
        // A library texture: Add, Replace or Cancel.
        {"library, Add", textureWithPicture, libraryChoice, named("AddReplaceDialog"), pushButton("mAddBox"), 0,
         accepted, nullptr, [&] { EXPECT_EQ(int(library().textures.size()), textures + 1); }},
        {"library, Replace", textureWithPicture, libraryChoice, named("AddReplaceDialog"), pushButton("mReplaceBox"), 0,
         accepted, nullptr, [&] {
             EXPECT_EQ(int(library().textures.size()), textures);
             EXPECT_NE(library().textures.back().data.fileName, picture);
         }},
        {"library, Cancel", textureWithPicture, libraryChoice, named("AddReplaceDialog"), pushButton("mCancelBox"), 0,
         rejected, nullptr, [&] {
             EXPECT_EQ(int(library().textures.size()), textures);
             EXPECT_EQ(library().textures.back().data.fileName, picture);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup) c.setup();
        const Outcome out = run(c);
        unsetenv("ZONELS_FILE_ANSWER");
        EXPECT_TRUE(out.found) << "the dialog did not open";
        if (!out.found) continue;
        EXPECT_EQ(out.why, "");
        EXPECT_TRUE(out.pressed);
        EXPECT_FALSE(out.visibleAfter) << "the dialog stayed open";
        EXPECT_EQ(out.result, c.expected);
        if (c.check) c.check();
    }
}

}  // namespace
