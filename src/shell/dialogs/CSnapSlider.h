// A track bar on whole numbers that, when the user lets it go (the end of a
// drag, a key or a wheel step), rounds its position down to its step, sets
// it back and reports the release.
#pragma once

#include <QSlider>

namespace vemlo {

class CSnapSlider final : public QSlider {
    Q_OBJECT
  public:
    // Ticks every tickStep; snap 1 keeps every position.
    CSnapSlider(int id, int minimum, int maximum, int step, int tickStep, int snap,
                QWidget* parent);

  signals:
    void Released(int position);

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void Snap();

    int snap_;
};

} // namespace vemlo
