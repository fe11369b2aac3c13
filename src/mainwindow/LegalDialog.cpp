#include "mainwindow/LegalDialog.h"

#include "ui_LegalDialog.h"

#include "foundation/DialogPlaces.h"
#include "foundation/UtilPlatform.h"

#include <QDialog>
#include <QUrl>

#include <memory>

QDialog* makeLegalDialog(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    Ui_LegalDialog form;
    form.setupUi(dialog);
    // Each opening is a new dialog; it opens where the last one closed.
    DialogPlaces::keep(dialog, "LegalDialog");
    // Links open through the program's one road to the browser.
    form.textBrowser->setOpenExternalLinks(false);
    form.textBrowser->setOpenLinks(false);
    QObject::connect(form.textBrowser, &QTextBrowser::anchorClicked,
                     [](const QUrl& url) { Util::openURL(url.toString().toStdString()); });
    return dialog;
}

void runLegalDialog(QWidget* parent) {
    std::unique_ptr<QDialog> dialog(makeLegalDialog(parent));
    dialog->exec();
}
