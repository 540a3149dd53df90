#include "shell/audio/AudioOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace vemlo {

namespace {

constexpr uint32_t SAMPLES_PER_MS = SOUND_RATE / 1000;
// One write: small enough that the server's buffer stays short.
constexpr size_t WRITE_SAMPLES = 4 * SAMPLES_PER_MS;
// What the stream asks the server to hold: with the ring's jitter buffer and
// the speaker's render interval, this keeps a port write within 40 ms.
constexpr uint32_t SERVER_BUFFER_MS = 15;
// A ring that holds more than this has drifted ahead of the sound card.
constexpr size_t TRIM_ABOVE = 4 * AudioOutput::PREBUFFER_MS * SAMPLES_PER_MS;
constexpr double BEEP_HZ = 880;
constexpr uint32_t BEEP_SAMPLES = 120 * SAMPLES_PER_MS;
constexpr uint32_t BEEP_FADE = 5 * SAMPLES_PER_MS;
constexpr double BEEP_LEVEL = 8000;

uint64_t NowUs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

struct AudioOutput::Stream {
    pa_simple* server = nullptr;
};

AudioOutput::~AudioOutput() {
    Close();
}

bool AudioOutput::Open(SoundRing& ring, std::string& why) {
    if (ring_) return true;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, SOUND_RATE, 1};
    const uint32_t bytesPerMs = SAMPLES_PER_MS * 2;
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = SERVER_BUFFER_MS * bytesPerMs;
    // Playing starts with the first write: the ring holds the jitter buffer.
    attributes.prebuf = uint32_t(WRITE_SAMPLES * 2);
    attributes.minreq = uint32_t(WRITE_SAMPLES * 2);
    attributes.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* server = pa_simple_new(nullptr, "Vemlo-PC", PA_STREAM_PLAYBACK, nullptr, "Speaker",
                                      &spec, nullptr, &attributes, &error);
    if (!server) {
        why = pa_strerror(error);
        return false;
    }
    stream_ = new Stream{server};
    ring_ = &ring;
    stop_ = false;
    ring.Attach(this);
    thread_ = std::thread([this] { Play(); });
    return true;
}

void AudioOutput::Close() {
    if (!ring_) return;
    ring_->Detach();
    {
        std::lock_guard guard(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    pa_simple_free(stream_->server);
    delete stream_;
    stream_ = nullptr;
    ring_ = nullptr;
}

void AudioOutput::SetVolume(int percent, bool muted) {
    volume_.store(std::clamp(percent, 0, 100));
    muted_.store(muted);
}

void AudioOutput::Beep() {
    beepLeft_.store(BEEP_SAMPLES);
    BurstStarted();
}

void AudioOutput::BurstStarted() {
    {
        std::lock_guard guard(mutex_);
        signalled_ = true;
    }
    wake_.notify_one();
}

bool AudioOutput::Wanted() const {
    return ring_->Available() != 0 || ring_->Sounding() || beepLeft_.load() != 0;
}

size_t AudioOutput::Fill(int16_t* samples, size_t count) {
    size_t filled = 0;
    while (filled < count) {
        uint64_t gap = 0;
        const size_t read = ring_->Read({samples + filled, count - filled}, gap);
        if (read == 0 && gap == 0) break; // a gap was played as the silence it is
        filled += read;
    }
    // After a burst, silence carries a beep.
    if (filled == 0 && !ring_->Sounding() && beepLeft_.load() != 0) {
        std::fill(samples, samples + count, int16_t(0));
        filled = count;
    }

    for (size_t i = 0; i < filled && beepLeft_.load() != 0; ++i) {
        const uint32_t left = beepLeft_.fetch_sub(1) - 1;
        const uint32_t done = BEEP_SAMPLES - left;
        const double fade = std::min({1.0, double(done) / BEEP_FADE, double(left) / BEEP_FADE});
        const double tone =
            std::sin(2 * std::numbers::pi * BEEP_HZ * beepPhase_++ / SOUND_RATE) * BEEP_LEVEL;
        samples[i] = int16_t(std::clamp(samples[i] + tone * fade, -32767.0, 32767.0));
    }
    if (beepLeft_.load() == 0) beepPhase_ = 0;

    const int volume = muted_.load() ? 0 : volume_.load();
    for (size_t i = 0; i < filled; ++i)
        samples[i] = int16_t(samples[i] * volume / 100);
    return filled;
}

// Waits up to 1 ms; false once the thread is to end.
bool AudioOutput::Pause() {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(1), [&] { return stop_; });
}

void AudioOutput::Play() {
    std::vector<int16_t> samples(WRITE_SAMPLES);
    int error = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || signalled_ || Wanted(); });
            if (stop_) return;
            signalled_ = false;
        }
        // A burst begins: its start, and a jitter buffer's worth gathered.
        const uint64_t burstUs = ring_->TakeBurstStart();
        while (ring_->Sounding() && ring_->Available() < PREBUFFER_MS * SAMPLES_PER_MS)
            if (!Pause()) return;
        bool first = burstUs != 0;
        uint64_t lastWriteUs = NowUs();
        bool dry = false;
        while (Wanted()) {
            if (ring_->Available() > TRIM_ABOVE) ring_->Trim(PREBUFFER_MS * SAMPLES_PER_MS);
            // What the ring has goes out; an empty ring waits for the
            // speaker's next render. One that stays empty for longer than
            // the jitter buffer while the speaker sounds has let the server
            // run dry.
            const size_t count = Fill(samples.data(), samples.size());
            if (count == 0) {
                if (ring_->Sounding() && !dry && NowUs() - lastWriteUs > PREBUFFER_MS * 1000) {
                    ring_->NoteDry();
                    dry = true;
                }
                if (!Pause()) return;
                continue;
            }
            lastWriteUs = NowUs();
            dry = false;
            if (pa_simple_write(stream_->server, samples.data(), count * 2, &error) < 0) {
                // The server went away: silent from here on, and the speaker
                // renders no more for nobody.
                ring_->Detach();
                std::fprintf(stderr,
                             "VemloPC: the sound output failed (%s); running without sound\n",
                             pa_strerror(error));
                return;
            }
            if (first) {
                // The burst's first sample opened this write.
                const pa_usec_t latency = pa_simple_get_latency(stream_->server, &error);
                const uint64_t heard = NowUs() + latency - count * 1000 / SAMPLES_PER_MS;
                lastLatencyUs_.store(heard > burstUs ? heard - burstUs : 0);
                first = false;
            }
            std::lock_guard guard(mutex_);
            if (stop_) return;
        }
    }
}

} // namespace vemlo
