// The cost the typed-number limiter and its key replay add to every event of the application: the
// same events sent to a widget with both installed and without them, in one run, while a number box
// holds the keyboard with a typed text. Compare the "limited" time of an event to its "plain" time.
#include "foundation/TypedNumbers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// One application for the run, with the limiter, a window holding a typed box and a label.
struct Scene {
    Scene() {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = std::make_unique<QApplication>(argc, argv);
        Util::installTypedNumberLimiter(*app);
        limiter = app->findChild<QObject*>("typedNumberLimiter", Qt::FindDirectChildrenOnly);
        replay = limiter ? limiter->findChild<QObject*>("keyReplay") : nullptr;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        box = new QSpinBox(window.get());
        box->setRange(0, 500);
        label = new QLabel("label", window.get());
        layout->addWidget(box);
        layout->addWidget(label);
        window->show();
        box->setFocus();
        box->selectAll();
        QApplication::processEvents();
        QKeyEvent four(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, "4");
        QApplication::sendEvent(box, &four);
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    QObject* limiter = nullptr;
    QObject* replay = nullptr;  // installed after the limiter
    std::unique_ptr<QWidget> window;
    QSpinBox* box = nullptr;
    QLabel* label = nullptr;
};

Scene& scene() {
    static Scene s;
    return s;
}

enum Kind { kMouseMove, kUpdateRequest, kKeyRelease, kMouseRelease };

void sendEvents(benchmark::State& state, bool limited) {
    Scene& s = scene();
    if (!s.limiter || !s.replay) {
        state.SkipWithError("no limiter");
        return;
    }
    auto install = [&s] {
        s.app->installEventFilter(s.limiter);
        s.app->installEventFilter(s.replay);
    };
    if (limited) {
        install();
    } else {
        s.app->removeEventFilter(s.limiter);
        s.app->removeEventFilter(s.replay);
    }
    const QPointF at(5, 5);
    QMouseEvent move(QEvent::MouseMove, at, s.label->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, s.label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QEvent update(QEvent::UpdateRequest);
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_4, Qt::NoModifier, "4");
    QEvent* event = nullptr;
    QObject* to = s.label;
    switch (state.range(0)) {
    case kMouseMove: event = &move; break;
    case kUpdateRequest: event = &update; break;
    case kKeyRelease: event = &key, to = s.box; break;
    default: event = &release; break;
    }
    for (auto _ : state) {
        bool handled = QApplication::sendEvent(to, event);
        benchmark::DoNotOptimize(handled);
    }
    install();
    state.SetLabel(s.box->text() == "4" ? "a typed box" : "the box lost its text");
}

void plain(benchmark::State& state) { sendEvents(state, false); }
void limited(benchmark::State& state) { sendEvents(state, true); }

}  // namespace

// 0: a mouse move on a label, 1: an update request, 2: a key release on the typed box, 3: a button
// release on a label.
BENCHMARK(plain)->Name("TypedNumbers/plain")->DenseRange(0, 3);
BENCHMARK(limited)->Name("TypedNumbers/limited")->DenseRange(0, 3);
