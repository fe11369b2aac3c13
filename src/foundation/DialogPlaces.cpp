#include "foundation/DialogPlaces.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <utility>

namespace {

// The inside's place on the screen of each kind of dialog, as it last closed.
QHash<QString, QPoint>& places() {
    static QHash<QString, QPoint> kept;
    return kept;
}

bool onAScreen(const QRect& inside) {
    const QPoint topMiddle(inside.center().x(), inside.top());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(topMiddle)) return true;
    return false;
}

class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* dialog, QString kind) : QObject(dialog), mDialog(dialog), mKind(std::move(kind)) {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != mDialog || event->spontaneous()) return false;
        if (event->type() == QEvent::Hide) {
            places().insert(mKind, mDialog->geometry().topLeft());
        } else if (event->type() == QEvent::Show) {
            // Sent before the window is mapped and before the dialog would centre itself (which
            // it skips for a window given a place).
            const auto kept = places().constFind(mKind);
            if (kept != places().constEnd()) placeInside(*kept);
        }
        return false;
    }

private:
    void placeInside(const QPoint& place) {
        const QRect inside(place, mDialog->size());
        if (!onAScreen(inside)) return;
        // A place given is not a size given: a dialog whose contents change keeps fitting them.
        const bool resized = mDialog->testAttribute(Qt::WA_Resized);
        // The toolkit asks nothing of the window system for a place it believes the window has.
        if (mDialog->geometry().topLeft() == place) mDialog->setGeometry(inside.translated(1, 0));
        mDialog->setGeometry(inside);
        mDialog->setAttribute(Qt::WA_Resized, resized);
    }

    QWidget* mDialog;
    QString mKind;
};

}  // namespace

namespace DialogPlaces {

void keep(QWidget* dialog, const QString& kind) {
    if (!dialog) return;
    new PlaceKeeper(dialog, kind.isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()) : kind);
}

void keep(QWidget* dialog) { keep(dialog, QString()); }

}  // namespace DialogPlaces
