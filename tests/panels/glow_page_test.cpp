// The Glow page in-process with the main window: each control against the document's glow (bit
// for bit) and back, document and settings values outside the controls' ranges, the check boxes,
// the presets (listing, picks, the built-in pattern, broken files), "Load Glow Map" and the
// preview read back as pixels.
#include "panels/PanelWindow.h"

#include "core/DocData.h"
#include "foundation/Prefs.h"
#include "foundation/UtilImages.h"
#include "panels/RQGridComboBox.h"
#include "panels/RenderOptions.h"
#include "ui_GlowWidget.h"

#include <QImage>
#include <QSettings>
#include <QTableWidget>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using pw::app;
using pw::window;

namespace fs = std::filesystem;

// Comparing floats as integers is stricter than ==: 0.0f and -0.0f differ, and a NaN equals itself
// when its bits are the same, which the saturation test needs for its NaN row.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Each search starts one character after the previous hit, so overlapping hits count too: "aa" is
// found twice in "aaa". Callers use it to demand exactly one log line, where a plain find would
// miss a repeat.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The preset folder the page lists, "./Resources/Glows" in the test's working folder.
std::string presetFolder() { return rt::environment().work + "/resources/Glows"; }

// Errors are dropped because a folder that is not there is no failure. Removal does not follow a
// symbolic link, so when the folder is a link to the shipped presets only the link goes and the
// shipped files stay.
void removePresetFolder() {
    std::error_code ignored;
    fs::remove_all(presetFolder(), ignored);
    fs::remove(presetFolder(), ignored);  // a link
}

// A small opaque picture of one grey, width x height.
void writeGreyPng(const std::string& path, int width, int height, int grey) {
    // The fill colour carries full alpha, so every pixel is stored as grey, grey, grey, 255.
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(grey, grey, grey));
    // A failed assertion here leaves only this helper; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

// Fixture that puts the glow values and the page's controls into one known state before each test,
// and gives the tests short ways to pick a preset, copy the pattern and read the preview.
class GlowPage : public pw::WindowTest {
protected:
    // Also called by hand from the first test to start each of its cases afresh, so it must bear
    // being run more than once within a test.
    void SetUp() override {
        WindowTest::SetUp();
        // An assertion that fails in the base set-up returns only from that function; without this
        // check the lines below would go on to use a window that may not be there.
        if (HasFatalFailure()) return;
        ro = w->mRenderOptions;
        g = ro->glowUi;
        // An answer left in the environment would be taken by the next file dialog.
        unsetenv("ZONELS_FILE_ANSWER");
        DocData& doc = app().docData();
        doc.glowAmount = 0.020006042f;  // the controls' 15
        doc.glowRadius = 6.0f;          // the radius slider's 300
        doc.glowDisabled = false;
        doc.glowInvert = false;
        // The values above were written straight into the document, so the controls have to be
        // refreshed to show them. The log is marked only afterwards, which keeps the set-up's own
        // lines out of what logged() returns.
        w->reloadGUIValues(true);
        remark();
    }
    void TearDown() override { unsetenv("ZONELS_FILE_ANSWER"); }

    // Picks grid item k of the preset box, as a click on its cell does.
    void pickPreset(int k) {
        // Items sit four to a row and begin at row 1, below the caption's row: k = 2 is row 1,
        // column 2, and k = 5 would be row 2, column 1.
        QTableWidget* grid = g->mTemplatesBox->table();
        const int row = k / 4 + 1, column = k % 4;
        // Moving the current cell does not emit cellClicked, so the signal is sent by hand. The
        // posted events are then run so that work queued by the pick is done before the test
        // looks.
        grid->setCurrentCell(row, column);
        emit grid->cellClicked(row, column);
        pw::runPostedEvents();
    }

    // Returns a copy, four bytes to a pixel, so that a test can hold the old pattern and compare
    // it after the document's buffer has been refilled or replaced.
    std::vector<unsigned char> pattern() const {
        const DocData& doc = app().docData();
        const std::size_t n = std::size_t(doc.mGlowPatternWidth) * std::size_t(doc.mGlowPatternHeight) * 4;
        return std::vector<unsigned char>(doc.mGlowPatternBuffer, doc.mGlowPatternBuffer + n);
    }

