#pragma once
#include "foundation/QMath.h"

namespace Util {

// Whether point lies inside the closed polygon of count vertices, in x and y only, by the
// even-odd rule (either winding). False when count < 3 or polygon is null.
bool pointInsidePolygon(QMath::Vec3 point, const QMath::Vec3* polygon, int count);

}  // namespace Util
