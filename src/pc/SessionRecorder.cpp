/*
 * Queues user input from any thread and passes it to the guest at display ticks, writing each step
 * to the record as it goes. Open, Begin, Give and Stop follow in that order. Give only fills
 * waiting_; DisplayRefreshed empties it and also ends the record once Stop has asked.
 */
#include "pc/SessionRecorder.h"

#include "machine/Machine.h"
#include "pc/AssembledMachine.h"
#include "pc/InputRecord.h"

namespace vemlo {

SessionRecorder::SessionRecorder(AssembledMachine& pc) : feeder_(pc.Devices(), pc.GetDisplay()) {
    pc.GetMachine().Components.Watchers.push_back(this);
}

bool SessionRecorder::Open(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    file_ = std::ofstream(path, std::ios::binary | std::ios::trunc);
    file_ << INPUT_RECORD_HEADER << '\n';
    file_.flush();
    if (!file_) {
        error = "cannot write the session record " + path;
        file_ = {};
        return false;
    }
    path_ = path;
    return true;
}

void SessionRecorder::Begin() {
    std::lock_guard lock(mutex_);
    endAsked_ = false;
    // Also drops a step left by a Give that passed its check just before the last End.
    waiting_.clear();
    lastTick_ = 0;
    recording_.store(true);
}

void SessionRecorder::Give(const KeyScriptStep& step) {
    if (!recording_.load()) return;
    std::lock_guard lock(mutex_);
    waiting_.push_back(step);
}

void SessionRecorder::End() {
    recording_.store(false);
    waiting_.clear();
    file_ << "end " << lastTick_ << '\n';
    file_.close();
    ended_.notify_all();
}

bool SessionRecorder::Stop(std::string& error) {
    std::unique_lock lock(mutex_);
    if (!recording_.load()) return true;
    endAsked_ = true;
    // Waiting releases mutex_, so that DisplayRefreshed can take it and call End. If no tick comes
    // in time, the record is ended here with the old lastTick_.
    if (!ended_.wait_for(lock, std::chrono::milliseconds(STOP_WAIT_MS),
                         [this] { return !recording_.load(); }))
        End();
    if (file_.fail()) {
        error = "the session record " + path_ + " could not be written whole";
        return false;
    }
    return true;
}

void SessionRecorder::DisplayRefreshed(Machine& machine) {
    if (!recording_.load()) return;
    std::lock_guard lock(mutex_);
    // Asked again under the mutex, as Stop may have ended the record since the first check.
    if (!recording_.load()) return;
    lastTick_ = machine.InstructionsExecuted();
    if (endAsked_) return End();
    // Stops at the first step that is not ready, so a mouse step behind a waiting key waits too
    // and the order is kept.
    while (!waiting_.empty() && feeder_.Ready(waiting_.front())) {
        file_ << InputRecordLine(lastTick_, waiting_.front()) << '\n';
        feeder_.Deliver(waiting_.front());
        waiting_.pop_front();
    }
}

} // namespace vemlo
