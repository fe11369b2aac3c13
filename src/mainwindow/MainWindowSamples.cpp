// The sample picker (its form is ui/SampleDialog.ui) and the start-up update check.
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSamples.h"

#include "ui_SampleDialog.h"

#include "app/Startup.h"
#include "core/ZonelApp.h"
#include "foundation/DialogPlaces.h"
#include "foundation/ImageData.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/QTFileDownloader.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilPlatform.h"
#include "mainwindow/DocumentNames.h"
#include "panels/BackgroundDelegate.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QUrl>

namespace {

std::string& sampleFolder() {
    static std::string folder = "Resources/Samples/";
    return folder;
}

// The preview's box in the form; pictures are scaled to fit in it, keeping their shape, so that
// a tall one leaves the description below it room above the buttons.
constexpr int kPreviewWidth = 256;
constexpr int kPreviewHeight = 256;
constexpr int kColumnWidth = 140;
constexpr int kDescriptionGap = 8;

// The picture of an image file as a QImage; null when it cannot be read.
QImage loadPicture(const std::string& path) {
    ImageData image = Util::loadImage(path, false);
    QImage picture;
    if (image.loaded && image.bufferRaw)
        picture = QImage(image.bufferRaw, image.width, image.height, QImage::Format_RGBA8888).copy();
    image.destroy();
    return picture;
}

// The icon of a sample: its picture centred on a transparent square; empty without a picture.
QIcon sampleIcon(const std::string& path) {
    ImageData image = Util::loadImage(path, false);
    QIcon icon;
    if (image.loaded && image.bufferRaw) {
        int width = 0;
        int height = 0;
        unsigned char* padded = Util::padImageToAspectRatio(image.bufferRaw, image.width, image.height, 1.0f, width, height);
        if (padded) {
            icon = QIcon(QPixmap::fromImage(QImage(padded, width, height, QImage::Format_RGBA8888).copy()));
            delete[] padded;
        }
    }
    image.destroy();
    return icon;
}

// Reads a sample as an untitled document. The window names the document by the sample's name:
// its title and the save question must not name the file open before, which Save would not
// write (it asks for a new name).
void openSample(MainWindow& window, const std::string& path) {
    if (!window.readAfterQuestion(path, true)) return;
    const QString name = DocumentNames::documentTitle(path);
    window.showDocumentName(name, name);
}

// The whole text of a file, or nothing when it cannot be opened.
bool readText(const std::string& path, QString& text) {
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

}  // namespace

namespace Samples {

std::string folder() { return sampleFolder(); }

void setFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    sampleFolder() = folder;
}

}  // namespace Samples

void MainWindow::showSamplePicker() {
    ScopedBlock block("showSamplePicker");
    Loggin::instance()(LogLevel::Info, "Showing the sample picker\n");
    if (!mSampleDialog) {
        mSampleDialogUi = new Ui_SampleDialog();
        mSampleDialog = new QDialog(this);
        mSampleDialogUi->setupUi(mSampleDialog);
        DialogPlaces::keep(mSampleDialog, "SampleDialog");
        // The form's record goes with its dialog.
        Ui_SampleDialog* form = mSampleDialogUi;
        connect(mSampleDialog, &QObject::destroyed, [form] { delete form; });

        Ui_SampleDialog& f = *mSampleDialogUi;
        if (QPushButton* open = f.buttonBox->button(QDialogButtonBox::Ok)) open->setText("Open");
        f.mSampleList->setItemDelegate(new BackgroundDelegate(f.mSampleList));
        f.mDescription->setOpenExternalLinks(false);
        connect(f.mDescription, &QLabel::linkActivated, [](const QString& link) { Util::openURL(link.toStdString()); });

        connect(f.mSampleList, &QTableWidget::itemDoubleClicked, this, &MainWindow::sampleFileDoubleClicked);
        connect(mSampleDialog, &QDialog::accepted, this, &MainWindow::sampleDialogOkay);
        connect(mSampleDialog, &QDialog::accepted, this, &MainWindow::closeSampleWindow);
        connect(mSampleDialog, &QDialog::rejected, this, &MainWindow::closeSampleWindow);
        connect(f.mSampleList, &QTableWidget::currentItemChanged, this, &MainWindow::sampleSelectionChanged);

        QTableWidget* table = f.mSampleList;
        table->setIconSize(QSize(128, 128));
        const std::string folder = Samples::folder();
        const int cols = std::max(1, table->columnCount());
        int n = 0;
        for (const std::string& name : Util::listDir(folder)) {
            if (name.find(".znl") == std::string::npos) continue;
            table->setRowCount((cols + n) / cols);
            const std::string base = Util::changeExtension(name, "");
            auto* item = new QTableWidgetItem();
            item->setData(Qt::DisplayRole, QString::fromLocal8Bit((folder + name).c_str()));
            QString description = QString::fromLocal8Bit(base.c_str()) + "<BR>";
            QString text;
            if (readText(folder + base + ".txt", text)) description += text;
            item->setData(Qt::WhatsThisRole, description);
            item->setData(Qt::DecorationRole, sampleIcon(folder + base + ".png"));
            table->setItem(n / cols, n % cols, item);
            ++n;
        }
        for (int c = 0; c < cols; ++c) table->setColumnWidth(c, kColumnWidth);
        table->resize(cols * kColumnWidth + 28, table->height());
        table->setCurrentCell(0, 0);
        // Application-modal, as the form says, but shown without a loop of its own, so that
        // start-up goes on.
    }
    mSampleDialog->setMinimumSize(mSampleDialog->size());
    mSampleDialog->setMaximumSize(mSampleDialog->size());
    mSampleDialog->show();
}

