#include "support/Application.h"

#include "foundation/TypedNumbers.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zt {

namespace {

// argc and argv outlive the application object, as Qt requires.
struct Arguments {
    explicit Arguments(const char* name) : program(name) { argv[0] = program.data(); }
    int argc = 1;
    std::string program;
    char* argv[2] = {nullptr, nullptr};
};

}  // namespace

QApplication& offscreenApplication(const char* name) {
    if (!QCoreApplication::instance()) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static Arguments arguments(name);
        auto* application = new QApplication(arguments.argc, arguments.argv);  // lives as long as the process
        Util::installTypedNumberLimiter(*application);
    }
    auto* made = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!made) throw std::logic_error("an application object without widgets already exists");
    return *made;
}

QCoreApplication& coreApplication(const char* name) {
    if (!QCoreApplication::instance()) {
        static Arguments arguments(name);
        new QCoreApplication(arguments.argc, arguments.argv);  // lives as long as the process
    }
    return *QCoreApplication::instance();
}

}  // namespace zt
