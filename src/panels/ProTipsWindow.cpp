/*
 * Loads the tips from an XML file, filters them by running version and by platform tag, and shows
 * them one at a time in a floating window. The constructor reads the file and then picks the tip
 * to open with. The tip index, the tip list and the time spent on the tip are the shared state.
 * The buttons change the index and call tipWasChanged, which restarts the slide show, refills the
 * labels and stores the following index in the preferences. The picture changes through update,
 * which hands a new file name to setCurrentImage.
 */
#include "panels/ProTipsWindow.h"

#include "ui_ProTipDialog.h"

#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilVersion.h"
#include "foundation/UtilXML.h"

#include <tinyxml.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPoint>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool sameName(const char* a, const char* b) { return a && b && QString::fromLatin1(a).compare(QString::fromLatin1(b), Qt::CaseInsensitive) == 0; }

// Searching resumes after the inserted text, so a replacement that contains the searched word is
// not expanded again. The searched word must not be empty, or the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The text of an element and of its children, as TinyXML keeps it (so rich text inside "text"
// written as elements is kept as markup).
std::string innerText(const TiXmlElement* element) {
    std::string out;
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (child->ToText()) {
            out += child->Value();
        } else if (child->ToElement()) {
            // Stream printing leaves out indentation and line breaks, so a nested element comes
            // back as compact markup with its whole subtree. Comments match neither branch and are
            // dropped.
            TiXmlPrinter printer;
            printer.SetStreamPrinting();
            child->Accept(&printer);
            out += printer.CStr();
        }
    }
    return out;
}

// A decimal number, truncated; -1 when the text is no number.
int versionNumber(const std::string& text) {
    // The end pointer tells a full number from a partial one: "12.9" gives 12 and "12 " gives 12,
    // but "12abc" and an empty text give -1. The range test comes before the cast because
    // converting a double that does not fit an int is undefined.
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || errno != 0 || !std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) return -1;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end != '\0') return -1;
    return static_cast<int>(value);
}

// The centre of the picture area, taken once per process.
bool gHaveImageCenter = false;
// Measured in setCurrentImage before the area is first resized there. A window made later in the
// same process reuses this point.
QPoint gImageCenter;

}  // namespace

// Takes one duration after another off t until nothing is left. With two pictures of 1.5 s, t =
// 2.0 leaves 0.5 after the first and -1.0 after the second, so the second is due; t = 3.2 comes
// round to the first again. The step limit also ends the loop when the durations add up to zero.
std::string StartupTip::imageAtTime(float t) const {
    if (images.empty()) return "";
    for (int step = 0; step < 1000; ++step) {
        const TipImage& image = images[static_cast<std::size_t>(step) % images.size()];
        t -= image.duration;
        if (t <= 0.0f) return image.file;
    }
    return images.back().file;
}

std::string ProTipsWindow::tipsFile() { return "Resources/StartupTips.xml"; }

ProTipsWindow::ProTipsWindow(QWidget* parent) : QDockWidget(parent), ui(new Ui_ProTipDialog) {
    ui->setupUi(this);
    setFloating(true);
    setAllowedAreas(Qt::NoDockWidgetArea);
    // Over the middle of the main window, not over its menu bar.
    if (parent) move(parent->geometry().center() - QPoint(width() / 2, height() / 2));
    // The connections are made before the check box is set below, so setChecked may already call
    // checkBox, which then stores the same value back.
    connect(ui->mPrevTipButton, &QToolButton::clicked, this, &ProTipsWindow::prevTip);
    connect(ui->mNextTipButton, &QToolButton::clicked, this, &ProTipsWindow::nextTip);
    connect(ui->mHideBox, &QPushButton::clicked, this, &ProTipsWindow::hide);
    connect(ui->mShowTipsBox, &QCheckBox::stateChanged, this, &ProTipsWindow::checkBox);

    Prefs& prefs = Prefs::instance();
    mCurrentImage = "";
    mTips.clear();
    ui->mShowTipsBox->setChecked(prefs.showTipsAtStartup);
    mCurrentTip = prefs.currentStartupTip;
    readTips();
    std::printf("now startup tip %i\n", mCurrentTip);
    std::fflush(stdout);
    // After a failed load readTips returns without showing anything, so this call is what displays
    // the error tip. After a good load it repeats the display for the same index.
    if (!mTips.empty()) {
        mCurrentTip = wrapped(mCurrentTip);
        tipWasChanged();
        Loggin::instance()(LogLevel::Info, "current tip at startup:  %i, show = %i\n", mCurrentTip,
                           int(prefs.showTipsAtStartup));
        // On the first launch of a version its first new tip takes the place of the stored one,
        // and tipWasChanged then stores the index after it, so later runs go on from there.
        if (ZonelApp::instance().mFirstLaunchOfVersion && mFirstTipOfVersion != -1) {
            mCurrentTip = mFirstTipOfVersion;
            tipWasChanged();
        }
    }
}

