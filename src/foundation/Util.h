#pragma once
// Util: the program's static helper functions, one header per concern.

#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilColor.h"
#include "foundation/UtilGeometry.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilStrings.h"
#include "foundation/UtilVersion.h"
#include "foundation/UtilWidgets.h"
#include "foundation/UtilXML.h"
