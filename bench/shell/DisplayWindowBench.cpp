// The window side of a display tick: one surface copy into the window image,
// 1:1 and stretched (a 640 x 200 view drawn 640 x 400).
#include "shell/frame/DisplayWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

namespace {

void CopySurface(benchmark::State& state, int depth, int viewHeight) {
    vemlo::Display display;
    display.Surface = vemlo::CreateDisplaySurface(vemlo::CLIENT_HEIGHT, depth);
    // 37 is odd, so 256 neighbouring bytes all differ before the pattern repeats.
    for (size_t i = 0; i < display.Surface.Bits.size(); ++i)
        display.Surface.Bits[i] = uint8_t(i * 37);
    // Declared after display and so destroyed before it, while the address given to Attach is
    // still valid.
    vemlo::DisplayWindow window(nullptr);
    window.Attach(&display, {});
    for (auto _ : state) {
        // A viewHeight of 400 copies 1:1; 200 makes each source line cover two target lines.
        window.CopySurface({0, 0, 640, viewHeight}, {0, 0, 640, 400});
        benchmark::ClobberMemory();
    }
    // Stands after the timed loop, so handling these events is not part of the figure.
    QCoreApplication::processEvents(); // the queued updates
}

void BM_CopyFull8(benchmark::State& state) {
    CopySurface(state, 8, 400);
}
void BM_CopyFull4(benchmark::State& state) {
    CopySurface(state, 4, 400);
}
void BM_CopyFull2(benchmark::State& state) {
    CopySurface(state, 2, 400);
}
void BM_CopyStretched8(benchmark::State& state) {
    CopySurface(state, 8, 200);
}
BENCHMARK(BM_CopyFull8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFull4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFull2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyStretched8)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment. This must precede QApplication,
    // which picks its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
