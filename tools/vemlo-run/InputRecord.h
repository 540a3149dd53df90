// The file of --record and --replay: the inputs of a deterministic run, each
// with the guest instruction count at which it took effect, so that a later
// run feeds them back at the same points. A text file, one record a line,
// fields separated by single spaces, numbers in decimal:
//
//   vemlo-input-record 2             the first line: the format and its version
//   key COUNT MESSAGE CODE SIDEKEY   a host key message (a HostKeyMessage, the
//                                    virtual-key code or character, the side
//                                    key reported down with it or 0)
//   mouse COUNT MESSAGE BUTTONS X Y  a pointer message (a HostMouseMessage, the
//                                    host button flags, the guest position)
//   disk COUNT DRIVE IMAGE PATH      the floppy image PATH (the rest of the line)
//                                    went into DRIVE (A or B); IMAGE is a hash of
//                                    its bytes (ImageHash, 16 hex digits)
//   eject COUNT DRIVE                DRIVE was emptied
//   com COUNT PORT                   guest port COMn had a host device from here
//   serial COUNT PORT CALL HEX       the bytes (two hex digits each) the device
//                                    gave the UART on the CALL-th read at COUNT
//   refused COUNT PORT CALL          the device refused the CALL-th byte written
//                                    at COUNT
//   lines COUNT PORT CALL LINES      the device's modem lines (MODEM_* bits) as
//                                    of the CALL-th look at COUNT
//   end COUNT                        the run ended here: the last line
//
// COUNT is the number of guest instructions executed before the input (as the
// devices see it, Machine::InstructionsSeen), never less than the count of the
// line before; CALL counts from 0 the calls of its kind at COUNT. Lines end
// with LF. Version 1 files (keys and the mouse only) are read as well.
#pragma once

#include "vemlo-run/KeyScript.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

inline constexpr std::string_view INPUT_RECORD_HEADER = "vemlo-input-record 2";
inline constexpr std::string_view INPUT_RECORD_FORMAT = "vemlo-input-record ";
// A record file longer than this is refused unread.
inline constexpr size_t INPUT_RECORD_LIMIT = size_t(8) << 20;

struct RecordedInput {
    uint64_t Count = 0;
    KeyScriptStep Step; // a MESSAGE, MOUSE or DISK step
    size_t Line = 0;    // where it stands in the file, for messages
};

// What a host serial device did at one of the UART's calls.
struct SerialEvent {
    enum Kind : uint8_t { BYTES, REFUSED, LINES };
    Kind What = BYTES;
    uint64_t Count = 0;
    int Port = 0; // 0 for COM1
    uint32_t Call = 0;
    std::vector<uint8_t> Bytes; // BYTES
    uint8_t Lines = 0;          // LINES
    size_t Line = 0;
};

struct InputRecording {
    std::vector<RecordedInput> Inputs;
    std::vector<SerialEvent> Serial;
    // The guest ports that had a host device (bit 0: COM1).
    uint32_t SerialPorts = 0;
    uint64_t EndCount = 0;
};

// False with error set (naming the line) when the text is not a whole record
// file of this version.
bool ParseInputRecording(std::string_view text, InputRecording& recording, std::string& error);
// The line of one input, without its line end.
std::string InputRecordLine(uint64_t count, const KeyScriptStep& step);
std::string SerialRecordLine(const SerialEvent& event);

} // namespace vemlo
