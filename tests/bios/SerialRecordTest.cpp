// --record and --replay of a serial transfer: the transfer program's 64 KB
// each way through COM1 on a real pseudo-terminal, recorded; the replay, with
// no device at all, gives the guest every byte at the same instruction as the
// recording did (the guest checks each one) and ends at the same count; a
// recording that lost a serial line is refused, naming the instruction count
// where the replay leaves it.
#include "bios/SerialTransferPump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vemlo::test {
namespace {

constexpr size_t TRANSFER_BYTES = 65536;

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Instructions(const std::string& report) {
    std::smatch match;
    const std::string text = ReadText(report);
    return std::regex_search(text, match, std::regex("\"instructions\": ([0-9]+)")) ? match[1].str()
                                                                                    : "";
}

// The transfer guest's options.
std::vector<std::string> TransferOptions() {
    return {"--load",      std::string(VEMLO_SERIAL_TRANSFER) + "@1000:0000",
            "--exit-port", "F4",
            "--seconds",   "100000"};
}

// The runner's command line for the transfer guest, plus extra.
std::string Runner(const std::string& extra) {
    std::string command = VEMLO_RUN;
    for (const std::string& option : TransferOptions())
        command += " " + option;
    return command + " " + extra;
}

int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialRecordTest, ATransferReplaysWithoutItsDeviceAndALostLineIsFound) {
    const std::string dir = ::testing::TempDir();
    const std::string record = dir + "/transfer.rec", recorded = dir + "/recorded.json";
    test::PseudoTerminal pty;
    pty.HoldSlave();
    std::vector<std::string> args = {VEMLO_RUN, "--com1",   pty.SlavePath(), "--record",
                                     record,    "--report", recorded};
    for (const std::string& option : TransferOptions())
        args.push_back(option);
    int status = 0;
    const test::TransferOutcome outcome =
        test::SpawnAndPump(args, pty, TRANSFER_BYTES, std::chrono::seconds(200), status);
    ASSERT_EQ(outcome.sent, TRANSFER_BYTES);
    ASSERT_EQ(outcome.received, TRANSFER_BYTES);
    ASSERT_EQ(ExitStatus(status), 0) << "the recorded run failed";
    const std::string text = ReadText(record);
    ASSERT_NE(text.find("\ncom 0 1\n"), std::string::npos);
    ASSERT_NE(text.find("\nserial "), std::string::npos);

    const std::string replayed = dir + "/replayed.json";
    status = std::system(Runner("--replay " + record + " --report " + replayed).c_str());
    EXPECT_EQ(ExitStatus(status), 0) << "3: the guest got a wrong byte in the replay";
    EXPECT_EQ(Instructions(replayed), Instructions(recorded));

    // One block of received bytes left out: the guest waits for bytes the
    // replay no longer gives where the recording did.
    const size_t first = text.find("\nserial ") + 1;
    const std::string lost = dir + "/lost.rec";
    std::ofstream(lost, std::ios::binary)
        << text.substr(0, first) << text.substr(text.find('\n', first) + 1);
    const std::string errors = dir + "/lost.txt";
    status = std::system(Runner("--replay " + lost + " 2>" + errors + " >/dev/null").c_str());
    EXPECT_EQ(ExitStatus(status), 125);
    EXPECT_TRUE(std::regex_search(ReadText(errors),
                                  std::regex("departs from the recording.* instruction [0-9]+")))
        << ReadText(errors);
}

} // namespace
} // namespace vemlo::test
