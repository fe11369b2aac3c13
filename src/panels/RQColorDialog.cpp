#include "panels/RQColorDialog.h"

#include "foundation/DialogPlaces.h"
#include "foundation/UtilWidgets.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <cstdio>

RQColorDialog::RQColorDialog(QWidget* parent) : QColorDialog(parent) {
    installEventFilter(this);
    DialogPlaces::keep(this);
    takeOverHtmlField();
}

bool RQColorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Close) std::printf("close event!\n");
    if (watched == mHtmlField && event->type() == QEvent::FocusOut && mHtmlField->isModified()) {
        // Left unfinished (no colour in it): the field shows the colour again.
        mHtmlField->setModified(false);
        if (mStandardHtml) mHtmlField->setText(mStandardHtml->text());
    }
    return false;
}

void RQColorDialog::closeEvent(QCloseEvent* event) {
    std::printf("RQColorDialog close!\n");
    QColorDialog::closeEvent(event);
}

void RQColorDialog::setVisible(bool visible) {
    std::printf("RQColorDialog setvisible:  %i\n", visible ? 1 : 0);
    QColorDialog::setVisible(visible);
    // The standard widgets may be made only once the platform's own dialog was given up.
    if (visible) takeOverHtmlField();
}

void RQColorDialog::done(int result) {
    // Hidden first: the standard completion emits colorSelected while the dialog still shows.
    setVisible(false);
    QColorDialog::done(result);
}

void RQColorDialog::takeOverHtmlField() {
    if (mHtmlField) return;
    // The standard dialog's one line edit outside its number boxes is the HTML field.
    QLineEdit* standard = nullptr;
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) standard = edit;
    if (!standard || !standard->parentWidget() || !standard->parentWidget()->layout()) return;
    QWidget* holder = standard->parentWidget();

    auto* field = new QLineEdit(holder);
    field->setObjectName("mHtmlField");
    field->setValidator(standard->validator());
    field->setSizePolicy(standard->sizePolicy());
    field->setMinimumSize(standard->minimumSize());
    QLayoutItem* replaced = holder->layout()->replaceWidget(standard, field);
    if (!replaced) {
        delete field;
        return;
    }
    delete replaced;
    standard->hide();
    for (QLabel* label : holder->findChildren<QLabel*>())
        if (label->buddy() == standard) label->setBuddy(field);
    QWidget::setTabOrder(standard, field);
    field->setText(standard->text());
    mStandardHtml = standard;
    mHtmlField = field;

    connect(standard, &QLineEdit::textChanged, this, [this](const QString& shown) {
        if (mHtmlField && !htmlBeingTyped()) mHtmlField->setText(shown);
    });
    connect(field, &QLineEdit::textEdited, this, &RQColorDialog::htmlTyped);
    connect(field, &QLineEdit::editingFinished, this, &RQColorDialog::htmlFinished);
    field->installEventFilter(this);
}

bool RQColorDialog::isBeingTyped() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) return false;
    auto* edit = qobject_cast<QLineEdit*>(focus);
    if (auto* box = qobject_cast<QAbstractSpinBox*>(focus)) edit = Util::spinBoxEdit(box);
    return edit && edit->isModified();
}

// The user is typing into the HTML field: it has the keyboard and text not yet finished.
bool RQColorDialog::htmlBeingTyped() const { return mHtmlField && mHtmlField->hasFocus() && mHtmlField->isModified(); }

// Each complete colour on the way (three or six digits) becomes the dialog's colour at once; the
// field keeps the text as typed.
void RQColorDialog::htmlTyped(const QString& text) {
    QString name = text.trimmed();
    if (!name.startsWith(QLatin1Char('#'))) name.prepend(QLatin1Char('#'));
    if (name.size() != 4 && name.size() != 7) return;
    QColor typed(name);
    if (!typed.isValid()) return;
    typed.setAlpha(currentColor().alpha());
    if (typed != currentColor()) setCurrentColor(typed);
}

// Return (or the keyboard leaving the field with a colour in it): the colour is taken, and the
// field shows it in the dialog's own form.
void RQColorDialog::htmlFinished() {
    if (!mHtmlField) return;
    htmlTyped(mHtmlField->text());
    mHtmlField->setModified(false);
    if (mStandardHtml) mHtmlField->setText(mStandardHtml->text());
}
