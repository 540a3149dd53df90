// The file of --record and --replay: the inputs of a deterministic run, each
// with the guest instruction count at which it took effect, so that a later
// run feeds them back at the same points. A text file, one record a line,
// fields separated by single spaces, numbers in decimal:
//
//   vemlo-input-record 1             the first line: the format and its version
//   key COUNT MESSAGE CODE SIDEKEY   a host key message (a HostKeyMessage, the
//                                    virtual-key code or character, the side
//                                    key reported down with it or 0)
//   mouse COUNT MESSAGE BUTTONS X Y  a pointer message (a HostMouseMessage, the
//                                    host button flags, the guest position)
//   end COUNT                        the run ended here: the last line
//
// COUNT is the number of guest instructions executed before the input, never
// less than the count of the line before. Lines end with LF.
#pragma once

#include "vemlo-run/KeyScript.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

inline constexpr std::string_view INPUT_RECORD_HEADER = "vemlo-input-record 1";
// A record file longer than this is refused unread.
inline constexpr size_t INPUT_RECORD_LIMIT = size_t(8) << 20;

struct RecordedInput {
    uint64_t Count = 0;
    KeyScriptStep Step; // a MESSAGE or a MOUSE step
    size_t Line = 0;    // where it stands in the file, for messages
};

struct InputRecording {
    std::vector<RecordedInput> Inputs;
    uint64_t EndCount = 0;
};

// False with error set (naming the line) when the text is not a whole record
// file of this version.
bool ParseInputRecording(std::string_view text, InputRecording& recording, std::string& error);
// The line of one input, without its line end.
std::string InputRecordLine(uint64_t count, const KeyScriptStep& step);

} // namespace vemlo
