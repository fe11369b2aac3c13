// The floating panel as the user sees it with the shipped style sheets: every page and every
// mode's settings panel shows all its controls whole inside the panel, no text is cut, the five
// tabs show without scroll arrows, highlighted rows of drop-down lists and lists are readable,
// disabled controls look disabled, and the panel is a tool window of the main window.
#include "core/render_fixture.h"

#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Prefs.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "mainwindow/WindowFixture.h"
#include "panels/PNLItem.h"
#include "panels/RGBPicker.h"
#include "panels/RQComboBox.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rt::app;
using wt::laidOut;
using wt::shownWhole;
using wt::waitFor;
using wt::window;

// A left click at a point of a widget.
void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at); }

std::string nameOf(const QWidget* w) {
    std::string name = w->metaObject()->className();
    name += " '" + w->objectName().toStdString() + "'";
    if (const auto* label = qobject_cast<const QLabel*>(w)) name += " \"" + label->text().toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) name += " \"" + button->text().toStdString() + "\"";
    return name;
}

// The text a button or label shows, without its mnemonic marks.
QString shownText(QString text) {
    text.replace("&&", "\x01");
    text.remove('&');
    text.replace("\x01", "&");
    return text;
}

// Widgets whose children are their own business (the parts of a spin box, a combo box, a list).
bool isComposite(const QWidget* w) {
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QTabBar*>(w);
}

// A widget that only holds others: its own area may reach past the panel's edge as long as
// what it holds does not (the empty panel of a mode without settings counts too).
bool isContainer(const QWidget* w) {
    const QString kind = w->metaObject()->className();
    if (kind == "QWidget" || kind == "ZonelDrawerWidget") return true;
    if (kind == "QFrame") return static_cast<const QFrame*>(w)->frameShape() == QFrame::NoFrame;
    return false;
}

