// The input record file: what a recording writes reads back as the same
// inputs, and each kind of damage is refused with its own message.
#include "vemlo-run/InputRecord.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

// Round trip of each input kind: the steps are written with InputRecordLine, joined into a whole
// file and parsed, then compared with the originals.
TEST(InputRecordTest, WrittenLinesReadBack) {
    KeyScriptStep key;
    key.message = 256;
    key.code = 16;
    key.sideKey = 160;
    KeyScriptStep mouse;
    mouse.kind = KeyScriptStep::MOUSE;
    mouse.message = 513;
    mouse.code = 1;
    mouse.x = 320;
    mouse.y = 199;
    // Code is the drive, so 1 is written as B. The double space in the name must survive, since
    // the name is the rest of the line, not one more field.
    KeyScriptStep disk;
    disk.kind = KeyScriptStep::DISK;
    disk.code = 1;
    disk.text = "my disks/two  spaces.img";
    disk.image = 0x00C0FFEE12345678;
    // A DISK step without text is written as an eject line, and the code left unset comes out as
    // drive A.
    KeyScriptStep eject;
    eject.kind = KeyScriptStep::DISK;
    // Counts may repeat but never fall from line to line, so the steps go in as 7, 7, 8, 8 and
    // then the largest 64-bit value, which the end line must at least equal.
    const std::string text = std::string(INPUT_RECORD_HEADER) + "\n" + InputRecordLine(7, key) +
                             "\n" + InputRecordLine(7, mouse) + "\n" + InputRecordLine(8, disk) +
                             "\n" + InputRecordLine(8, eject) + "\n" +
                             InputRecordLine(18446744073709551615u, key) +
                             "\nend 18446744073709551615\n";
    // Checks the text itself, because a writer and reader sharing one mistake would still agree
    // with each other. The image value is padded to 16 hex digits.
    EXPECT_NE(text.find("\ndisk 8 B 00c0ffee12345678 my disks/two  spaces.img\neject 8 A\n"),
              std::string::npos)
        << text;
    InputRecording recording;
    std::string error;
    ASSERT_TRUE(ParseInputRecording(text, recording, error)) << error;
    ASSERT_EQ(recording.Inputs.size(), 5u);
    EXPECT_EQ(recording.Inputs[0].Step, key);
    EXPECT_EQ(recording.Inputs[1].Step, mouse);
    EXPECT_EQ(recording.Inputs[1].Count, 7u);
    // Lines count from 1 with the header included: header 1, key 2, mouse 3.
    EXPECT_EQ(recording.Inputs[1].Line, 3u);
    EXPECT_EQ(recording.Inputs[2].Step, disk);
    EXPECT_EQ(recording.Inputs[3].Step, eject);
    EXPECT_EQ(recording.Inputs[4].Count, 18446744073709551615u);
    EXPECT_EQ(recording.EndCount, 18446744073709551615u);
}

TEST(InputRecordTest, SerialEventsReadBackAndVersionOneStillReads) {
    // Ports count from 0 here but from 1 in the file, so port 1 with call 2 at count 9 begins
    // "serial 9 2 2", followed by two hex digits per byte.
    SerialEvent bytes{SerialEvent::BYTES, 9, 1, 2, {0x00, 0x7F, 0xFF}, 0, 0};
    SerialEvent refused{SerialEvent::REFUSED, 9, 0, 0, {}, 0, 0};
    SerialEvent lines{SerialEvent::LINES, 12, 1, 1, {}, 0xB0, 0};
    // A com line has to come before the events of its port; without one they are refused.
    const std::string text = std::string(INPUT_RECORD_HEADER) + "\ncom 0 1\ncom 0 2\n" +
                             SerialRecordLine(bytes) + "\n" + SerialRecordLine(refused) + "\n" +
                             SerialRecordLine(lines) + "\nend 12\n";
    EXPECT_NE(text.find("serial 9 2 2 007fff\n"), std::string::npos) << text;
    InputRecording recording;
    std::string error;
    ASSERT_TRUE(ParseInputRecording(text, recording, error)) << error;
    // One bit per port: COM1 gives 1 and COM2 gives 2, together 3.
    EXPECT_EQ(recording.SerialPorts, 3u);
    ASSERT_EQ(recording.Serial.size(), 3u);
    EXPECT_EQ(recording.Serial[0].Bytes, bytes.Bytes);
    EXPECT_EQ(recording.Serial[0].Port, 1);
    EXPECT_EQ(recording.Serial[0].Call, 2u);
    EXPECT_EQ(recording.Serial[1].What, SerialEvent::REFUSED);
    EXPECT_EQ(recording.Serial[2].Lines, 0xB0);
    EXPECT_EQ(recording.Serial[2].Line, 6u);

    // Version 1 has key lines but neither com nor eject, which the refusal cases below check.
    ASSERT_TRUE(
        ParseInputRecording("vemlo-input-record 1\nkey 5 256 65 0\nend 9\n", recording, error))
        << error;
    EXPECT_EQ(recording.Inputs.size(), 1u);
}

