#include "shell/frame/CStatusLine.h"

#include "machine/PendingWork.h"
#include "machine/SpeedLimit.h"
#include "pc/AssembledMachine.h"

#include <QDateTime>
#include <QLabel>

namespace vemlo {

namespace {

constexpr int REFRESH_MS = 250;
// The speed is measured over at least this long, so that it reads steadily.
constexpr int64_t SPEED_PERIOD_MS = 1000;
constexpr std::array<const char*, 4> DRIVE_NAMES = {"A:", "B:", "C:", "D:"};

const DiskDrive& Drive(const DiskDrives& drives, size_t index) {
    return index < 2 ? drives.floppies[index] : drives.hardDisks[index - 2];
}

QLabel* Part(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QString Mips(uint64_t instructionsPerSecond) {
    return QString::number(double(instructionsPerSecond) / 1e6, 'f', 2) + QStringLiteral(" MIPS");
}

// A preset paces the guest by its processor's clocks whatever the rate says.
QString SpeedLimitText(const RunState& run) {
    const CpuTiming* timing = run.SpeedTiming.load(std::memory_order_relaxed);
    for (const SpeedPreset& preset : SPEED_PRESETS)
        if (timing && preset.Timing == timing)
            return QString::fromUtf8(preset.Label.data(), qsizetype(preset.Label.size()));
    const uint32_t kips = run.SpeedLimitKips.load(std::memory_order_relaxed);
    return kips == 0 ? QStringLiteral("no limit")
                     : QStringLiteral("limit ") + Mips(uint64_t(kips) * 1000);
}

} // namespace

CStatusLine::CStatusLine(AssembledMachine& pc, QWidget* parent) : QStatusBar(parent), pc_(pc) {
    setObjectName(QStringLiteral("statusLine"));
    state_ = Part(STATE, this);
    addPermanentWidget(state_);
    for (size_t i = 0; i < drives_.size(); ++i) {
        drives_[i] = Part(DRIVES[i], this);
        drives_[i]->setText(QString::fromLatin1(DRIVE_NAMES[i]));
        drives_[i]->setAlignment(Qt::AlignCenter);
        drives_[i]->setMinimumWidth(drives_[i]->fontMetrics().horizontalAdvance("WW:"));
        addPermanentWidget(drives_[i]);
    }
    speed_ = Part(SPEED, this);
    addPermanentWidget(speed_);
    timer_.setInterval(REFRESH_MS);
    connect(&timer_, &QTimer::timeout, this, &CStatusLine::Refresh);
    timer_.start();
    Refresh();
}

void CStatusLine::Refresh() {
    Machine& machine = pc_.GetMachine();
    const bool paused = (machine.Run.PendingWork.load() & PENDING_SUSPEND_WAIT) != 0;
    state_->setText(paused       ? QStringLiteral("Paused")
                    : recording_ ? QStringLiteral("Recording")
                                 : QStringLiteral("Running"));

    {
        // Busy: a transfer since the last look; greyed: no image in the drive.
        MachineLockGuard lock(machine.Lock);
        const DiskDrives& drives = pc_.Devices().drives;
        for (size_t i = 0; i < drives_.size(); ++i) {
            const DiskDrive& drive = Drive(drives, i);
            const uint32_t transfers = drive.transfers.load(std::memory_order_relaxed);
            const bool busy = transfers != transfers_[i];
            transfers_[i] = transfers;
            drives_[i]->setEnabled(drive.handle.IsOpen());
            drives_[i]->setProperty("busy", busy);
            drives_[i]->setStyleSheet(busy ? QStringLiteral("background: #3c3; color: black;")
                                           : QString());
        }
    }

    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const uint64_t instructions =
        machine.Run.InstructionsAtBatchEnd.load(std::memory_order_relaxed);
    if (lastSpeedMs_ < 0 || instructions < lastInstructions_) {
        lastSpeedMs_ = now;
        lastInstructions_ = instructions;
    } else if (now - lastSpeedMs_ >= SPEED_PERIOD_MS) {
        speedText_ = Mips((instructions - lastInstructions_) * 1000 / uint64_t(now - lastSpeedMs_));
        lastSpeedMs_ = now;
        lastInstructions_ = instructions;
    }
    speed_->setText((paused || speedText_.isEmpty() ? QStringLiteral("-") : speedText_) +
                    QStringLiteral(" (") + SpeedLimitText(machine.Run) + QLatin1Char(')'));
}

void CStatusLine::SetRecording(bool recording) {
    recording_ = recording;
    Refresh();
}

} // namespace vemlo
