// The image import flow: the file, the import dialog, and the autosave held to the document as it
// was before the import meanwhile.
#include "mainwindow/MainWindow.h"

#include "core/Errand.h"
#include "core/ZonelApp.h"
#include "foundation/Profiler.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "panels/ImportDialog.h"

void MainWindow::importImage() {
    ScopedBlock block("importImage");
    ZonelApp& app = ZonelApp::instance();
    // The tick keeps the autosave countdown going under the modal dialog: until the import is
    // accepted or dropped it writes the document as it is now, never the dialog's preview.
    ZonelApp::AutosaveHold hold;
    const std::string path = Util::runFileDialog(this, Util::FileDialogKind::Open, tr("Import Image").toStdString(),
                                                 app.mZNLDirectory, Util::imageFiles());
    if (path.empty()) {
        return;
    }
    // A picture that does not decode whole is refused before the dialog touches any cell. A
    // large one takes a while: the window goes on painting meanwhile.
    ImageData image;
    const Errand errand(nullptr, "while " + path + " was read", "it is not imported");
    if (!errand.run([&] { image = Util::loadWholePicture(path, false); })) {
        image.destroy();
        return;
    }
    if (!image.loaded || image.width <= 0 || image.height <= 0) {
        image.destroy();
        Util::showMissingFileAlert(path);
        return;
    }
    {
        ImportDialog dialog(this);
        dialog.setData(image);
        dialog.begin();
        dialog.exec();
    }
    image.destroy();
}
