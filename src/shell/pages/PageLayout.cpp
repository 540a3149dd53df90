/*
 * Builds a caption above a row that holds a slider, the row being the only difference between the
 * two public functions.
 */
#include "shell/pages/PageLayout.h"

#include <QLabel>
#include <QSlider>

namespace vemlo {

namespace {

// The slider is only prepared here; the caller puts it in its own row under the caption.
QBoxLayout* Captioned(const char* caption, QSlider* slider, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    // With a buddy, the letter after "&" in the caption becomes a shortcut that moves the focus to
    // the slider.
    label->setBuddy(slider);
    slider->setMinimumWidth(220);
    auto* column = new QVBoxLayout;
    column->addWidget(label);
    return column;
}

} // namespace

QBoxLayout* LabelledSlider(const char* caption, QSlider* slider, QWidget* parent) {
    QBoxLayout* column = Captioned(caption, slider, parent);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("-"), parent));
    row->addWidget(slider);
    row->addWidget(new QLabel(QStringLiteral("+"), parent));
    column->addLayout(row);
    return column;
}

QBoxLayout* SliderWithValue(const char* caption, QSlider* slider, QLabel* value, QWidget* parent) {
    QBoxLayout* column = Captioned(caption, slider, parent);
    auto* row = new QHBoxLayout;
    row->addWidget(slider);
    // Room kept beside the slider, so that a text growing from "5%" to "100%" need not change the
    // slider's length.
    value->setMinimumWidth(48);
    row->addWidget(value);
    column->addLayout(row);
    return column;
}

} // namespace vemlo
