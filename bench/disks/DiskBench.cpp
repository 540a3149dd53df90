// Disk figures of the whole machine in the headless runner:
//   - the boot of the 1.44 MB FreeDOS image to its prompt (wall seconds and
//     guest instructions, median of five runs);
//   - sequential INT 13h reads of a 1.44 MB disk, one track per call, as
//     MB/s: the difference between a long and a short run, so that start-up
//     and boot do not count.
//
//     vemlo_disk_bench FREEDOS-1.44MB.img READ-SHORT.bin READ-LONG.bin PASSES-SHORT PASSES-LONG
#include "vemlo-run/HeadlessMachine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace vemlo;

// This is 2880 sectors of 512 bytes. It serves both as the size a read disk is padded to and as
// the bytes counted for one pass in the MB/s figure, so the two stay in step.
constexpr uint64_t FLOPPY_BYTES = 1474560;
constexpr uint16_t EXIT_PORT = 0xF4;

// The same name gives the same path on each call, which lets main delete the files at the end by
// name alone.
std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vemlo-disk-bench-" + name)).string();
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    // The copy takes over the source's permissions, so a read-only image would give a read-only
    // working file without this added owner write bit.
    std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    return !error;
}

// Builds a new machine for each call, so no machine object is shared between runs. A failed
// assembly ends the process; how the run itself ended is left for the caller to check in Outcome.
RunResult Run(RunnerConfig config) {
    HeadlessMachine runner(config);
    std::string error;
    if (!runner.Assemble(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return runner.Run();
}

// A blank 1.44 MB disk that boots the read loop.
std::string ReadDisk(const std::string& bootSector, const std::string& name) {
    std::ifstream in(bootSector, std::ios::binary);
    std::vector<char> sector{std::istreambuf_iterator<char>(in), {}};
    // The boot sector stays at the start and the rest of the disk is filled with zero bytes up to
    // the full floppy size.
    sector.resize(FLOPPY_BYTES);
    const std::string path = Scratch(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a machine.
    std::ofstream(path, std::ios::binary).write(sector.data(), std::streamsize(sector.size()));
    return path;
}

RunResult RunRead(const std::string& image) {
    RunnerConfig config;
    config.Drives = {image, std::string(), std::string(), std::string()};
    config.ExitPort = EXIT_PORT;
    config.Seconds = 300;
    const RunResult result = Run(config);
    // Both conditions count: the guest must have ended the run through the exit port and reported
    // status 0. The time of a run that ended otherwise does not stand for its passes, so it must
    // not reach the rates.
    if (result.Outcome != RunOutcome::ExitPort || result.ExitStatus != 0) {
        std::fprintf(stderr, "the read benchmark did not finish (status %d)\n", result.ExitStatus);
        std::exit(1);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s FREEDOS-1.44MB.img READ-SHORT.bin READ-LONG.bin "
                     "PASSES-SHORT PASSES-LONG\n",
                     argv[0]);
        return 2;
    }
    const std::string freedos = Scratch("freedos.img");
    if (!CopyFile(argv[1], freedos)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }

    std::vector<RunResult> boots;
    for (int i = 0; i < 5; ++i) {
        RunnerConfig config;
        config.Drives = {freedos, std::string(), std::string(), std::string()};
        config.UntilText = "A:\\>";
        config.Seconds = 120;
        boots.push_back(Run(config));
        if (boots.back().Outcome != RunOutcome::TextShown) {
            std::fprintf(stderr, "FreeDOS did not reach its prompt\n");
            return 1;
        }
    }
    // Whole results are sorted, not just their times, so the instruction count printed below
    // belongs to the same run as the median time. Index 2 is the middle of exactly five runs and
    // has to change with the loop count.
    std::sort(boots.begin(), boots.end(),
              [](const RunResult& a, const RunResult& b) { return a.HostSeconds < b.HostSeconds; });
    std::printf("FreeDOS 1.44 MB boot to the prompt: %.3f s wall (median of 5, %.3f-%.3f), "
                "%llu guest instructions\n",
                boots[2].HostSeconds, boots.front().HostSeconds, boots.back().HostSeconds,
                static_cast<unsigned long long>(boots[2].Instructions));

    const int shortPasses = std::atoi(argv[4]);
    const int longPasses = std::atoi(argv[5]);
    const std::string shortDisk = ReadDisk(argv[2], "read-short.img");
    const std::string longDisk = ReadDisk(argv[3], "read-long.img");
    std::vector<double> rates;
    for (int i = 0; i < 3; ++i) {
        // Start-up and boot occur in both runs and cancel out, leaving the time of the extra
        // passes alone.
        const double seconds = RunRead(longDisk).HostSeconds - RunRead(shortDisk).HostSeconds;
        // With 110 and 10 passes and a difference of 1.5 s this gives 100 * 1474560 / 1.5 / 1e6 =
        // 98.3 MB/s, a megabyte being 10^6 bytes. The pass counts come from the command line and
        // must match what the two boot programs really do.
        rates.push_back(double(longPasses - shortPasses) * double(FLOPPY_BYTES) / seconds / 1e6);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("INT 13h sequential reads, 18 sectors per call: %.0f MB/s (median of 3, "
                "%.0f-%.0f; %d passes over the disk beyond a %d-pass run)\n",
                rates[1], rates.front(), rates.back(), longPasses - shortPasses, shortPasses);
    for (const char* name : {"freedos.img", "read-short.img", "read-long.img"})
        std::filesystem::remove(Scratch(name));
    return 0;
}