ProTipsWindow::~ProTipsWindow() { delete ui; }

// The remainder of a negative number is negative in C++, hence the added count: with 5 tips, -1
// gives -1, then 4, and 5 gives 0. The wide parameter lets callers add or subtract 1 without
// overflow.
int ProTipsWindow::wrapped(long long index) const {
    const long long count = static_cast<long long>(mTips.size());
    return static_cast<int>(((index % count) + count) % count);
}

// Appends to mTips, so the list must be empty beforehand. The parsed document is owned here and
// freed on return; the tips keep copies of its text.
void ProTipsWindow::readTips() {
    ScopedBlock block("ProTipsWindow::readTips");
    Loggin& log = Loggin::instance();
    mFirstTipOfVersion = -1;
    std::unique_ptr<TiXmlDocument> doc(Util::loadXmlFile(tipsFile()));
    if (!doc) {
        log(LogLevel::Error, "Couldn't find the startup tips file!\n");
        // The error becomes an ordinary tip without pictures, so the window still has something to
        // show and the index arithmetic has a count above 0.
        StartupTip error;
        error.text = "Zonels couldn't load the startup tips file.  There might be a typo or other syntax error in it ):  ";
        mTips.push_back(error);
        return;
    }
    const int running = Util::getVersionCombined();
    TiXmlElement* root = doc->FirstChildElement("startuptips");
    for (TiXmlElement* item = root ? root->FirstChildElement() : nullptr; item; item = item->NextSiblingElement()) {
        if (!sameName(item->Value(), "tip")) {
            log(LogLevel::Warn, "ProTips doesn't know what to do with XML tag %s\n", item->Value());
            continue;
        }
        StartupTip tip;
        if (const char* name = item->Attribute("name")) tip.name = name;
        // A flag rather than an early exit, so the remaining children are still walked and unknown
        // tags in a dropped tip are still logged.
        bool dropped = false;
        int minVersion = -1;
        for (TiXmlElement* child = item->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const char* tag = child->Value();
            if (sameName(tag, "image")) {
                StartupTip::TipImage image;
                // Tag names checked through sameName ignore case, but this lookup does not. An
                // image without a file name stays in the list and takes its turn as an empty
                // picture.
                if (TiXmlElement* file = child->FirstChildElement("file"))
                    image.file = innerText(file);
                else
                    log(LogLevel::Warn,
                        "ProTips Tip Image can't find a filename!  Make sure \"file\" is typed all in lowercase.\n");
                tip.images.push_back(image);
            } else if (sameName(tag, "text")) {
                std::string text = innerText(child);
                // The markers are replaced after the markup has been put together, so they also
                // work inside nested elements.
                replaceAll(text, "$CMDKEY", "Ctrl");
                replaceAll(text, "$ALTKEY", "Alt");
                replaceAll(text, "$PNLWINDOWNAME", "Render Settings Window");
                tip.text = text;
            } else if (sameName(tag, "minVersion")) {
                // An unreadable number gives -1, the same as a tip with no minVersion.
                minVersion = versionNumber(innerText(child));
                if (minVersion > running) dropped = true;
            } else if (sameName(tag, "windowsOnly")) {
                // The mere presence of the tag drops the tip; its content is not read.
                dropped = true;
            } else if (sameName(tag, "macOnly")) {
                // accepted; the tip stays
            } else {
                log(LogLevel::Warn, "ProTips Tip doesn't know what to do with XML tag %s\n", tag);
            }
        }
        if (dropped) continue;
        mTips.push_back(tip);
        // Indexes count the kept tips alone, so this is taken after the push: if seven tips were
        // kept before, the first one made for the running version gets index 7.
        if (minVersion == running && mFirstTipOfVersion == -1) mFirstTipOfVersion = static_cast<int>(mTips.size()) - 1;
    }
    log(LogLevel::Echo, "First tip for this version:  %i\n", mFirstTipOfVersion);
    tipWasChanged();
}

void ProTipsWindow::tipWasChanged() {
    if (mTips.empty()) return;
    // The time and the index are settled before update(0) runs, so it picks the opening picture of
    // the new tip.
    mTipTime = 0.0f;
    mCurrentTip = wrapped(mCurrentTip);
    update(0.0f);
    Prefs& prefs = Prefs::instance();
    // Stored without wrapping: on the last of 5 tips this is 5, which the next window wraps to 0.
    prefs.currentStartupTip = mCurrentTip + 1;
    prefs.setCallback();
    const StartupTip& tip = mTips[static_cast<std::size_t>(mCurrentTip)];
    ui->mTextField->setText(QString::fromLatin1(tip.text.data(), qsizetype(tip.text.size())));
    ui->mTitleText->setText(QString::fromLatin1(tip.name.data(), qsizetype(tip.name.size())));
    ui->mTipNumber->setText(QString::asprintf("%i/%i", mCurrentTip + 1, int(mTips.size())));
    // The width follows the opening picture and holds for the whole tip, so the window does not
    // change width during a slide show. Equal minimum and maximum keep the user from altering it.
    const int width = tip.imageAtTime(0.0f).empty() ? 216 : 580;
    setMinimumWidth(width);
    setMaximumWidth(width);
}

