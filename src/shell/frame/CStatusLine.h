// The status line under the picture: whether the machine runs or is paused,
// which drives were busy in the last moments, the speed limit and the speed
// the guest runs at. Notes (a screenshot saved, typing done) show at its left
// for a while.
#pragma once

#include <QStatusBar>
#include <QTimer>

#include <array>
#include <cstdint>

class QLabel;

namespace vemlo {

class AssembledMachine;

class CStatusLine final : public QStatusBar {
    Q_OBJECT
  public:
    // Object names of its parts, for the tests.
    static constexpr const char* STATE = "statusState";
    static constexpr const char* SPEED = "statusSpeed";
    static constexpr std::array<const char*, 4> DRIVES = {"statusA", "statusB", "statusC",
                                                          "statusD"};

    CStatusLine(AssembledMachine& pc, QWidget* parent);

    // Reads the machine now (the timer does so a few times a second).
    void Refresh();
    // A session is recorded: the machine's state says so.
    void SetRecording(bool recording);

  private:
    AssembledMachine& pc_;
    QTimer timer_;
    QLabel* state_;
    std::array<QLabel*, 4> drives_{};
    QLabel* speed_;
    std::array<uint32_t, 4> transfers_{};
    uint64_t lastInstructions_ = 0;
    int64_t lastSpeedMs_ = -1;
    QString speedText_;
    bool recording_ = false;
};

} // namespace vemlo
