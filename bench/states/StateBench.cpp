// Machine state figures for a 640 KB FreeDOS session at its prompt, taken
// as the desktop program takes a state: the running machine suspended, the
// state saved or loaded, the machine resumed. Prints the median, fastest and
// slowest of the runs in milliseconds and the size of the state file.
//
//     vemlo_state_bench VEMLO-RUN FREEDOS-1.44MB.img [RUNS]
#include "host/MemorySettingsBackend.h"
#include "machine/MachineLifecycle.h"
#include "machine/MachineState.h"
#include "pc/AssembledMachine.h"
#include "vemlo-run/HeadlessUi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vemlo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
    double Median, Fastest, Slowest;
};

Figures Summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // Needs at least one value, which main ensures by raising the run count to 1 or more. With an
    // even count the upper of the two middle values is taken: for 20 runs, index 10, the eleventh
    // fastest.
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// One suspended save or load of the running machine, in milliseconds.
template <typename Step> double Timed(Machine& machine, Step step) {
    // The clock starts before the suspend and is read after the resume, so the figure is the whole
    // interruption of the machine, not the step alone.
    const auto start = Clock::now();
    SuspendMachine(machine);
    std::string error;
    if (!step(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    ResumeMachine(machine);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VEMLO-RUN FREEDOS-1.44MB.img [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    const fs::path dir = fs::temp_directory_path() / "vemlo-state-bench";
    fs::create_directories(dir);
    const std::string floppy = (dir / "a.img").string();
    const std::string state = (dir / "prompt.state").string();
    fs::copy_file(argv[2], floppy, fs::copy_options::overwrite_existing);
    fs::permissions(floppy, fs::perms::owner_write, fs::perm_options::add);
    // The single quotes keep the shell from interpreting the backslash, the > and the braces of
    // the typed script. The script waits for the prompt, runs dir, waits for its last line and
    // then saves the state. All output is discarded, so the exit status is the only sign of
    // failure.
    const std::string command = std::string(argv[1]) +
                                " --set Hardware/BaseMemorySize=640 --drive-a " + floppy +
                                " --drive-b '' --seconds 60 --exit-after-type --type "
                                "'{wait-text:A:\\>}dir{Enter}{wait-text:bytes free}{save:" +
                                state + "}' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the session to save did not run: %s\n", command.c_str());
        return 1;
    }

    HeadlessUi ui;
    auto backend = std::make_unique<MemorySettingsBackend>();
    // The drive image and memory size repeat those of the command above, so the state is loaded
    // into a machine set up like the one that saved it.
    backend->WriteString("Disks", "DriveA", floppy);
    backend->WriteString("Disks", "DriveB", "");
    backend->WriteInt("Hardware", "BaseMemorySize", 640);
    // Ownership of the backend moves into pc, so the settings have to be written before this line.
    // ui is declared earlier and therefore outlives pc.
    AssembledMachine pc(std::move(backend), ui);
    pc.Install("", 640, 400, 8, nullptr);
    Machine& machine = pc.GetMachine();
    // The emulation thread is started only if the machine itself started.
    if (!StartMachine(machine) || !StartEmulationThread(machine)) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(1)); // FreeDOS boots meanwhile

    const std::string again = (dir / "again.state").string();
    std::vector<double> loads, saves;
    for (int run = 0; run < runs; ++run) {
        // Loading comes first in each round, so the save that follows starts from the stored
        // prompt session and not from wherever the boot had got to.
        loads.push_back(Timed(
            machine, [&](std::string& error) { return LoadMachineState(machine, state, error); }));
        // Saves go to a second file, which leaves the input of the next load untouched.
        saves.push_back(Timed(
            machine, [&](std::string& error) { return SaveMachineState(machine, again, error); }));
    }
    const Figures load = Summary(loads), save = Summary(saves);
    std::printf(
        "state of a 640 KB FreeDOS session at its prompt, %d runs (suspend, step, resume)\n", runs);
    std::printf("save: median %.2f ms, fastest %.2f ms, slowest %.2f ms\n", save.Median,
                save.Fastest, save.Slowest);
    std::printf("load: median %.2f ms, fastest %.2f ms, slowest %.2f ms\n", load.Median,
                load.Fastest, load.Slowest);
    // Reads the file left by the last save, so it has to come before the directory is removed.
    std::printf("state file: %ju bytes\n", uintmax_t(fs::file_size(again)));
    fs::remove_all(dir);
    return 0;
}