    // Converted to one fixed format so that two grabs can be compared with == and read pixel by
    // pixel, whatever format the platform grabs in.
    QImage preview() const { return g->mGlowPreview->grab().toImage().convertToFormat(QImage::Format_RGBA8888); }

    RenderOptions* ro = nullptr;
    Ui_GlowWidget* g = nullptr;
};

// ---- Controls and the document --------------------------------------------------------------

TEST_F(GlowPage, EachControlStoresItsValueBitForBitAndShowsItAgain) {
    enum Control { AmountSlider, AmountBox, RadiusSlider, RadiusBox };
    struct Case {
        const char* what;
        Control control;
        double input;
        float stored;  // the amount for the amount controls, else the radius
        // What the other controls must show after the change. A value past the end of a slider
        // leaves it at its end: amount 500 shows 100, and radius 25.5 shows 1000.
        int amountSlider, amountBox, radiusSlider;
        const char* radiusText;
    };
    // The radius slider has 50 steps to a unit, so 300 is 6.0 and 1000 is 20.0. The amount grows
    // with the square of the control's number: 500 is five times 100, and 22.228933 is 25 times
    // 0.8891574.
    const Case cases[] = {
        {"amount slider 0", AmountSlider, 0, 0.0f, 0, 0, 300, "6.00"},
        {"amount slider 15", AmountSlider, 15, 0.020006042f, 15, 15, 300, "6.00"},
        {"amount slider 100", AmountSlider, 100, 0.8891574f, 100, 100, 300, "6.00"},
        {"amount box 101", AmountBox, 101, 0.90702951f, 100, 101, 300, "6.00"},
        {"amount box 500", AmountBox, 500, 22.228933f, 100, 500, 300, "6.00"},
        {"radius slider 0", RadiusSlider, 0, 0.0f, 15, 15, 0, "0.00"},
        {"radius slider 300", RadiusSlider, 300, 6.0f, 15, 15, 300, "6.00"},
        {"radius slider 1000", RadiusSlider, 1000, 20.0f, 15, 15, 1000, "20.00"},
        {"radius box 25.5", RadiusBox, 25.5, 25.5f, 15, 15, 1000, "25.50"},
        {"radius box 99.99", RadiusBox, 99.99, 99.99f, 15, 15, 1000, "99.99"},
    };
    DocData& doc = app().docData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from amount 15 and radius 300, so one case's value cannot pass for
        // another's. In the rows that set 15 or 300 again the control does not change and Qt emits
        // no signal; the stored value must simply stand.
        SetUp();
        const int v = static_cast<int>(c.input);
        switch (c.control) {
        case AmountSlider: g->mGlowAmountSlider->setValue(v); break;
        case AmountBox: g->mGlowAmountSpinner->setValue(v); break;
        case RadiusSlider: g->mGlowRadiusSlider->setValue(v); break;
        // Takes the input undivided into whole numbers, since this box alone has decimals; the int
        // copy would turn 25.5 into 25.
        case RadiusBox: g->mGlowRadiusSpinner->setValue(c.input); break;
        }
        const bool amount = c.control == AmountSlider || c.control == AmountBox;
        const float stored = amount ? doc.glowAmount : doc.glowRadius;
        EXPECT_EQ(bits(stored), bits(c.stored)) << stored << " vs " << c.stored;
        // The other value stays as it was.
        EXPECT_EQ(bits(amount ? doc.glowRadius : doc.glowAmount), bits(amount ? 6.0f : 0.020006042f));
        // The first pass checks what the change itself did to all four controls. The reload at its
        // end prepares the second pass, which checks that the stored value leads back to the same
        // display.
        for (const char* when : {"after the change", "after a refresh"}) {
            SCOPED_TRACE(when);
            EXPECT_EQ(g->mGlowAmountSlider->value(), c.amountSlider);
            EXPECT_EQ(g->mGlowAmountSpinner->value(), c.amountBox);
            EXPECT_EQ(g->mGlowRadiusSlider->value(), c.radiusSlider);
            EXPECT_EQ(g->mGlowRadiusSpinner->text().toStdString(), c.radiusText);
            w->reloadGUIValues(true);
        }
        // Guards against a refresh whose control changes are taken for user input. With amount 101
        // the slider can show only 100; if that were written back, 0.90702951 would become
        // 0.8891574.
        EXPECT_EQ(bits(amount ? doc.glowAmount : doc.glowRadius), bits(c.stored)) << "the refresh wrote back";
    }
}

