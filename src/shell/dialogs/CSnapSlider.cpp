/*
 * Reports where the slider comes to rest: the end of a drag, a key release and a wheel step all
 * run Snap.
 */
#include "shell/dialogs/CSnapSlider.h"

#include "shell/ControlId.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace vemlo {

CSnapSlider::CSnapSlider(int id, int minimum, int maximum, int step, int tickStep, int snap,
                         QWidget* parent)
    : QSlider(Qt::Horizontal, parent), snap_(snap > 0 ? snap : 1) {
    setObjectName(ControlId(id));
    setRange(minimum, maximum);
    setSingleStep(step);
    setPageStep(step);
    setTickInterval(tickStep);
    setTickPosition(QSlider::TicksBelow);
    connect(this, &QSlider::sliderReleased, this, &CSnapSlider::Snap);
}

void CSnapSlider::keyReleaseEvent(QKeyEvent* event) {
    QSlider::keyReleaseEvent(event);
    // A held key sends repeated releases; just the last one counts.
    if (!event->isAutoRepeat()) Snap();
}

void CSnapSlider::wheelEvent(QWheelEvent* event) {
    QSlider::wheelEvent(event);
    Snap();
}

void CSnapSlider::Snap() {
    // Counted from minimum, not from zero: with minimum 10, snap 8 and value 29, 19 % 8 is 3, so
    // position is 26.
    const int position = value() - (value() - minimum()) % snap_;
    setValue(position);
    emit Released(position);
}

} // namespace vemlo
