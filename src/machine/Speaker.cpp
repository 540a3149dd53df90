/*
 * Turns changes of the speaker's input, stamped in timer counts, into samples for the ring.
 * SetData and Channel2Changed both go through Follow, which first renders the old input up to now
 * and then stores the new one. RenderTo walks the wave's edges, has Emit produce the samples
 * before each edge and then registers the new level. The flag sounding_ decides whether a change
 * continues a burst or has to start one.
 */
#include "machine/Speaker.h"

namespace vemlo {

namespace {

// A channel faster than about 20 kHz is beyond hearing and beyond the sample
// rate: it plays as its average, with no edges to render.
constexpr uint32_t FAST_PERIOD = TIMER_COUNTS_PER_SECOND / 20000;
// Samples gathered before they go to the ring.
constexpr size_t CHUNK_SAMPLES = 1024;

bool Fast(const Channel2Wave& wave) {
    return wave.kind == Channel2Wave::Kind::Periodic && wave.period < FAST_PERIOD;
}

} // namespace

Speaker::Speaker(IntervalTimer& timer) : timer_(timer) {
    timer_.SetChannel2Listener(this);
    chunk_.reserve(CHUNK_SAMPLES);
}

uint64_t Speaker::Position(uint64_t counts) {
    // Multiplied before dividing, so no fraction is lost early, and in 128 bits, so a long run's
    // count cannot overflow the product.
    return uint64_t(static_cast<unsigned __int128>(counts) * SOUND_RATE * BandLimitedSteps::PHASES /
                    TIMER_COUNTS_PER_SECOND);
}

float Speaker::LevelAt(uint64_t t) const {
    if (!data_) return 0;
    if (Fast(wave_)) return float(wave_.highTo - wave_.highFrom) / float(wave_.period);
    return wave_.At(t) ? 1.0f : 0.0f;
}

void Speaker::Init() {
    // A repeated Init leaves the origin alone, since samples already written are placed relative
    // to it.
    if (ring_.Attached() && !started_) {
        // The ring's time line starts with the machine.
        steps_.SkipTo(Position(timer_.NowCounts()) / BandLimitedSteps::PHASES);
        started_ = true;
    }
    Follow(timer_.DescribeChannel2(), false);
}

void Speaker::SetData(bool high) {
    if (high != data_) Follow(wave_, high);
}

void Speaker::Channel2Changed() {
    Follow(timer_.DescribeChannel2(), data_);
}

void Speaker::Follow(const Channel2Wave& wave, bool data) {
    // With no consumer only the input is kept; a sounding_ still set is cleared by a Render that
    // finds the ring detached.
    if (!ring_.Attached()) {
        wave_ = wave;
        data_ = data;
        return;
    }
    const uint64_t now = timer_.NowCounts();
    if (sounding_) RenderTo(now);
    wave_ = wave;
    data_ = data;
    const float level = LevelAt(now);
    if (!sounding_) {
        const bool quiet = !data_ || Fast(wave_) || wave_.NextEdge(now) == UINT64_MAX;
        // No burst starts for a change without effect, such as bit 1 set while the wave is low and
        // has no edge to come.
        if (level == steps_.Target() && quiet) return;
        const uint64_t sample = Position(now) / BandLimitedSteps::PHASES;
        // The silent stretch becomes one record: with Next() at 1000 and the change at sample
        // 5000, a gap of 4000.
        if (started_ && sample > steps_.Next()) ring_.WriteGap(sample - steps_.Next());
        steps_.SkipTo(sample);
        started_ = true;
        renderedTo_ = now;
        sounding_ = true;
        ring_.SetSounding(true);
    }
    steps_.Change(Position(now), level);
}

void Speaker::Render() {
    if (!sounding_) return;
    if (ring_.Attached()) {
        RenderTo(timer_.NowCounts());
        return;
    }
    // The consumer has left: nobody hears the rest.
    sounding_ = false;
    ring_.SetSounding(false);
}

void Speaker::RenderTo(uint64_t now) {
    if (now > renderedTo_ && data_ && !Fast(wave_)) {
        for (uint64_t edge = wave_.NextEdge(renderedTo_); edge <= now;
             edge = wave_.NextEdge(edge)) {
            const uint64_t position = Position(edge);
            Emit(position / BandLimitedSteps::PHASES);
            steps_.Change(position, LevelAt(edge));
        }
    }
    renderedTo_ = std::max(renderedTo_, now);
    Emit(Position(renderedTo_) / BandLimitedSteps::PHASES);
    ring_.Write(chunk_);
    chunk_.clear();
    const bool quiet = !data_ || Fast(wave_) || wave_.NextEdge(renderedTo_) == UINT64_MAX;
    if (quiet && steps_.Settled()) {
        sounding_ = false;
        ring_.SetSounding(false);
    }
}

void Speaker::Emit(uint64_t end) {
    while (steps_.Next() < end) {
        // Limited to the room left in the chunk: with 1000 samples held and 100 wanted, 24 fill
        // it, it is written, and 76 follow.
        steps_.Emit(std::min(end, steps_.Next() + (CHUNK_SAMPLES - chunk_.size())), chunk_);
        if (chunk_.size() >= CHUNK_SAMPLES) {
            ring_.Write(chunk_);
            chunk_.clear();
        }
    }
}

uint64_t Speaker::UsUntilRender() const {
    if (!sounding_) return UINT64_MAX;
    const uint64_t now = timer_.NowCounts();
    const uint64_t elapsedUs =
        now > renderedTo_ ? (now - renderedTo_) * 1000000 / TIMER_COUNTS_PER_SECOND : 0;
    // A render 1000 us ago leaves 2000 us to wait; an overdue one gives 0.
    return elapsedUs < RENDER_INTERVAL_US ? RENDER_INTERVAL_US - elapsedUs : 0;
}

void Speaker::Finish() {
    if (!ring_.Attached() || !started_) return;
    const uint64_t now = timer_.NowCounts();
    if (sounding_) {
        RenderTo(now);
        return;
    }
    const uint64_t sample = Position(now) / BandLimitedSteps::PHASES;
    if (sample > steps_.Next()) ring_.WriteGap(sample - steps_.Next());
    steps_.SkipTo(sample);
}

} // namespace vemlo
