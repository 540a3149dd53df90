// Layout pieces the settings pages share.
#pragma once

#include <QBoxLayout>

class QLabel;
class QSlider;
class QWidget;

namespace vemlo {

// A caption above a slider with "-" at its left and "+" at its right.
QBoxLayout* LabelledSlider(const char* caption, QSlider* slider, QWidget* parent);
// A caption above a slider with a value text at its right.
QBoxLayout* SliderWithValue(const char* caption, QSlider* slider, QLabel* value, QWidget* parent);

} // namespace vemlo
