// What the main frame asks of the program that owns it: the machine with its
// drives and sound, and the ends of the machine and the program.
#pragma once

namespace vemlo {

class AssembledMachine;
class AudioOutput;
class RunDrives;
class SessionRecorder;

class FrameOwner {
  public:
    virtual AssembledMachine& Pc() = 0;
    virtual RunDrives& Drives() = 0;
    virtual AudioOutput& Audio() = 0;
    // The user's inputs pass through it: recorded while it records.
    virtual SessionRecorder& Recorder() = 0;

    // Command 57665: close without the question.
    virtual void ShutDown() = 0;
    // Ends the machine for good (the close paths and command 32784).
    virtual void TeardownMachine() = 0;
    // After TeardownMachine: requests the machine posted before it ended are void.
    virtual bool MachineEnded() const = 0;

    // While set, a close request ends the program without asking.
    bool CloseWithoutAsking = true;

  protected:
    ~FrameOwner() = default;
};

} // namespace vemlo