// Each row goes into the document directly, past the controls' own limits. The display has to be
// held to its range before any conversion to int, because converting a NaN, an infinity or FLT_MAX
// to int is undefined in C++.
TEST_F(GlowPage, DocumentValuesOutsideTheRangesSaturateAndStayInTheDocument) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float amount, radius;
        int amountShown, radiusSlider;
        const char* radiusText;
    };
    // NaN counts as zero, like negative values, and 1e-9 is too small to show. From above, the
    // amount box stops at 500, the radius box at 99.99 and the radius slider at 1000.
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0, "0.00"},
        {-1.0f, -1.0f, 0, 0, "0.00"},
        {nan, nan, 0, 0, "0.00"},
        {1e-9f, 1e-9f, 0, 0, "0.00"},
        {-FLT_MAX, -FLT_MAX, 0, 0, "0.00"},
        {-inf, -inf, 0, 0, "0.00"},
        {50.0f, 150.0f, 500, 1000, "99.99"},
        {FLT_MAX, FLT_MAX, 500, 1000, "99.99"},
        {inf, inf, 500, 1000, "99.99"},
    };
    DocData& doc = app().docData();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", radius " << c.radius);
        doc.glowAmount = c.amount;
        doc.glowRadius = c.radius;
        w->reloadGUIValues(true);
        EXPECT_EQ(g->mGlowAmountSpinner->value(), c.amountShown);
        // The amount slider covers only the first 100 of the box's 500 steps, so an amount of 50.0
        // shows 500 in the box and 100 on the slider.
        EXPECT_EQ(g->mGlowAmountSlider->value(), std::min(c.amountShown, 100));
        EXPECT_EQ(g->mGlowRadiusSlider->value(), c.radiusSlider);
        EXPECT_EQ(g->mGlowRadiusSpinner->text().toStdString(), c.radiusText);
        // The limits apply to the display alone: the document still holds 50.0 while the box shows
        // 500. Only a comparison of bits can confirm this for the NaN row.
        EXPECT_EQ(bits(doc.glowAmount), bits(c.amount));
        EXPECT_EQ(bits(doc.glowRadius), bits(c.radius));
    }
}

TEST_F(GlowPage, SettingsKeysOutsideTheRangesAreHeldWithAWarning) {
    struct Case {
        const char* lines;
        float radius, amount;
        bool radiusWarned, amountWarned;
    };
    // The second row lies exactly on the upper limits and must pass without a warning; the third
    // lies just above them and is held to the same two numbers.
    const Case cases[] = {
        {"glowRadius = 7.5\nglowAmount = 0.3\n", 7.5f, 0.3f, false, false},
        {"glowRadius = 99.99\nglowAmount = 22.228933\n", 99.99f, 22.228933f, false, false},
        {"glowRadius = 100\nglowAmount = 22.3\n", 99.99f, 22.228933f, true, true},
        {"glowRadius = 3.4e38\nglowAmount = 3.4e38\n", 99.99f, 22.228933f, true, true},
        {"glowRadius = -3.4e38\nglowAmount = -0.5\n", 0.0f, 0.0f, true, true},
    };
    DocData& doc = app().docData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The settings have to be written before the page below is built, since building it is
        // what brings the keys into the document. That page is gone again at the end of its block,
        // and the values are checked in the document.
        rt::writeSettings(c.lines);
        remark();
        { RenderOptions page; }
        EXPECT_EQ(bits(doc.glowRadius), bits(c.radius)) << doc.glowRadius;
        EXPECT_EQ(bits(doc.glowAmount), bits(c.amount)) << doc.glowAmount;
        const std::string log = logged();
        // Looks for the warning level and the quoted key anywhere in the log since the mark, not
        // necessarily on one line. For the amount, the key alone is looked for.
        EXPECT_EQ(log.find("WARN") != std::string::npos && log.find("\"glowRadius\"") != std::string::npos,
                  c.radiusWarned)
            << log;
        EXPECT_EQ(log.find("\"glowAmount\"") != std::string::npos, c.amountWarned) << log;
    }
    // Empties the settings so that the last case's keys do not reach whatever reads them next.
    rt::writeSettings("");
}