// The reasons why the controls of the panel's shown page are not all whole: a visible control
// outside the part of the panel its parents show or covered by a sibling, or a text wider or
// taller than its control.
std::vector<std::string> cutControls(ROWindow* panel) {
    std::vector<std::string> faults;
    const QRect panelRect = panel->rect();
    std::vector<std::pair<QWidget*, QRect>> todo{{panel->mCurrentPage, panelRect}};
    while (!todo.empty()) {
        auto [parent, clip] = todo.back();
        todo.pop_back();
        // Controls side by side must not cover one another (a later one hides what it covers).
        std::vector<std::pair<QWidget*, QRect>> placed;
        for (QObject* object : parent->children()) {
            auto* w = qobject_cast<QWidget*>(object);
            if (!w || w->isWindow() || !w->isVisibleTo(panel) || isContainer(w)) continue;
            const QRect rect(w->mapTo(panel, QPoint(0, 0)), w->size());
            for (const auto& [other, otherRect] : placed)
                if (rect.intersects(otherRect)) faults.push_back(nameOf(w) + " covers " + nameOf(other));
            placed.emplace_back(w, rect);
        }
        for (QObject* object : parent->children()) {
            auto* w = qobject_cast<QWidget*>(object);
            if (!w || w->isWindow() || !w->isVisibleTo(panel)) continue;
            const QRect rect(w->mapTo(panel, QPoint(0, 0)), w->size());
            if (!clip.contains(rect) && !isContainer(w)) {
                std::ostringstream out;
                out << nameOf(w) << " at " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height()
                    << " outside " << clip.x() << "," << clip.y() << " " << clip.width() << "x" << clip.height();
                faults.push_back(out.str());
            }
            const QFontMetrics metrics(w->font());
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty() && label->pixmap().isNull()) {
                const QRect inside = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                                    -label->margin());
                bool fits = true;
                if (label->wordWrap()) {
                    fits = label->heightForWidth(label->width()) <= label->height();
                } else if (label->textFormat() == Qt::RichText ||
                           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
                    QTextDocument doc;
                    doc.setDefaultFont(label->font());
                    doc.setDocumentMargin(0);
                    doc.setHtml(label->text());
                    fits = doc.idealWidth() <= inside.width() + 1;
                } else {
                    const QStringList lines = label->text().split('\n');
                    int widest = 0;
                    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(shownText(line)));
                    fits = widest <= inside.width() &&
                           metrics.height() + (lines.size() - 1) * metrics.lineSpacing() <= inside.height() + 2;
                }
                if (!fits) faults.push_back(nameOf(w) + " is cut: " + std::to_string(label->width()) + "x" +
                                            std::to_string(label->height()));
            }
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty() &&
                                                                  !qobject_cast<QToolButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                option.icon = button->icon();
                option.iconSize = button->iconSize();
                QStyle::SubElement element = QStyle::SE_PushButtonContents;
                if (qobject_cast<QCheckBox*>(w)) element = QStyle::SE_CheckBoxContents;
                if (qobject_cast<QRadioButton*>(w)) element = QStyle::SE_RadioButtonContents;
                const QRect contents = button->style()->subElementRect(element, &option, button);
                int need = metrics.horizontalAdvance(shownText(button->text()));
                if (!button->icon().isNull()) need += button->iconSize().width() + 4;
                if (need > contents.width() || metrics.ascent() > contents.height())
                    faults.push_back(nameOf(w) + " shows its text in " + std::to_string(contents.width()) + "x" +
                                     std::to_string(contents.height()) + ", needs " + std::to_string(need));
            }
            if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable() && !combo->currentText().isEmpty()) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.currentText = combo->currentText();
                option.currentIcon = combo->itemIcon(combo->currentIndex());
                option.iconSize = combo->iconSize();
                option.frame = combo->hasFrame();
                option.subControls = QStyle::SC_All;
                const QRect field =
                    combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
                int need = metrics.horizontalAdvance(combo->currentText());
                if (!option.currentIcon.isNull()) need += combo->iconSize().width() + 4;
                if (need > field.width())
                    faults.push_back(nameOf(w) + " \"" + combo->currentText().toStdString() + "\" shows its text in " +
                                     std::to_string(field.width()) + ", needs " + std::to_string(need));
            }
            if (!isComposite(w)) todo.emplace_back(w, clip.intersected(rect));
        }
    }
    return faults;
}

// Every tab whole inside the tab bar, the tab bar inside the panel, no scroll arrows.
std::vector<std::string> hiddenTabs(ROWindow* panel, QTabWidget* tabs) {
    std::vector<std::string> faults;
    QTabBar* bar = tabs->tabBar();
    const QRect barInPanel(bar->mapTo(panel, QPoint(0, 0)), bar->size());
    if (!panel->rect().contains(barInPanel)) faults.push_back("the tab bar reaches outside the panel");
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->rect().contains(bar->tabRect(i))) faults.push_back("tab " + bar->tabText(i).toStdString() + " is cut");
        if (bar->tabText(i) != tabs->tabText(i)) faults.push_back("tab " + std::to_string(i) + " is elided");
    }
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
        if (arrow->isVisible()) faults.push_back("the tab bar shows scroll arrows");
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "  " + line + "\n";
    return out;
}

double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The contrast ratio between the commonest colour of an area (its background) and the colour
// in it that differs most from that (its text).
double textContrast(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.empty()) return 0;
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    const double lb = luminance(background);
    double best = 1;
    for (const auto& [colour, n] : counts) {
        const double l = luminance(colour);
        best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
    }
    return best;
}

// The text part of a list row: the row without its icon at the left.
QRect textPart(QAbstractItemView* view, const QModelIndex& index) {
    QRect row = view->visualRect(index);
    const int icon = view->iconSize().width() > 0 ? std::min(view->iconSize().width() + 8, row.width() / 2) : 0;
    return row.adjusted(icon, 1, -1, -1);
}

class PanelFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (window()) return;
        rt::environment();
        for (const char* name : {"stylesheet.qss", "MacStylesheet.qss", "RGBPicker.qss"})
            zt::writeFile(rt::environment().work + "/resources/" + name,
                          zt::readFile(rt::shippedResources() + "/" + name));
        // The pointer that hovers over list rows is the display's own.
        ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start";
    }
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        ASSERT_NE(w->mFloater, nullptr);
        w->mFloater->show();
        ASSERT_TRUE(waitFor([&] { return shownWhole(w->mFloater); })) << "the panel did not come up";
    }
    // The shown panel with that page, fitted to it and laid out.
    bool showsPage(int index) const {
        return w->mFloaterTabs->currentIndex() == index && w->mFloater->mCurrentPage &&
               w->mFloater->mCurrentPage->isVisible() && w->mFloater->size() == w->mFloater->maximumSize() &&
               shownWhole(w->mFloater);
    }
    void showTab(int index) {
        // The user's click on the tab.
        QTabBar* bar = w->mFloaterTabs->tabBar();
        click(bar, bar->tabRect(index).center());
        ASSERT_TRUE(waitFor([&] { return showsPage(index); })) << "tab " << index << " did not show";
    }
    // Picks a mode in the Modes page's box, with the keyboard as the user may.
    void pickMode(int index) {
        w->mRenderOptions->mModeBox->setCurrentIndex(index);
        ASSERT_TRUE(waitFor([&] {
            const QWidget* panel = app().mDrawers[static_cast<std::size_t>(index)]->getUIWidget();
            return app().mCurrentDrawer == index && (!panel || panel->isVisible()) && showsPage(1);
        })) << "mode " << index << " did not show";
    }

    MainWindow* w = nullptr;
};

TEST_F(PanelFit, EveryPageShowsAllItsControlsWholeAndAllFiveTabs) {
    for (int tab : {0, 1, 2, 3, 4}) {
        showTab(tab);
        ASSERT_EQ(w->mFloaterTabs->currentIndex(), tab);
        EXPECT_TRUE(w->mFloater->mCurrentPage->isVisible());
        const auto cut = cutControls(w->mFloater);
        EXPECT_TRUE(cut.empty()) << "tab " << tab << ":\n" << joined(cut);
        const auto tabs = hiddenTabs(w->mFloater, w->mFloaterTabs);
        EXPECT_TRUE(tabs.empty()) << "tab " << tab << ":\n" << joined(tabs);
    }
}

TEST_F(PanelFit, EveryModesPanelShowsAllItsControlsWhole) {
    showTab(1);
    const int modes = static_cast<int>(app().mDrawers.size());
    ASSERT_GE(modes, 8);
    for (int i = 0; i < modes; ++i) {
        pickMode(i);
        ASSERT_EQ(app().mCurrentDrawer, i);
        const std::string name = app().mDrawers[static_cast<std::size_t>(i)]->getName();
        const auto cut = cutControls(w->mFloater);
        EXPECT_TRUE(cut.empty()) << name << ":\n" << joined(cut);
        EXPECT_TRUE(hiddenTabs(w->mFloater, w->mFloaterTabs).empty()) << name;
    }
    pickMode(0);
}

TEST_F(PanelFit, TexturePageShowsItsControlsWholeEnabledOrNot) {
    showTab(4);
    auto* enabled = w->mRenderOptions->mTextureTab->findChild<QCheckBox*>("mTextureEnabledBox");
    ASSERT_NE(enabled, nullptr);
    for (int i = 0; i < 2; ++i) {
        const bool was = enabled->isChecked();
        click(enabled, QPoint(8, enabled->height() / 2));
        ASSERT_TRUE(waitFor([&] { return enabled->isChecked() != was && laidOut(w->mFloater); }));
        const auto cut = cutControls(w->mFloater);
        EXPECT_TRUE(cut.empty()) << "enabled " << enabled->isChecked() << ":\n" << joined(cut);
    }
}

