// The input record file: what a recording writes reads back as the same
// inputs, and each kind of damage is refused with its own message.
#include "vemlo-run/InputRecord.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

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
    const std::string text = std::string(INPUT_RECORD_HEADER) + "\n" + InputRecordLine(7, key) +
                             "\n" + InputRecordLine(7, mouse) + "\n" +
                             InputRecordLine(18446744073709551615u, key) +
                             "\nend 18446744073709551615\n";
    InputRecording recording;
    std::string error;
    ASSERT_TRUE(ParseInputRecording(text, recording, error)) << error;
    ASSERT_EQ(recording.Inputs.size(), 3u);
    EXPECT_EQ(recording.Inputs[0].Step, key);
    EXPECT_EQ(recording.Inputs[1].Step, mouse);
    EXPECT_EQ(recording.Inputs[1].Count, 7u);
    EXPECT_EQ(recording.Inputs[1].Line, 3u);
    EXPECT_EQ(recording.Inputs[2].Count, 18446744073709551615u);
    EXPECT_EQ(recording.EndCount, 18446744073709551615u);
}

TEST(InputRecordTest, DamagedFilesAreRefused) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::string header = std::string(INPUT_RECORD_HEADER) + "\n";
    for (const Case c : {
             Case{"", "line 1: the file is empty"},
             Case{"vemlo-input-record 2\nend 0\n", "line 1: not an input record of this version"},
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
         }) {
        std::string text = c.text;
        if (text.starts_with('@')) text = header + text.substr(1);
        InputRecording recording;
        std::string error;
        EXPECT_FALSE(ParseInputRecording(text, recording, error)) << c.text;
        EXPECT_TRUE(error.starts_with(c.error)) << c.text << ": " << error;
        EXPECT_TRUE(recording.Inputs.empty()) << c.text;
    }
}

} // namespace
} // namespace vemlo::test