TEST_F(GlowPage, EnabledBoxSwitchesTheGlowAndEveryControlButItselfAndThePreview) {
    DocData& doc = app().docData();
    const std::vector<QWidget*> glowables = {g->mGlowAmountSlider, g->mGlowAmountSpinner, g->mGlowRadiusSlider,
                                             g->mGlowRadiusSpinner, g->mInvertGlowBox,     g->mHDRBox,
                                             g->mHQGlowBox,         g->mLoadGlowButton,    g->mTemplatesBox};
    // The glow starts enabled, so each step is a real change; setChecked with the state the box
    // already has would emit no signal and test nothing.
    for (bool on : {false, true, false}) {
        SCOPED_TRACE(on ? "checked" : "unchecked");
        g->mGlowEnabledBox->setChecked(on);
        EXPECT_EQ(doc.glowDisabled, !on);
        // isEnabled is also false when a parent widget is disabled, so this holds whether the
        // controls are switched one by one or through the widget around them.
        for (QWidget* control : glowables) EXPECT_EQ(control->isEnabled(), on) << control->objectName().toStdString();
        EXPECT_TRUE(g->mGlowEnabledBox->isEnabled());
        EXPECT_TRUE(g->mGlowPreview->isEnabled());
        // A refresh shows the same.
        w->reloadGUIValues(true);
        EXPECT_EQ(g->mGlowEnabledBox->isChecked(), on);
        EXPECT_EQ(g->mGlowables->isEnabled(), on);
        EXPECT_EQ(doc.glowDisabled, !on);
    }
    g->mGlowEnabledBox->setChecked(true);
}

TEST_F(GlowPage, CheckBoxesDriveTheirValuesAndFullQualityIsStoredAtOnce) {
    // Reads the key back from the settings file as text. A key that was never written gives an
    // empty string, which matches neither "true" nor "false".
    auto stored = [] {
        const std::string file = std::string(getenv("XDG_CONFIG_HOME")) + "/Zonels/Zonels.conf";
        return QSettings(QString::fromStdString(file), QSettings::IniFormat).value("HQGlow").toString().toStdString();
    };
    ZonelApp& core = app();
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        g->mInvertGlowBox->setChecked(on);
        EXPECT_EQ(core.docData().glowInvert, on);
        g->mHQGlowBox->setChecked(on);
        // The value in memory and the one in the file are checked straight after the click, with
        // no closing of the window or other saving step between.
        EXPECT_EQ(Prefs::instance().hqGlow, on);
        EXPECT_EQ(stored(), on ? "true" : "false");
        // The box can be disabled, in which case its value is left unchecked here rather than
        // failing the test.
        if (g->mHDRBox->isEnabled()) {
            g->mHDRBox->setChecked(on);
            EXPECT_EQ(core.mUseHDR, on);
        }
        // None of them moved the amount.
        EXPECT_EQ(bits(core.docData().glowAmount), bits(0.020006042f));
    }
}

// ---- Presets -------------------------------------------------------------------------------