// However many textures the palette holds and however many rows it may show, the preview, its
// hint and Reset Pan are whole inside the panel, the panel is on the screen, and the user's click
// reaches Reset Pan.
TEST_F(PanelFit, TexturePageShowsThePreviewAndResetPanForAnyNumberOfTextures) {
    showTab(4);
    TextureTab* page = w->mRenderOptions->mTextureTab;
    auto* enabled = page->findChild<QCheckBox*>("mTextureEnabledBox");
    auto* details = page->findChild<QCheckBox*>("mAdvancedBox");
    auto* reset = page->findChild<QPushButton*>("mResetPanButton");
    QWidget* preview = reset ? reset->parentWidget() : nullptr;  // the frame of the preview
    QLabel* hint = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == "Click and drag to pan.") hint = label;
    ASSERT_TRUE(enabled && details && reset && preview && hint);
    for (QCheckBox* box : {enabled, details})
        if (!box->isChecked()) click(box, QPoint(8, box->height() / 2));
    ASSERT_TRUE(waitFor([&] { return enabled->isChecked() && details->isChecked() && laidOut(w->mFloater); }));

    Texturer& library = *app().mTexturer;
    const std::size_t before = library.textures.size();
    Prefs& prefs = Prefs::instance();
    const int columns = prefs.textureCols;
    const int rows = prefs.textureRows;
    const struct {
        int textures;
        int rows;  // the palette's most rows shown, as the preferences set it
    } cases[] = {{13, 4}, {20, 4}, {20, 99}, {100, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textures << " textures, " << c.rows << " rows");
        prefs.textureCols = 4;
        prefs.textureRows = c.rows;
        while (int(library.textures.size()) < c.textures) library.addImage("");
        page->updateTextures();
        ASSERT_TRUE(waitFor([&] { return showsPage(4) && page->height() == page->minimumHeight(); }));
        const auto cut = cutControls(w->mFloater);
        EXPECT_TRUE(cut.empty()) << joined(cut);
        const QRect area = w->mFloater->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(w->mFloater->frameGeometry()))
            << "the panel " << w->mFloater->frameGeometry().height() << " high at " << w->mFloater->y();
        for (QWidget* part : {preview, static_cast<QWidget*>(hint), static_cast<QWidget*>(reset)}) {
            const QRect inPanel(part->mapTo(w->mFloater, QPoint(0, 0)), part->size());
            EXPECT_TRUE(part->isVisible() && w->mFloater->rect().contains(inPanel)) << nameOf(part);
        }

        Texturer::Zonture& shown = library.textures[std::size_t(library.current)];
        shown.panX = 3.0f;
        shown.panY = 2.0f;
        // Where the pointer goes, the button is on top.
        const QPoint centre = reset->rect().center();
        EXPECT_EQ(QApplication::widgetAt(reset->mapToGlobal(centre)), reset);
        click(reset, centre);
        EXPECT_EQ(shown.panX, 0.5f);
        EXPECT_EQ(shown.panY, -0.5f);
    }
    while (library.textures.size() > before) library.removeTexture(int(library.textures.size()) - 1);
    prefs.textureCols = columns;
    prefs.textureRows = rows;
    page->updateTextures();
}

// The highlighted row of a shown combo box popup, and a row under the pointer: their text stands
// out from their background.
void expectReadablePopup(QComboBox* box, const std::string& what) {
    ASSERT_GE(box->count(), 2) << what;
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(wt::openPopup(box, view->window())) << what << ": the list did not drop down";
    const QModelIndex current = view->currentIndex().isValid() ? view->currentIndex() : view->model()->index(0, 0);
    view->setCurrentIndex(current);
    QImage shot = view->viewport()->grab().toImage();
    EXPECT_GE(textContrast(shot, textPart(view, current)), 3.0) << what << ": highlighted row";

    const QModelIndex other = view->model()->index(current.row() == 0 ? 1 : 0, 0);
    // The pointer moves onto the other row; the list follows it.
    QTest::mouseMove(view->viewport(), view->visualRect(other).center());
    ASSERT_TRUE(waitFor([&] { return view->viewport()->underMouse() && view->currentIndex() == other; }))
        << what << ": the row did not take the pointer";
    shot = view->viewport()->grab().toImage();
    EXPECT_GE(textContrast(shot, textPart(view, other)), 3.0) << what << ": row under the pointer";
    box->hidePopup();
    EXPECT_TRUE(waitFor([&] { return !view->isVisible(); })) << what;
}

