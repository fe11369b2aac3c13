#pragma once
// Process set-up shared by main and the test harnesses.

// Before the QApplication exists: GLX integration (GLEW needs it), shared GL contexts and the
// default surface format (2.1 compatibility profile, swap interval 0).
void prepareApplicationEnvironment();
// Right after the QApplication exists: numbers are written with a point whatever the locale.
void finishApplicationSetup();