TEST_F(GlowPage, PresetFolderIsListedByNameAndPicksLoadOnce) {
    removePresetFolder();
    fs::create_directories(presetFolder());
    // The names cover the listing rules: upper and lower case sort together, the hidden file and
    // the text file are left out, and the broken picture is listed although it cannot be read.
    writeGreyPng(presetFolder() + "/A.png", 16, 16, 200);
    writeGreyPng(presetFolder() + "/b.png", 8, 8, 100);
    writeGreyPng(presetFolder() + "/.x.png", 8, 8, 50);
    zt::writeFile(presetFolder() + "/c.txt", "not a picture");
    // The eight bytes are the PNG signature, so the file looks like a PNG from its start and fails
    // only once it is decoded.
    zt::writeFile(presetFolder() + "/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "cut short");
    // Makes the page read the folder again; it was filled after the window had been set up.
    ro->updateInterfaceForCurrentVersion();
    w->reloadGUIValues(true);

    RQGridComboBox* box = g->mTemplatesBox;
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Preset Glow...", "A", "b", "broken"}));
    EXPECT_EQ(box->currentIndex(), 0);
    struct Cell {
        const char* tip;
        bool icon;
    };
    const Cell cells[] = {{"A", true}, {"b", true}, {"broken", false}};
    for (int k = 0; k < 3; ++k) {
        QTableWidgetItem* cell = box->table()->item(k / 4 + 1, k % 4);
        ASSERT_NE(cell, nullptr) << k;
        EXPECT_EQ(cell->toolTip().toStdString(), cells[k].tip);
        EXPECT_EQ(!cell->icon().isNull(), cells[k].icon) << cells[k].tip;
    }

    // Any cell but the first loads its file, once per pick, and the box shows its caption again.
    DocData& doc = app().docData();
    // The same cell is picked twice. Because the box falls back to its caption after a pick, the
    // second one must load the file again and not be passed over as no change.
    for (int pick = 0; pick < 2; ++pick) {
        remark();
        pickPreset(1);
        // pickPreset both moves the current cell and sends a click, so a page that acted on each
        // of them would log the load twice.
        EXPECT_EQ(count(logged(), "setting glow pattern to"), 1) << logged();
        EXPECT_EQ(count(logged(), "setting glow pattern to ./Resources/Glows/b.png:  8 x 8"), 1);
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(box->currentText().toStdString(), "Preset Glow...");
        EXPECT_TRUE(doc.hasCustomGlow);
        EXPECT_EQ(doc.mGlowPatternWidth, 8);
    }

    // A broken preset: one alert, and the pattern and its preview stay.
    const std::vector<unsigned char> before = pattern();
    const QImage shown = preview();
    remark();
    pickPreset(2);
    EXPECT_EQ(count(logged(), "ALERT: "), 1) << logged();
    EXPECT_EQ(count(logged(), "setting glow pattern to"), 0);
    EXPECT_EQ(pattern(), before);
    EXPECT_EQ(preview(), shown);
    EXPECT_EQ(box->currentIndex(), 0);

    // The first cell stands for the built-in pattern: its own file is not read.
    remark();
    pickPreset(0);
    EXPECT_EQ(count(logged(), "setting glow pattern to"), 0) << logged();
    EXPECT_FALSE(doc.hasCustomGlow);
    // The first cell here is A.png, which is 16 pixels wide; a width of 256 shows that the
    // built-in pattern came back instead.
    EXPECT_EQ(doc.mGlowPatternWidth, 256);
    EXPECT_EQ(doc.mGlowPatternHeight, 256);
    EXPECT_EQ(box->currentIndex(), 0);

    // Without the folder only the caption is left.
    removePresetFolder();
    ro->updateInterfaceForCurrentVersion();
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0).toStdString(), "Preset Glow...");
    // With no presets there is no grid cell left to be selected, which the box reports as -1.
    EXPECT_EQ(box->getGridSelection(), -1);
}

