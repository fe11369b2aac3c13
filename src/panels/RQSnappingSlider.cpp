#include "panels/RQSnappingSlider.h"

#include <QMouseEvent>

#include <cmath>
#include <cstdint>
#include <cstdlib>

RQSnappingSlider::RQSnappingSlider(QWidget* parent) : QSlider(parent) {
    connect(this, &QSlider::valueChanged, this, &RQSnappingSlider::valueChanged);
}

void RQSnappingSlider::valueChanged(int value) {
    // One flag for every snapping slider: while it is set, value changes are the slider's own
    // correction or changes made by valueSnapped's receivers, and are not announced.
    static bool noEmit = false;
    if (noEmit) return;

    int result = value;
    if (!mNoSnap && !mSnapValues.isEmpty()) {
        // The reach is 10 pixels of the whole widget's width, in slider units.
        const std::int64_t range = std::int64_t{maximum()} - minimum();
        const float pixelsPerUnit = range == 0 ? 1.0f : static_cast<float>(width()) / static_cast<float>(range);
        const float reach = 10.0f / pixelsPerUnit;
        // A widget without width (or a reach beyond any distance) has no usable pixel scale.
        if (pixelsPerUnit > 0.0f && std::isfinite(reach)) {
            double threshold = std::trunc(static_cast<double>(reach));
            int best = -1;
            for (int i = 0; i < mSnapValues.size(); ++i) {
                const double distance = static_cast<double>(std::llabs(std::int64_t{value} - mSnapValues[i]));
                if (distance < threshold) {
                    best = i;
                    threshold = distance;
                }
            }
            if (best >= 0) {
                noEmit = true;
                setValue(mSnapValues[best]);
                result = this->value();  // a listed value outside the range is clamped to it
            }
        }
    }
    emit valueSnapped(result);
    noEmit = false;
}

void RQSnappingSlider::mouseMoveEvent(QMouseEvent* event) {
    mNoSnap = event->modifiers().testFlag(Qt::ShiftModifier);
    QSlider::mouseMoveEvent(event);
}