TEST(InputRecordTest, DamagedFilesAreRefused) {
    // The error is only the beginning of the expected message, so a case may leave out the quoted
    // record or other tail.
    struct Case {
        std::string text;
        const char* error;
    };
    const std::string header = std::string(INPUT_RECORD_HEADER) + "\n";
    for (const Case& c : {
             Case{"", "line 1: the file is empty"},
             Case{"vemlo-input-record 3\nend 0\n", "line 1: input record version 3 is not known "
                                                   "(this runner reads versions 1 and 2)"},
             Case{"vemlo-input-record 1\ncom 0 1\nend 0\n", "line 2: malformed record"},
             Case{"#header\nkey 1 2 3 4\nend 5\n", "line 1: not an input record"},
             Case{"@key 5 256 65 0\n", "line 2: no end line (truncated)"},
             Case{"@key 5 256 65 0\nend 9", "line 3: the file ends inside a line (truncated)"},
             Case{"@key 5 256 65 0\nkey 4 256 66 0\nend 9\n",
                  "line 3: instruction count 4 is before the line above's 5 (out of order)"},
             Case{"@key 5 256 65 0\nend 4\n", "line 3: instruction count 4 is before"},
             Case{"@end 9\nkey 10 256 65 0\n", "line 3: a record after the end line"},
             Case{"@key 5 256 x 0\nend 9\n", "line 2: malformed record \"key 5 256 x 0\""},
             Case{"@key 5 256 65\nend 9\n", "line 2: malformed record"},
             Case{"@mouse 5 513 1 2 3 4\nend 9\n", "line 2: malformed record"},
             Case{"@key -5 256 65 0\nend 9\n", "line 2: malformed record"},
             Case{"@key 5 256 65 99999999999\nend 9\n", "line 2: malformed record"},
             Case{"@key 5  256 65 0\nend 9\n", "line 2: malformed record"},
             Case{"@type 5 256 65 0\nend 9\n", "line 2: malformed record"},
             Case{"@end\n", "line 2: malformed record"},
             Case{"@disk 5 C 0123456789abcdef a.img\nend 9\n", "line 2: malformed record"},
             Case{"@disk 5 A 0123456789abcde a.img\nend 9\n", "line 2: malformed record"},
             Case{"@disk 5 A 0123456789abcdeg a.img\nend 9\n", "line 2: malformed record"},
             Case{"@disk 5 A 0123456789abcdef\nend 9\n", "line 2: malformed record"},
             Case{"@eject 5 A x\nend 9\n", "line 2: malformed record"},
             Case{"vemlo-input-record 1\neject 5 A\nend 9\n", "line 2: malformed record"},
             Case{"@serial 5 1 0 41\nend 9\n", "line 2: COM1 has no host device"},
             Case{"@com 0 3\nend 9\n", "line 2: malformed record"},
             Case{"@com 0 1\nserial 5 1 0 414\nend 9\n", "line 3: malformed record"},
             Case{"@com 0 1\nserial 5 1 0 4g\nend 9\n", "line 3: malformed record"},
             Case{"@com 0 1\nserial 5 1 0\nend 9\n", "line 3: malformed record"},
             Case{"@com 0 1\nserial 5 1 0 " + std::string(258, 'a') + "\nend 9\n",
                  "line 3: malformed record"},
             Case{"@com 0 1\nrefused 5 1 0 7\nend 9\n", "line 3: malformed record"},
             Case{"@com 0 1\nlines 5 1 0 256\nend 9\n", "line 3: malformed record"},
             Case{"@com 0 1\nserial 7 1 0 41\nserial 6 1 0 41\nend 9\n",
                  "line 4: instruction count 6 is before the line above's 7 (out of order)"},
         }) {
        std::string text = c.text;
        // The empty file and the cases that bring their own first line have no @ and reach the
        // parser unchanged.
        if (text.starts_with('@')) text = header + text.substr(1);
        InputRecording recording;
        std::string error;
        EXPECT_FALSE(ParseInputRecording(text, recording, error)) << c.text;
        EXPECT_TRUE(error.starts_with(c.error)) << c.text << ": " << error;
        // A refusal leaves nothing half read: with key 5 followed by key 4, the valid first key
        // must not remain either.
        EXPECT_TRUE(recording.Inputs.empty() && recording.Serial.empty()) << c.text;
    }
}

} // namespace
} // namespace vemlo::test
