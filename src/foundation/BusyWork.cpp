#include "foundation/BusyWork.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <exception>
#include <memory>
#include <utility>

namespace {

std::function<void()>& beforeWork() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

namespace BusyWork {

void setBeforeWork(std::function<void()> hook) { beforeWork() = std::move(hook); }

void run(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    const std::function<void()> hook = beforeWork();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            if (hook) hook();
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued: a worker done before the loop runs still ends it.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const bool withCursor = qobject_cast<QGuiApplication*>(app) != nullptr;
    if (withCursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    if (withCursor) QGuiApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace BusyWork