// The shipped presets: "Default.png" first and equal to the built-in pattern byte for byte; every
// preset a 256 x 256 opaque grey picture that is black at its border.
TEST_F(GlowPage, ShippedPresetsStartWithTheBuiltInPattern) {
    removePresetFolder();
    fs::create_directory_symlink(rt::shippedResources() + "/Glows", presetFolder());
    ro->updateInterfaceForCurrentVersion();
    RQGridComboBox* box = g->mTemplatesBox;
    ASSERT_GE(box->count(), 8) << "caption, Default and six or more patterns";
    EXPECT_EQ(box->itemText(1).toStdString(), "Default");

    app().buildGlowTexture();
    const std::vector<unsigned char> builtIn = pattern();
    int width = 0, height = 0;
    // The loader hands over an array of four bytes per pixel that the caller frees with delete[].
    unsigned char* file = Util::loadImge("./Resources/Glows/Default.png", width, height);
    ASSERT_NE(file, nullptr);
    // Both sizes must be certain before the memcmp, which reads as many bytes as the built-in
    // pattern has; a smaller picture would be read past its end.
    ASSERT_EQ(width, 256);
    ASSERT_EQ(height, 256);
    EXPECT_EQ(std::memcmp(file, builtIn.data(), builtIn.size()), 0);
    delete[] file;

    // Starts at 1 to skip the caption, so box item i is grid item i - 1: item 6 is grid item 5, at
    // row 2, column 1.
    for (int i = 1; i < box->count(); ++i) {
        const std::string name = box->itemText(i).toStdString();
        SCOPED_TRACE(name);
        EXPECT_FALSE(box->table()->item((i - 1) / 4 + 1, (i - 1) % 4)->icon().isNull());
        unsigned char* p = Util::loadImge("./Resources/Glows/" + name + ".png", width, height);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(width, 256);
        EXPECT_EQ(height, 256);
        int notGrey = 0, lit = 0, litBorder = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* px = p + (std::size_t(y) * width + x) * 4;
                if (px[0] != px[1] || px[1] != px[2] || px[3] != 255) ++notGrey;
                // Red alone is enough to tell lit from black, since any pixel whose channels
                // differ is already counted in notGrey. More than 1000 lit pixels out of 65536
                // rules out an empty picture.
                if (px[0] > 0) ++lit;
                if (px[0] > 0 && (x == 0 || y == 0 || x == width - 1 || y == height - 1)) ++litBorder;
            }
        EXPECT_EQ(notGrey, 0);
        EXPECT_GT(lit, 1000);
        EXPECT_EQ(litBorder, 0);
        delete[] p;
    }
    // Takes the link away and has the page list its presets again, so that the box does not keep
    // entries for files that can no longer be reached.
    removePresetFolder();
    ro->updateInterfaceForCurrentVersion();
}

// ---- Preview and Load Glow Map --------------------------------------------------------------

TEST_F(GlowPage, PreviewShowsThePatternScaledToTheLabel) {
    // Brings back the built-in pattern, on which the brightness figures below depend.
    ro->restoreGlow();
    QImage shown = preview();
    ASSERT_EQ(shown.size(), QSize(128, 128));
    const QRgb centre = shown.pixel(64, 64);
    // The margin of 4 allows for rounding when 256 pixels are scaled down to 128.
    EXPECT_NEAR(qRed(centre), 63, 4);
    EXPECT_EQ(qRed(centre), qBlue(centre));
    // The built-in pattern's brightest ring, at radius 70 of 256, is 35 pixels out at this size.
    EXPECT_GE(qRed(shown.pixel(64 + 35, 64)), 240);
    EXPECT_GE(qRed(shown.pixel(64, 64 - 35)), 240);
    EXPECT_LE(qRed(shown.pixel(2, 2)), 4) << "outside the glow";

    // A picture of one grey shows as that grey.
    zt::TempDir dir;
    writeGreyPng(dir.file("grey.png"), 20, 20, 180);
    // The variable stands in for the user's choice in the file dialog, so it must be set before
    // the button is clicked.
    setenv("ZONELS_FILE_ANSWER", dir.file("grey.png").c_str(), 1);
    g->mLoadGlowButton->click();
    shown = preview();
    EXPECT_NEAR(qRed(shown.pixel(64, 64)), 180, 4);
    unsetenv("ZONELS_FILE_ANSWER");
    ro->restoreGlow();
}