void MainWindow::sampleSelectionChanged(QTableWidgetItem* current, QTableWidgetItem*) {
    if (!mSampleDialogUi) return;
    Ui_SampleDialog& f = *mSampleDialogUi;
    f.mDescription->setText(current ? current->data(Qt::WhatsThisRole).toString() : QString());
    if (!current) {
        f.mPreview->setPixmap(QPixmap());
        return;
    }
    QString path = current->data(Qt::DisplayRole).toString();
    path.chop(4);
    path += ".png";
    const QImage picture = loadPicture(path.toLocal8Bit().toStdString());
    if (picture.isNull()) {
        // An unreadable picture leaves the label as it is, so the next one still has room.
        f.mPreview->setPixmap(QPixmap());
    } else {
        const QPixmap scaled = QPixmap::fromImage(
            picture.scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::FastTransformation));
        // The box keeps its width: the label centres a narrow picture in it.
        f.mPreview->resize(kPreviewWidth, scaled.height());
        f.mPreview->setPixmap(scaled);
    }
    // The description starts just below the picture and reaches down to the buttons.
    const int top = f.mPreview->y() + f.mPreview->height() + kDescriptionGap;
    f.mDescription->setGeometry(f.mDescription->x(), top, f.mDescription->width(),
                                std::max(0, f.buttonBox->y() - kDescriptionGap - top));
}

void MainWindow::sampleFileDoubleClicked(QTableWidgetItem* item) {
    if (mSampleDialog) mSampleDialog->hide();
    if (!item) return;
    const std::string path = item->data(Qt::DisplayRole).toString().toLocal8Bit().toStdString();
    Loggin::instance()(LogLevel::Info, "Double clicked on a thingy for %s\n", path.c_str());
    if (!askToSave()) return;
    openSample(*this, path);
}

void MainWindow::sampleDialogOkay() {
    if (!mSampleDialogUi) return;
    const QList<QTableWidgetItem*> selected = mSampleDialogUi->mSampleList->selectedItems();
    if (selected.isEmpty()) return;
    const std::string path = selected.first()->data(Qt::DisplayRole).toString().toLocal8Bit().toStdString();
    Loggin::instance()(LogLevel::Info, "Selected sample  %s\n", path.c_str());
    if (!askToSave()) return;
    openSample(*this, path);
}

void MainWindow::closeSampleWindow() {}

void MainWindow::checkForUpdates() {
    Prefs& prefs = Prefs::instance();
    Loggin& log = Loggin::instance();
    if (prefs.launchCount == 0) {
        log(LogLevel::Info, "Update check: none at the first launch\n");
        return;
    }
    if (prefs.checkForUpdates && prefs.launchCount == 1) {
        // The question must not sit behind the start-up splash.
        if (QWidget* splash = getMainGSS()) splash->hide();
        const bool allowed = Util::showAlert(
            "Zonels can automatically (and silently) check for updates when it starts up.  We don't collect any "
            "information from you, but it will help you get the latest new features and bug fixes.  Click yes if "
            "you're okay with that.",
            true, true);
        if (!allowed)
            Util::showAlert(
                "You have turned off automatic update checking.  You can turn it back on or check for updates "
                "manually in the Preferences window.");
        prefs.checkForUpdates = allowed;
        prefs.setCallback();
    }
    if (!prefs.checkForUpdates) {
        log(LogLevel::Info, "Update check: turned off\n");
        return;
    }
    log(LogLevel::Info, "Update check: started\n");
    mUpdateDownloader = new QTFileDownloader(QUrl(QString::fromStdString(ZonelApp::instance().getUpdateURL())), this);
    connect(mUpdateDownloader, &QTFileDownloader::downloaded, this, &MainWindow::menuItem);
}
