/*
 * Reports the centre of the preview, whatever the clamp argument says.
 */
#include "drawers/DrawerUIBase.h"

QMath::Vec3 DrawerUIBase::getMousePosInGLWidget(bool) { return {0.0f, 0.0f, 0.0f}; }
