#pragma once
// The application object of a test program that shows nothing on the screen: made on the first
// call under the program name given, and kept for the life of the process. A test that needs the
// program's own set-up and a display (GL, shown windows) takes zt::application() of GLHarness.h.
class QApplication;
class QCoreApplication;

namespace zt {

// A QApplication on the platform QT_QPA_PLATFORM names, offscreen when it names none. An
// application object that already exists is used as it is.
QApplication& offscreenApplication(const char* name);

// A QCoreApplication (events, timers and the network, no widgets); an existing application
// object is used as it is.
QCoreApplication& coreApplication(const char* name);

}  // namespace zt
