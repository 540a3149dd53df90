/*
 * Keys every serial answer by guest port, kind of call, instruction count and the call's number at
 * that count. While recording, the key is taken before the wrapped device is asked, and a line is
 * written for bytes received, a byte refused or modem lines that changed. In a replay, Meet looks
 * for an event with the same key, and the callers turn a hit or a miss into the answer. Both sides
 * number their calls through SerialCalls, so the keys match as long as the guest repeats its calls
 * at the same counts.
 */
#include "vemlo-run/SerialRecord.h"

#include <cstring>

namespace vemlo {

namespace {

// Indexed by SerialEvent::Kind, so the order must follow that enum.
constexpr std::array<const char*, 3> CALL_NAMES = {"read", "write", "look at the modem lines"};

} // namespace

// A new count resets the numbers of all three kinds. Two reads and a write at count 500 get 0, 1
// and 0; a read at 501 gets 0 again.
uint32_t SerialCalls::Next(SerialEvent::Kind kind, uint64_t count) {
    if (count != count_) {
        count_ = count;
        calls_ = {};
    }
    return calls_[kind]++;
}

RecordingSerialDevice::RecordingSerialDevice(std::unique_ptr<HostSerialDevice> device, int port,
                                             SeenCount seen,
                                             std::function<void(const std::string&)> write)
    : device_(std::move(device)), port_(port), seen_(std::move(seen)), write_(std::move(write)) {}

// Takes a number even when the call ends up writing no line; a replay numbers such calls too, and
// skipping one here would shift the later ones.
SerialEvent RecordingSerialDevice::Event(SerialEvent::Kind kind) {
    SerialEvent event;
    event.What = kind;
    event.Count = seen_();
    event.Port = port_;
    event.Call = calls_.Next(kind, event.Count);
    return event;
}

size_t RecordingSerialDevice::Read(uint8_t* buffer, size_t size) {
    SerialEvent event = Event(SerialEvent::BYTES);
    const size_t got = device_->Read(buffer, size);
    if (got > 0) {
        event.Bytes.assign(buffer, buffer + got);
        write_(SerialRecordLine(event));
    }
    return got;
}

bool RecordingSerialDevice::WriteByte(uint8_t value) {
    const SerialEvent event = Event(SerialEvent::REFUSED);
    const bool taken = device_->WriteByte(value);
    if (!taken) write_(SerialRecordLine(event));
    return taken;
}

uint8_t RecordingSerialDevice::ModemLines() {
    SerialEvent event = Event(SerialEvent::LINES);
    event.Lines = device_->ModemLines();
    // lines_ starts at -1, which no uint8_t equals, so the first look is written whatever it
    // shows.
    if (event.Lines != lines_) {
        lines_ = event.Lines;
        write_(SerialRecordLine(event));
    }
    return event.Lines;
}

const SerialEvent* SerialReplay::Meet(int port, SerialEvent::Kind kind) {
    const uint64_t now = seen_();
    Port& state = ports_[size_t(port)];
    const uint32_t call = state.calls.Next(kind, now);
    size_t& next = state.next[kind];
    const std::vector<SerialEvent>& events = recording_.Serial;
    // The index moves past events of other ports and kinds but stops at this port's next one,
    // which waits there until a call meets it.
    while (next < events.size() && (events[next].Port != port || events[next].What != kind))
        ++next;
    if (next == events.size() || !departure_.empty()) return nullptr;
    const SerialEvent& event = events[next];
    // The guest has passed the event without meeting it: one recorded at count 900 is missed when
    // the next call of its kind comes at 950. The first departure is kept, and from then on no
    // call meets an event.
    if (event.Count < now || (event.Count == now && event.Call < call)) {
        departedAt_ = now;
        departure_ = "the serial input of line " + std::to_string(event.Line) +
                     ", recorded at instruction " + std::to_string(event.Count) + ", met no " +
                     CALL_NAMES[kind] + " of COM" + std::to_string(port + 1) + " there";
        return nullptr;
    }
    // The event still lies ahead, so this call had nothing recorded.
    if (event.Count != now || event.Call != call) return nullptr;
    ++next;
    return &event;
}

size_t SerialReplay::Read(int port, uint8_t* buffer, size_t size) {
    const SerialEvent* event = Meet(port, SerialEvent::BYTES);
    if (!event) return 0;
    // Checked before the copy, since buffer holds just size bytes; the event already counts as
    // met.
    if (event->Bytes.size() > size) {
        departedAt_ = event->Count;
        departure_ =
            "the UART took fewer bytes than line " + std::to_string(event->Line) + " holds";
        return 0;
    }
    std::memcpy(buffer, event->Bytes.data(), event->Bytes.size());
    return event->Bytes.size();
}

bool SerialReplay::WriteByte(int port) {
    // Only refusals are recorded, so a miss means the byte was taken.
    return Meet(port, SerialEvent::REFUSED) == nullptr;
}

uint8_t SerialReplay::ModemLines(int port) {
    Port& state = ports_[size_t(port)];
    // Only changes are recorded, so between events the last value stands, starting from
    // MODEM_LINES_TIED.
    if (const SerialEvent* event = Meet(port, SerialEvent::LINES)) state.lines = event->Lines;
    return state.lines;
}

std::string SerialReplay::Unmet() const {
    const std::vector<SerialEvent>& events = recording_.Serial;
    for (size_t at = 0; at < events.size(); ++at) {
        const SerialEvent& event = events[at];
        // next is one past the last event met for that port and kind, or further over events of
        // others, so an event of its own at or after it is still unmet.
        if (at >= ports_[size_t(event.Port)].next[event.What])
            return "the serial input of line " + std::to_string(event.Line) +
                   ", recorded at instruction " + std::to_string(event.Count) + ", was never met";
    }
    return "";
}

} // namespace vemlo