TEST_F(PanelFit, HighlightedRowsOfDropDownListsAreReadable) {
    showTab(1);
    expectReadablePopup(w->mRenderOptions->mModeBox, "mode box");

    QFileDialog dialog(w, "Open", QString(), "Zonel files (*.znl);;Images (*.png *.jpg);;All files (*)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return shownWhole(&dialog); }));
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    expectReadablePopup(types, "file types");

    // The dialog's file list: the chosen row.
    auto* list = dialog.findChild<QAbstractItemView*>("listView");
    ASSERT_NE(list, nullptr);
    dialog.setDirectory(QString::fromStdString(rt::environment().work + "/resources"));
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; })) << "the folder lists nothing";
    const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
    list->setFocus();
    list->setCurrentIndex(first);
    ASSERT_TRUE(list->selectionModel()->isSelected(first));
    // The list lays its rows out on a later event; until then the row has no place to show.
    ASSERT_TRUE(waitFor([&] { return list->visualRect(first).isValid(); })) << "the row was not laid out";
    EXPECT_GE(textContrast(list->viewport()->grab().toImage(), textPart(list, first)), 3.0) << "file list";
    dialog.hide();
}

TEST_F(PanelFit, DisabledControlsLookDisabled) {
    showTab(4);
    TextureTab* page = w->mRenderOptions->mTextureTab;
    auto* enabled = page->findChild<QCheckBox*>("mTextureEnabledBox");
    auto* stuff = page->findChild<QWidget*>("mTextureStuff");
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(stuff, nullptr);
    if (!enabled->isChecked()) click(enabled, QPoint(8, enabled->height() / 2));
    ASSERT_TRUE(waitFor([&] { return stuff->isEnabled() && laidOut(w->mFloater); }));
    std::vector<QWidget*> controls;
    for (QWidget* c : stuff->findChildren<QWidget*>())
        if (c->isVisible() && (qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c) ||
                               qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSpinBox*>(c)) &&
            !(qobject_cast<QLabel*>(c) && qobject_cast<QLabel*>(c)->text().isEmpty()))
            controls.push_back(c);
    ASSERT_FALSE(controls.empty());
    std::vector<QImage> on;
    for (QWidget* c : controls) on.push_back(c->grab().toImage());

    click(enabled, QPoint(8, enabled->height() / 2));
    ASSERT_TRUE(waitFor([&] { return !stuff->isEnabled() && laidOut(w->mFloater); }));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QImage off = controls[i]->grab().toImage();
        EXPECT_NE(off, on[i]) << nameOf(controls[i]) << " looks the same disabled";
    }
    click(enabled, QPoint(8, enabled->height() / 2));
    EXPECT_TRUE(waitFor([&] { return stuff->isEnabled(); }));
}

// What the window manager reads of the panel's X window: a utility window (no taskbar entry)
// that belongs to the main window's X window (kept above it, hidden with it).
TEST_F(PanelFit, PanelIsAToolWindowOfTheMainWindow) {
    const std::string type = wt::xprop(w->mFloater, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << type;
    const std::string owner = wt::xprop(w->mFloater, "WM_TRANSIENT_FOR");
    std::ostringstream mainId;
    mainId << "window id # 0x" << std::hex << w->winId();
    EXPECT_NE(owner.find(mainId.str()), std::string::npos) << owner << " is not " << mainId.str();
}

}  // namespace