TEST_F(GlowPage, LoadGlowMapTakesAnyFileToTheImageLoader) {
    zt::TempDir dir;
    writeGreyPng(dir.file("map.png"), 12, 10, 90);
    zt::writeFile(dir.file("notes.txt"), "plain text");
    struct Case {
        std::string answer;  // the file dialog's answer; empty is Cancel
        bool loads;
        int alerts;
    };
    const Case cases[] = {
        {dir.file("map.png"), true, 0},
        {dir.file("notes.txt"), false, 1},
        {dir.file("missing.png"), false, 1},
        {"", false, 0},
    };
    DocData& doc = app().docData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Clears the custom pattern of the case before; otherwise hasCustomGlow could still be
        // true from the map that loaded and the failing cases would prove nothing.
        ro->restoreGlow();
        const std::vector<unsigned char> before = pattern();
        remark();
        // The answer's line count starts again when the value changes: a case-unique prefix.
        setenv("ZONELS_FILE_ANSWER", (c.answer + "\n").c_str(), 1);
        g->mLoadGlowButton->click();
        const std::string log = logged();
        // The dialog must be opened exactly once in every case, Cancel included; Cancel differs
        // from a failed load by raising no alert.
        EXPECT_EQ(count(log, "FILE DIALOG: Open Document"), 1) << log;
        EXPECT_EQ(count(log, "ALERT: "), c.alerts) << log;
        if (c.loads) {
            EXPECT_EQ(count(log, "Opened glow image " + c.answer), 1);
            EXPECT_TRUE(doc.hasCustomGlow);
            EXPECT_EQ(doc.mGlowPatternWidth, 12);
            // The map is 12 x 10, so the height grows to the longer side.
            EXPECT_EQ(doc.mGlowPatternHeight, 12) << "padded to a square";
        } else {
            EXPECT_FALSE(doc.hasCustomGlow);
            // A file that cannot be read must leave the pattern untouched byte for byte, not half
            // replaced or cleared.
            EXPECT_EQ(pattern(), before);
        }
        unsetenv("ZONELS_FILE_ANSWER");
    }
    ro->restoreGlow();
}

// ---- Layout ------------------------------------------------------------------------------------

// The preview sits beside "Load Glow Map" and "Preset Glow...": with a gap between them, so that
// it covers no edge of either, and the boxes are fully on the page.
TEST_F(GlowPage, PreviewLeavesRoomForTheButtonsBesideIt) {
    ASSERT_TRUE(wt::showPanelPage(2)) << "the Glow page is not shown";
    QWidget* page = ro->mGlowPage;
    // Positions and sizes are only settled once the widgets are shown, so measuring before this
    // could give rectangles from before the layout.
    ASSERT_TRUE(wt::waitFor([&] { return g->mGlowPreview->isVisible() && g->mTemplatesBox->isVisible(); }));
    // Puts every rectangle into the page's coordinates. A widget's own geometry is relative to its
    // direct parent, and rectangles from different parents cannot be compared.
    auto onPage = [&](QWidget* child) { return QRect(child->mapTo(page, QPoint(0, 0)), child->size()); };
    const QRect preview = onPage(g->mGlowPreview);
    EXPECT_EQ(preview.size(), QSize(128, 128));
    for (QWidget* control : {static_cast<QWidget*>(g->mTemplatesBox), static_cast<QWidget*>(g->mLoadGlowButton)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect box = onPage(control);
        // The preview is widened by 4 pixels on each side, which asks for at least that much free
        // space. If its last column is 227, a box starting at 231 fails and one starting at 232
        // passes.
        EXPECT_FALSE(preview.adjusted(-4, -4, 4, 4).intersects(box))
            << "preview " << preview.x() << "," << preview.y() << " " << preview.width() << "x" << preview.height()
            << " box " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        EXPECT_TRUE(page->rect().contains(box));
    }
    // The preview stays in line with the page's other controls on the left.
    EXPECT_GE(preview.left(), onPage(g->mGlowEnabledBox).left());
}

}  // namespace
