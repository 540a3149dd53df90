// Idle detection. DOS and its programs wait for keys by polling, which would
// keep a host core busy while nothing happens. At its checks the run loop asks
// this record whether the guest is only waiting; if so it waits as it does for
// a HLT, until the next batch end (the timer tick), a raised interrupt (a key)
// or a request from another thread. The guest sees nothing of this but the
// host time that passed.
//
// Two kinds of waiting are recognised:
//  - a wait loop in the ROM's own code (INT 16h AH=00h on an empty buffer):
//    the keyboard arms a probe that tells whether the guest is still inside
//    that loop with nothing to take. This is exact: the loop can only end
//    through an interrupt.
//  - idle calls: a key poll that found nothing (INT 16h AH=01h or 11h),
//    INT 28h and INT 2Fh AX=1680h. IDLE_CALL_STREAK of them within
//    IDLE_STREAK_SPAN instructions (about 190 instructions a call) and with no
//    screen change in between put the guest to sleep once, until the next
//    tick or interrupt. A guest that waits at the DOS prompt makes a call
//    every 110 instructions or so; one that works between its key checks
//    (a batch file checking for Ctrl+C between its lines, a program checking
//    for Esc between steps) spends several hundred to thousands of
//    instructions a call, or draws, and never completes a streak, so a busy
//    guest is never slowed. Counting instructions rather than host time keeps
//    the rule the same at any host speed and under the speed limit.
//  - DOS key polls: the DOS calls that ask for a key without waiting (INT
//    21h AH=0Bh input status, AH=06h DL=FFh direct console input, AX=4406h
//    input status of a handle) reach the keyboard only through DOS's console
//    code, which costs several hundred instructions a call (FreeDOS: about
//    700 for AH=0Bh, with two INT 16h AH=01h polls inside), so a program that
//    does nothing but ask DOS for a key never completes a streak of the
//    rule above. What DOS does inside the call is not the program's work:
//    for these calls only the instructions from the call's last empty key
//    poll to the next such call count (DOS's way back and the program's own
//    loop, about 150 in FreeDOS). IDLE_CALL_STREAK of them with at most
//    IDLE_DOS_POLL_SPAN instructions counted, and no screen change, put the
//    guest to sleep once. A call that found no empty key poll inside (a key
//    was there) breaks the streak; a program that works between its checks
//    adds its work to every count and never completes one.
#pragma once

#include "cpu/CpuState.h"

#include <cstdint>

namespace vemlo {

// Where a guest that waits in a ROM loop is, as the loop's probe sees it.
enum class RomWait {
    Waiting, // inside the loop, and nothing has ended the wait
    Away,    // elsewhere for now (an interrupt handler), still waiting
    Over,    // what it waited for has come: the probe is done
};

struct RomWaitProbe {
    RomWait (*Look)(void* context, const CpuState& cpu) = nullptr;
    void* Context = nullptr;
};

inline constexpr uint32_t IDLE_CALL_STREAK = 64;
inline constexpr uint64_t IDLE_STREAK_SPAN = 12000;
// About 300 instructions a call outside DOS: room for DOS's way back and a
// short loop, not for work.
inline constexpr uint64_t IDLE_DOS_POLL_SPAN = 19200;

// The release-time-slice call: INT 2Fh with this AX; answered with AL = 00h.
inline constexpr uint16_t RELEASE_TIME_SLICE = 0x1680;
inline constexpr uint8_t DOS_IDLE_VECTOR = 0x28;
inline constexpr uint8_t MULTIPLEX_VECTOR = 0x2F;
inline constexpr uint8_t DOS_VECTOR = 0x21;

// Emulation thread only.
class GuestIdle {
  public:
    // An idle call, made when the guest had executed `executed` instructions.
    void IdleCall(uint64_t executed);
    // A key poll that found nothing (INT 16h AH=01h or 11h): an idle call,
    // and what a DOS key poll in progress is waiting to see.
    void EmptyKeyPoll(uint64_t executed);
    // A DOS key poll, made when the guest had executed `executed` instructions.
    void DosKeyPoll(uint64_t executed);
    // Sees INT 28h, INT 2Fh AX=1680h and the DOS key polls for idle. The
    // release-time-slice call is answered here with AL = 00h, as a
    // multitasker answers it (true); everything else goes on to the guest's
    // handler.
    bool WatchInterrupt(CpuState& cpu, uint8_t vector, uint64_t executed);
    // Video memory changed: the guest is doing something visible.
    void ScreenChanged() { streak_ = dosStreak_ = 0; }
    // The guest has entered a ROM wait loop that probe watches.
    void ArmRomWait(RomWaitProbe probe);
    // At a run-loop check, while Armed: should the guest wait now?
    bool GuestWaiting(const CpuState& cpu);
    bool Armed() const { return armed_; }
    // A new machine start: nothing armed, no streak.
    void Reset();

  private:
    void Rearm() { armed_ = sleepRequested_ || romWait_.Look != nullptr; }
    void RequestSleep();

    uint64_t streakStart_ = 0;
    uint32_t streak_ = 0;
    // The DOS key polls of the current streak, and the instructions counted for them.
    uint32_t dosStreak_ = 0;
    uint64_t dosCounted_ = 0;
    // The last DOS key poll has seen an empty key poll inside it, the last one at lastKeyPoll_.
    bool dosPollOpen_ = false;
    bool dosPollFoundNothing_ = false;
    uint64_t lastKeyPoll_ = 0;
    bool sleepRequested_ = false;
    bool armed_ = false;
    RomWaitProbe romWait_;
};

} // namespace vemlo
