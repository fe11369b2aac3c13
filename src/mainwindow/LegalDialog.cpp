#include "mainwindow/LegalDialog.h"

#include "ui_LegalDialog.h"

#include "foundation/UtilPlatform.h"

#include <QDialog>
#include <QUrl>

#include <memory>

QDialog* makeLegalDialog(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    Ui_LegalDialog form;
    form.setupUi(dialog);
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
