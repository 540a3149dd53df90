// How the machine's steps combine the components that take part in them:
// the order, where a failure stops a step and where it does not, and what a
// step nobody takes part in answers.
#include "machine/MachineFixture.h"

#include <string>
#include <vector>

namespace vemlo::test {
namespace {

// A serial component and watcher that records its steps under its name.
struct RecordedPart final : SerialComponent, MachineWatcher {
    // The log is held by reference, so all parts given the same vector write into one sequence
    // that shows their order relative to each other. The vector must outlive the part.
    RecordedPart(std::vector<std::string>& steps, std::string partName, uint64_t lineFreeUs = 0)
        : log(steps), name(std::move(partName)), untilFree(lineFreeUs) {}
    bool InitSerialPorts(Machine&) override { return Note("init", initialises); }
    bool OpenHostPorts(Machine&) override { return Note("open", true); }
    bool CloseHostPorts(Machine&) override { return Note("close", closes); }
    // This query leaves no log entry, so asking for the free time does not disturb the expected
    // step lists.
    uint64_t UsUntilSerialLineFree(Machine&) override { return untilFree; }
    void DisplayConfigured(Machine&) override { Note("display", true); }
    void BootFailed(Machine&) override { Note("boot failed", true); }
    // The entry is written before the result is returned, so a step that is told to fail still
    // shows that it was reached.
    bool Note(const std::string& step, bool result) {
        log.push_back(name + " " + step);
        return result;
    }
    std::vector<std::string>& log;
    std::string name;
    uint64_t untilFree;
    bool initialises = true;
    bool closes = true;
};

struct RefusingDisplay final : DisplayComponent {
    bool ConfigureDisplay(Machine&) override { return false; }
};

class ComponentHooksTest : public MachineFixture {
  protected:
    std::vector<std::string> steps;
    RecordedPart serial{steps, "serial", 0}, printer{steps, "printer", 300},
        runner{steps, "runner", 120};
    ComponentHooks& hooks = machine.Components;

    void SetUp() override {
        // The expected lists below rely on this order: serial, printer, runner. Each part joins
        // both lists, because hooks reach it either as a serial component or as a watcher.
        for (RecordedPart* part : {&serial, &printer, &runner}) {
            hooks.Serial.push_back(part);
            hooks.Watchers.push_back(part);
        }
    }
};

TEST_F(ComponentHooksTest, SetUpRunsInOrderAndStopsAtTheFirstFailure) {
    // The middle part fails, so the missing "runner init" proves the stop. Opening is a separate
    // step and still reaches all three.
    printer.initialises = false;
    EXPECT_FALSE(hooks.InitSerialPorts(machine));
    EXPECT_TRUE(hooks.OpenHostPorts(machine));
    EXPECT_EQ(steps, (std::vector<std::string>{"serial init", "printer init", "serial open",
                                               "printer open", "runner open"}));
}

TEST_F(ComponentHooksTest, CloseRunsBackwardsAndEveryComponentClosesAfterAFailure) {
    // The runner was added last and so closes first; its failure comes before the other two
    // closes, which must still happen.
    runner.closes = false;
    EXPECT_FALSE(hooks.CloseHostPorts(machine));
    EXPECT_EQ(steps, (std::vector<std::string>{"runner close", "printer close", "serial close"}));
}

TEST_F(ComponentHooksTest, TheSoonestWaitingLineCounts) {
    EXPECT_EQ(hooks.UsUntilSerialLineFree(machine), 120u) << "0 is no line waiting";
    hooks.Serial = {&serial};
    EXPECT_EQ(hooks.UsUntilSerialLineFree(machine), 0u);
}

TEST_F(ComponentHooksTest, StepsWithoutTheirComponentAnswerAsNothingThere) {
    EXPECT_TRUE(hooks.ConfigureDisplay(machine));
    EXPECT_TRUE(hooks.InitVideo(machine));
    EXPECT_TRUE(hooks.BuildBiosRom(machine));
    EXPECT_TRUE(hooks.ConfigureDisks(machine));
    // Booting is the exception: the other steps succeed when their component is absent, but this
    // one must report failure.
    EXPECT_FALSE(hooks.BootFromDrive(machine, 0)) << "nothing boots";
    hooks.BootFailed(machine);
    EXPECT_EQ(steps, (std::vector<std::string>{"serial display", "printer display",
                                               "runner display", "serial boot failed",
                                               "printer boot failed", "runner boot failed"}));
}

TEST_F(ComponentHooksTest, ARefusedDisplayIsNoDisplayToWatch) {
    RefusingDisplay display;
    hooks.Display = &display;
    // A missing display counts as configured and the watchers are told; a refusal returns false
    // and they hear nothing.
    EXPECT_FALSE(hooks.ConfigureDisplay(machine));
    EXPECT_TRUE(steps.empty());
}

} // namespace
} // namespace vemlo::test