void ProTipsWindow::nextTip() {
    Loggin::instance()(LogLevel::Info, "Protip next tip!\n");
    if (mTips.empty()) return;
    mCurrentTip = wrapped(static_cast<long long>(mCurrentTip) + 1);
    tipWasChanged();
}

// From the first of 5 tips the index becomes -1 and wraps to 4. The check for an empty list must
// come first, as wrapped divides by the count.
void ProTipsWindow::prevTip() {
    Loggin::instance()(LogLevel::Info, "Protip previous tip!!\n");
    if (mTips.empty()) return;
    mCurrentTip = wrapped(static_cast<long long>(mCurrentTip) - 1);
    tipWasChanged();
}

// Does little on most ticks: the style sheet and the image file are touched when the due name
// differs from the one shown. Inside this class the name hides QWidget::update.
void ProTipsWindow::update(float seconds) {
    if (mTips.empty()) return;
    mTipTime += seconds;
    mCurrentTip = wrapped(mCurrentTip);
    const std::string file = mTips[static_cast<std::size_t>(mCurrentTip)].imageAtTime(mTipTime);
    if (file != mCurrentImage) setCurrentImage(file);
}

void ProTipsWindow::setCurrentImage(std::string file) {
    if (file == mCurrentImage) return;
    // The object name in the selector confines the background to this widget, so its children do
    // not inherit the picture.
    QWidget* area = ui->mImageWidget;
    // No picture: no image url at all (an empty one makes the style engine warn of a missing file).
    area->setStyleSheet(file.empty() ? QString("#%1{}\n").arg(area->objectName())
                                     : QString::asprintf("#%s{background-image: url(Resources/%s);}\n",
                                                         area->objectName().toLocal8Bit().constData(), file.c_str()));
    // Recorded before loading, so a missing picture is logged once and not tried again at each
    // tick.
    mCurrentImage = file;
    QSize size(0, 0);
    if (!file.empty()) {
        const QImage image(QString::fromStdString("Resources/" + file));
        if (image.isNull()) {
            Loggin::instance()(LogLevel::Warn, "Couldn't find the image resources/%s\n", file.c_str());
            return;
        }
        size = image.size();
    }
    // Must precede the size changes below, which would shift the measured centre.
    if (!gHaveImageCenter) {
        gImageCenter = area->pos() + QPoint(area->width() / 2, area->height() / 2);
        gHaveImageCenter = true;
    }
    // The fixed size matches the picture, so the background is neither tiled nor cut. With the
    // centre at x = 290, a picture 300 wide starts at 140. Without a picture the area shrinks to
    // nothing.
    area->setMinimumSize(size);
    area->setMaximumSize(size);
    area->setGeometry(gImageCenter.x() - size.width() / 2, gImageCenter.y() - size.height() / 2, size.width(),
                      size.height());
    area->repaint();
    repaint();
}

void ProTipsWindow::checkBox(int state) {
    Loggin::instance()(LogLevel::Info, "Protip checkbox!  %i\n", state);
    Prefs::instance().showTipsAtStartup = state != Qt::Unchecked;
    Prefs::instance().setCallback();
}

bool ProTipsWindow::event(QEvent* event) {
    // The flag is cleared first, so one request leads to one activation. The timer is bound to
    // this window and does not fire once it is destroyed; by the time it runs the window may be
    // hidden or another dialog open, and then nothing is raised.
    if (event->type() == QEvent::WindowUnblocked && mActivateWhenUnblocked) {
        mActivateWhenUnblocked = false;
        // After the window manager has handed the front back on the dialog's closing.
        QTimer::singleShot(0, this, [this] {
            if (!isVisible() || QApplication::activeModalWidget()) return;
            raise();
            activateWindow();
        });
    }
    return QDockWidget::event(event);
}

void ProTipsWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad carries the keypad modifier, which is masked out here.
        // Combinations with other modifiers go to the base class.
        if (event->modifiers() & ~Qt::KeypadModifier) break;
        ui->mHideBox->click();
        return;
    case Qt::Key_Escape:
        if (event->modifiers() != Qt::NoModifier) break;
        hide();
        return;
    default:
        break;
    }
    QDockWidget::keyPressEvent(event);
}

// Reached however the window is hidden, be it by button, Escape or its title bar, so the next run
// starts after the tip last seen.
void ProTipsWindow::hideEvent(QHideEvent* event) {
    if (!mTips.empty()) {
        Prefs::instance().currentStartupTip = mCurrentTip + 1;
        Prefs::instance().setCallback();
    }
    QDockWidget::hideEvent(event);
}
