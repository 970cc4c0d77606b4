// The card: the DSP's port protocol, the converter that hears the host's input at
// the rate of the time constant, and 8-bit single-cycle DMA transfers through the
// 8237 with the IRQ raised after the last byte.
//
// Real time: each transfer is paced by the wall clock. The input runs on that
// clock whether or not a transfer is in flight, so samples that go by while the
// card is idle are lost. A generated input's samples are taken when the transfer
// starts; a live input's are recorded by pace() as they come, on the thread the
// host gives the card. A processor that waits for the end completes the transfer
// itself, on time (complete_due); otherwise pace() does, a little later. Fast: a
// transfer completes inside the port write that starts it, on the program's
// thread, with the next samples of the input; nothing is lost.
//
// One lock guards the card's state. It is never held while the IRQ is raised,
// since the handler reads the card's ports (on whichever thread delivers it), nor
// while the input is called, which may take a while.
#include "platform/pc/sound_card.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/pc/dma_chip.h"
#include "platform/pc/io.h"
#include "platform/pc/pic.h"

namespace pc::sound_card {
namespace {

using wall_clock = std::chrono::steady_clock;
using seconds = std::chrono::duration<double>;

// The DSP's ports, from the base.
constexpr uint16_t reset_port = 0x6;
constexpr uint16_t read_data_port = 0xA;
constexpr uint16_t write_port = 0xC;        // written: commands and data; read: write status
constexpr uint16_t read_status_port = 0xE;  // reading it acknowledges the 8-bit IRQ

constexpr uint8_t status_set = 0xFF;    // bit 7: busy (write status), a byte waits (read status)
constexpr uint8_t status_clear = 0x7F;

constexpr uint8_t reset_answer = 0xAA;
// The DSP takes a moment to come out of reset: the answer is there from this
// status read on, which a driver's poll loop waits through.
constexpr int reset_answer_reads = 3;
constexpr uint8_t power_on_time_constant = 0xA5;

constexpr uint8_t cmd_time_constant = 0x40;
constexpr uint8_t cmd_dma_output = 0x14;  // 8-bit single-cycle DMA output
constexpr uint8_t cmd_dma_input = 0x24;   // 8-bit single-cycle DMA input

constexpr uint8_t silence = 128;
constexpr uint32_t max_transfer = 0x10000;  // length FFFFh moves 65536 bytes

// A live input delivers in bursts and says when a burst has come
// (input_arrived); while a transfer waits for its samples the input is looked at
// then, and at least this often. Once the transfer is due and nothing has come
// for live_silence, the device is taken as gone and the rest is silence.
constexpr auto live_poll = std::chrono::milliseconds(5);
constexpr auto live_silence = std::chrono::milliseconds(250);
// A processor waiting for a transfer's end completes it itself, on time. The
// card's thread completes it only when nobody has, this long after the end: a
// thread woken on time would take the processor from the very loop that is
// about to complete the transfer, when both share one.
constexpr auto backstop_delay = std::chrono::microseconds(100);

struct dsp_registers {
  bool reset_line = false;
  int answer_delay = 0;       // status reads until the reset answer is there; 0: none due
  bool data_waiting = false;  // read status bit 7
  uint8_t read_data = 0xFF;
  uint8_t command = 0;
  int data_needed = 0;  // data bytes the command still takes
  int data_taken = 0;
  uint8_t data[2] = {};
  uint8_t time_constant = power_on_time_constant;
  bool irq_line = false;  // raised and not yet acknowledged: no new edge until then
};

struct transfer {
  bool active = false;
  bool to_memory = true;
  uint32_t bytes = 0;  // length + 1
  wall_clock::time_point start{};
  double rate = 0;  // samples per second

  double nominal_seconds() const { return bytes / rate; }
};

// Where an input is in its timeline: sample n of the current rate arrives at
// origin + n / rate. A live input keeps its own time; what counts for it is when
// the last transfer ended.
struct input_clock {
  double rate = 0;
  wall_clock::time_point origin{};
  uint64_t consumed = 0;
  bool live_running = false;  // a live transfer ended at this rate
  wall_clock::time_point live_end{};
};

struct card_state {
  config cfg;
  input in;
  dsp_registers dsp;
  transfer xfer;
  double rate = 0;                     // of the current time constant
  wall_clock::time_point rate_since{};  // the input's timeline at this rate starts here
  bool rate_changed = false;           // for the card's thread to pass on to a live input
  // A generated input's timeline, kept by the thread that writes the ports: its
  // samples are made there, when a transfer starts.
  input_clock generated;
  // When the card's thread wakes by itself (never: only when told). A transfer
  // that ends before then tells it; one that ends later is found when it wakes.
  wall_clock::time_point thread_wakes_at = wall_clock::time_point::max();
  bool raising = false;                // a completion is raising the IRQ
  bool samples_taken = false;          // the transfer's samples are in `samples`
  double recorded = 0;                 // seconds of transfers that have ended
  uint64_t started = 0;                // transfers asked for (a diagnostic)
  double input_waited = 0;             // seconds that ended transfers ran past their length
  wall_clock::time_point powered_on{}, stopped_at{};
};

card_state card;
bool plugged_in = false;

std::mutex card_mutex;
std::condition_variable card_event;  // for the card's thread: start, reset, rate, stop
std::condition_variable raise_done;
// Changes at every start and abort, so that a completion of a transfer that is
// gone finds a new number.
std::atomic<uint64_t> generation{0};
std::atomic<bool> stopping{false};
// Counts the bursts a live input has announced.
std::atomic<uint64_t> arrivals{0};
// The steady-clock time at which the transfer in flight is due to end, in
// nanoseconds; 0 while none is, in fast mode, and for a live input, whose
// samples come when they come.
std::atomic<int64_t> due_ns{0};
int pacing = 0;  // pace() is running (under card_mutex)
thread_local bool raising_here = false;

// The converter's output for one transfer: the card's thread fills it in real
// time, the program's thread in fast mode.
uint8_t samples[max_transfer];

double rate_of(uint8_t tc) { return 1e6 / (256 - tc); }

double in_flight_seconds(const transfer& x, wall_clock::time_point now) {
  if (!x.active) return 0;
  return std::min(seconds(now - x.start).count(), x.nominal_seconds());
}

int64_t nanoseconds_since_epoch(wall_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

wall_clock::time_point nominal_end(const transfer& x) {
  return x.start + std::chrono::duration_cast<wall_clock::duration>(seconds(x.nominal_seconds()));
}

// When the card's thread looks for a transfer that nobody has completed: the
// backstop after its end, or for a short transfer half a transfer after some
// end. A thread woken a whole number of short transfers after one end would wake
// at a later one's, just when the processor that watches for it is about to
// complete it, and take it from that loop when both share a processor; halfway
// between two ends, that loop halts.
wall_clock::time_point backstop(const transfer& x) {
  const double length = x.nominal_seconds();
  const double least = seconds(backstop_delay).count();
  double delay = least;
  if (length < 2 * least) delay = (std::ceil(least / length - 0.5) + 0.5) * length;
  return nominal_end(x) + std::chrono::duration_cast<wall_clock::duration>(seconds(delay));
}

void abort_transfer(wall_clock::time_point now) {
  if (!card.xfer.active) return;
  card.recorded += in_flight_seconds(card.xfer, now);
  card.xfer.active = false;
  due_ns.store(0, std::memory_order_relaxed);
  generation.fetch_add(1, std::memory_order_relaxed);
}

void read_input(const input& in, uint8_t* out, size_t n) {
  if (in.read)
    in.read(in.context, out, n);
  else
    std::memset(out, silence, n);
}

// n bytes of the transfer through its DMA channel: from data into memory, or out
// of memory into data. How many the channel took.
size_t move_bytes(const transfer& x, uint8_t* data, size_t n) {
  // A card wired to a channel that the first 8237 does not have moves nothing.
  const int channel = card.cfg.dma;
  if (channel < 0 || channel > 3) return 0;
  return x.to_memory ? dma_chip::write_to_memory(channel, data, n)
                     : dma_chip::read_from_memory(channel, data, n);
}

// A live transfer moves its samples into memory as they arrive: false when the
// transfer is gone meanwhile. *moved counts what the channel took.
bool move_live(uint64_t transfer_generation, uint8_t* data, size_t n, uint32_t* moved) {
  std::lock_guard lock(card_mutex);
  if (!card.xfer.active || generation.load(std::memory_order_relaxed) != transfer_generation) return false;
  *moved += uint32_t(move_bytes(card.xfer, data, n));
  return true;
}

// The end of a transfer: its bytes through the DMA channel (those from
// moved_before on: a live transfer has moved its own as they came), then the
// IRQ. A channel that is masked or programmed for the other direction moves
// nothing; a DSP whose channel stops short never raises its interrupt.
void complete(uint64_t transfer_generation, double recorded_seconds, uint32_t moved_before = 0,
              double input_waited = 0) {
  std::unique_lock lock(card_mutex);
  if (!card.xfer.active || generation.load(std::memory_order_relaxed) != transfer_generation) return;
  const transfer x = card.xfer;
  card.xfer.active = false;
  card.recorded += recorded_seconds;
  card.input_waited += input_waited;
  // The transfer stays due until its IRQ is raised: a processor that halts in
  // between would sleep through the interrupt's arrival.
  const int64_t due = due_ns.load(std::memory_order_relaxed);
  const auto no_longer_due = [due] {
    int64_t expected = due;  // unless the handler has started the next transfer
    due_ns.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
  };
  // A card wired to a line that the master 8259 does not have interrupts nobody.
  const int irq = card.cfg.irq;
  size_t moved = moved_before;
  if (moved < x.bytes) moved += move_bytes(x, samples + moved, x.bytes - moved);
  if (moved < x.bytes || card.dsp.irq_line || irq < 0 || irq > 7) {
    no_longer_due();
    return;
  }
  card.dsp.irq_line = true;
  card.raising = true;
  lock.unlock();
  raising_here = true;
  pic::raise(irq);
  raising_here = false;
  no_longer_due();
  lock.lock();
  card.raising = false;
  raise_done.notify_all();
}

// ---- The DSP at its ports ---------------------------------------------------

bool is_live(const input& in) { return in.available && in.flush; }

void set_time_constant(uint8_t tc, std::unique_lock<std::mutex>& lock) {
  if (tc == card.dsp.time_constant) return;
  card.dsp.time_constant = tc;
  card.rate = rate_of(tc);
  card.rate_since = wall_clock::now();
  if (!card.cfg.fast && is_live(card.in)) {
    card.rate_changed = true;
    card_event.notify_all();
    return;
  }
  // In real time the samples of the old rate that went by until the change are
  // lost like any others: the input's timeline reaches the change before the new
  // rate starts.
  uint64_t lost = 0;
  if (!card.cfg.fast) {
    const input_clock old = card.generated;
    card.generated = input_clock{card.rate, card.rate_since, 0};
    const double old_span = seconds(card.rate_since - old.origin).count();
    const uint64_t reached = uint64_t(std::max(0.0, old_span * old.rate));
    lost = reached > old.consumed ? reached - old.consumed : 0;
  }
  const input in = card.in;
  const double rate = card.rate;
  lock.unlock();
  if (lost > 0 && in.skip) in.skip(in.context, size_t(lost));
  if (in.set_rate) in.set_rate(in.context, rate);
}

// A generated input makes its samples on demand: a transfer in real time takes
// its own when it starts, so that its end has only its DMA to do. Samples that
// went by since the last transfer ended are lost.
void take_generated(const transfer& x, const input& in, input_clock& clock) {
  const double since_origin = seconds(x.start - clock.origin).count();
  const uint64_t first = std::max(clock.consumed, uint64_t(std::max(0.0, since_origin * clock.rate)));
  if (first > clock.consumed && in.skip) in.skip(in.context, first - clock.consumed);
  read_input(in, samples, x.bytes);
  clock.consumed = first + x.bytes;
}

void start_transfer(bool to_memory, uint16_t length, std::unique_lock<std::mutex>& lock) {
  const wall_clock::time_point now = wall_clock::now();
  abort_transfer(now);  // a new command replaces a transfer still running
  card.xfer = transfer{true, to_memory, uint32_t(length) + 1, now, card.rate};
  ++card.started;
  card.samples_taken = !to_memory;
  const uint64_t started = generation.fetch_add(1, std::memory_order_relaxed) + 1;
  if (!card.cfg.fast && to_memory && is_live(card.in)) {
    card_event.notify_all();  // the recording starts at once
    return;
  }
  if (!card.cfg.fast) {
    due_ns.store(nanoseconds_since_epoch(nominal_end(card.xfer)), std::memory_order_relaxed);
    if (to_memory) {
      const transfer x = card.xfer;
      const input in = card.in;
      input_clock clock = card.generated;
      lock.unlock();
      take_generated(x, in, clock);
      lock.lock();
      if (generation.load(std::memory_order_relaxed) != started) return;
      card.generated = clock;
      card.samples_taken = true;
    }
    // The card's thread, asleep until the last transfer's end, finds this one
    // then, unless it must end earlier: one wake-up a block, and none here.
    if (backstop(card.xfer) < card.thread_wakes_at) card_event.notify_all();
    return;
  }
  const transfer x = card.xfer;
  const input in = card.in;
  lock.unlock();
  if (x.to_memory) read_input(in, samples, x.bytes);
  complete(started, x.nominal_seconds());
}

// The DSP goes into reset while the line is high and answers AAh once it falls.
void write_reset(uint8_t value, std::unique_lock<std::mutex>& lock) {
  const bool line = (value & 0x01) != 0;
  if (line == card.dsp.reset_line) return;
  card.dsp.reset_line = line;
  if (!line) {
    card.dsp.answer_delay = reset_answer_reads;
    return;
  }
  // A completion that is raising its IRQ finishes first: after a reset nothing of
  // the old transfer is still to come.
  if (!raising_here) raise_done.wait(lock, [] { return !card.raising; });
  abort_transfer(wall_clock::now());
  const uint8_t tc = card.dsp.time_constant;  // the rate outlives a reset
  card.dsp = dsp_registers{};
  card.dsp.reset_line = true;
  card.dsp.time_constant = tc;
  card_event.notify_all();
}

void write_dsp(uint8_t value, std::unique_lock<std::mutex>& lock) {
  dsp_registers& dsp = card.dsp;
  if (dsp.reset_line) return;
  if (dsp.data_needed == 0) {
    dsp.command = value;
    dsp.data_taken = 0;
    switch (value) {
      case cmd_time_constant: dsp.data_needed = 1; break;
      case cmd_dma_input:
      case cmd_dma_output: dsp.data_needed = 2; break;
      // D1h and D3h switch the speaker, which only gates an output that nothing
      // here plays; other commands are taken and ignored.
      default: break;
    }
    return;
  }
  dsp.data[dsp.data_taken++] = value;
  if (--dsp.data_needed > 0) return;
  const uint16_t length = uint16_t(dsp.data[0] | (dsp.data[1] << 8));  // low byte first
  switch (dsp.command) {
    case cmd_time_constant: set_time_constant(dsp.data[0], lock); break;
    case cmd_dma_input: start_transfer(true, length, lock); break;
    case cmd_dma_output: start_transfer(false, length, lock); break;
    default: break;
  }
}

uint8_t port_read(uint16_t port) {
  std::lock_guard lock(card_mutex);
  dsp_registers& dsp = card.dsp;
  switch (uint16_t(port - card.cfg.base)) {
    case read_data_port:
      dsp.data_waiting = false;
      return dsp.read_data;
    case write_port:
      return dsp.reset_line ? status_set : status_clear;
    case read_status_port:
      dsp.irq_line = false;
      if (dsp.answer_delay > 0 && --dsp.answer_delay == 0) {
        dsp.read_data = reset_answer;
        dsp.data_waiting = true;
      }
      return dsp.data_waiting ? status_set : status_clear;
    default:
      return 0xFF;
  }
}

void port_write(uint16_t port, uint8_t value) {
  std::unique_lock lock(card_mutex);
  switch (uint16_t(port - card.cfg.base)) {
    case reset_port: write_reset(value, lock); break;
    case write_port: write_dsp(value, lock); break;
    default: break;
  }
}

// ---- The card's thread (real time) ------------------------------------------


bool gone(uint64_t transfer_generation) {
  return stopping.load(std::memory_order_relaxed) ||
         generation.load(std::memory_order_relaxed) != transfer_generation;
}

// false when the transfer was aborted or the card is stopping meanwhile.
bool sleep_until(wall_clock::time_point deadline, uint64_t transfer_generation) {
  std::unique_lock lock(card_mutex);
  card.thread_wakes_at = deadline;
  const bool woken = card_event.wait_until(lock, deadline, [&] { return gone(transfer_generation); });
  card.thread_wakes_at = wall_clock::time_point::max();
  return !woken;
}

// The same, ending early when the live input announces a burst after `seen`.
bool sleep_until_arrival(wall_clock::time_point deadline, uint64_t transfer_generation,
                         uint64_t seen) {
  std::unique_lock lock(card_mutex);
  card_event.wait_until(lock, deadline, [&] {
    return gone(transfer_generation) || arrivals.load(std::memory_order_relaxed) != seen;
  });
  return !gone(transfer_generation);
}


// A live input hands its samples over late and in bursts: most of what waits when
// a transfer starts was heard while the last one ran, just after its end. So the
// transfer takes the input's samples in order, and only as many are lost as went
// by while the card was idle (all that wait, before the first transfer at a
// rate). Each burst goes into memory through the channel as it comes.
void record_live(const transfer& x, uint64_t transfer_generation, const input& in,
                 input_clock& clock) {
  const wall_clock::time_point due = nominal_end(x);
  if (!clock.live_running) {
    in.flush(in.context);
  } else {
    const double idle = std::max(0.0, seconds(x.start - clock.live_end).count());
    const size_t lost = std::min(in.available(in.context), size_t(idle * x.rate + 0.5));
    if (lost > 0) in.skip(in.context, lost);
  }
  uint32_t taken = 0, moved = 0;
  wall_clock::time_point last_arrival = wall_clock::now();
  wall_clock::time_point now = last_arrival;
  bool running = true;
  for (;;) {
    const uint64_t seen = arrivals.load(std::memory_order_relaxed);
    const size_t waiting = std::min<size_t>(in.available(in.context), x.bytes - taken);
    now = wall_clock::now();
    if (waiting > 0) {
      read_input(in, samples + taken, waiting);
      running = move_live(transfer_generation, samples + taken, waiting, &moved);
      if (!running) break;
      if (in.delivered) in.delivered(in.context);
      taken += uint32_t(waiting);
      last_arrival = now;
    }
    if (taken == x.bytes) break;
    if (now >= due && now - last_arrival >= live_silence) {
      std::memset(samples + taken, silence, x.bytes - taken);
      break;
    }
    const wall_clock::time_point next = now < due ? std::min(due, now + live_poll) : now + live_poll;
    running = sleep_until_arrival(next, transfer_generation, seen);
    if (!running) break;
  }
  clock.live_running = true;
  clock.live_end = now;
  if (!running) return;
  const double waited = std::max(0.0, seconds(now - due).count());
  complete(transfer_generation, seconds(now - x.start).count(), moved, waited);
}

void run_transfer(const transfer& x, uint64_t transfer_generation, input_clock& clock) {
  const input in = card.in;  // fixed from init to shutdown
  if (x.to_memory && is_live(in)) {
    record_live(x, transfer_generation, in, clock);
    return;
  }
  {
    std::unique_lock lock(card_mutex);
    card_event.wait(lock, [&] { return gone(transfer_generation) || card.samples_taken; });
  }
  if (!sleep_until(backstop(x), transfer_generation)) return;
  complete(transfer_generation, x.nominal_seconds());
}

void run_card(std::unique_lock<std::mutex>& lock) {
  input_clock clock{card.rate, card.rate_since, 0};
  // init set the generation to 0: a transfer started before this thread got
  // going is still to be run.
  uint64_t handled = 0;
  for (;;) {
    const auto work = [&] {
      return stopping.load(std::memory_order_relaxed) || card.rate_changed ||
             (card.xfer.active && generation.load(std::memory_order_relaxed) != handled);
    };
    card_event.wait(lock, work);
    if (stopping.load(std::memory_order_relaxed)) return;
    if (card.rate_changed) {  // a live input's: it keeps its own time
      card.rate_changed = false;
      clock = input_clock{card.rate, card.rate_since, 0};
      const input in = card.in;
      lock.unlock();
      if (in.set_rate) in.set_rate(in.context, clock.rate);
      lock.lock();
      continue;
    }
    const transfer x = card.xfer;
    handled = generation.load(std::memory_order_relaxed);
    lock.unlock();
    run_transfer(x, handled, clock);
    lock.lock();
  }
}

void stop_at_exit() { shutdown(); }

}  // namespace

void init(const config& cfg, const input& in) {
  shutdown();
  const wall_clock::time_point now = wall_clock::now();
  {
    std::lock_guard lock(card_mutex);
    card = card_state{};
    card.cfg = cfg;
    card.in = in;
    card.rate = rate_of(power_on_time_constant);
    card.rate_since = card.powered_on = card.stopped_at = now;
    card.generated = input_clock{card.rate, now, 0};
    generation.store(0, std::memory_order_relaxed);
    stopping.store(false, std::memory_order_relaxed);
    due_ns.store(0, std::memory_order_relaxed);
    plugged_in = true;
  }
  static bool stop_registered = false;
  if (!stop_registered) {
    // pace() must have returned before the program's statics are gone.
    std::atexit(stop_at_exit);
    stop_registered = true;
  }
  if (!cfg.present) return;

  if (in.set_rate) in.set_rate(in.context, card.rate);
  io::claim(uint16_t(cfg.base + reset_port), 1, nullptr, port_write);
  io::claim(uint16_t(cfg.base + read_data_port), 1, port_read, nullptr);
  io::claim(uint16_t(cfg.base + write_port), 1, port_read, port_write);
  io::claim(uint16_t(cfg.base + read_status_port), 1, port_read, nullptr);
}

void pace() {
  std::unique_lock lock(card_mutex);
  if (!plugged_in || !card.cfg.present || card.cfg.fast || stopping.load(std::memory_order_relaxed))
    return;
  ++pacing;
  run_card(lock);
  --pacing;
  lock.unlock();
  card_event.notify_all();  // shutdown() waits for this
}

void shutdown() {
  if (!plugged_in) return;
  {
    std::lock_guard lock(card_mutex);
    stopping.store(true, std::memory_order_relaxed);
    card.stopped_at = wall_clock::now();
    abort_transfer(card.stopped_at);
  }
  card_event.notify_all();
  {
    std::unique_lock lock(card_mutex);
    card_event.wait(lock, [] { return pacing == 0; });
  }
  if (card.cfg.present)
    for (uint16_t port : {reset_port, read_data_port, write_port, read_status_port})
      io::release(uint16_t(card.cfg.base + port), 1);
  std::lock_guard lock(card_mutex);
  plugged_in = false;
}

void input_arrived() {
  arrivals.fetch_add(1, std::memory_order_relaxed);
  // Under the lock, so that a card's thread between its look and its sleep does
  // not miss it.
  { std::lock_guard lock(card_mutex); }
  card_event.notify_all();
}

double input_wait_seconds() {
  std::lock_guard lock(card_mutex);
  return card.input_waited;
}

double recording_seconds() {
  std::lock_guard lock(card_mutex);
  const wall_clock::time_point now = plugged_in ? wall_clock::now() : card.stopped_at;
  return card.recorded + in_flight_seconds(card.xfer, now);
}

double elapsed_seconds() {
  std::lock_guard lock(card_mutex);
  // In fast mode the card's clock is its sample clock, which runs only while it
  // records: nothing is lost between blocks.
  if (card.cfg.fast) return card.recorded;
  const wall_clock::time_point now = plugged_in ? wall_clock::now() : card.stopped_at;
  return seconds(now - card.powered_on).count();
}

config wiring() {
  std::lock_guard lock(card_mutex);
  return card.cfg;
}

uint64_t transfers_started() {
  std::lock_guard lock(card_mutex);
  return card.started;
}

void complete_due() {
  const int64_t due = due_ns.load(std::memory_order_relaxed);
  if (due == 0 || nanoseconds_since_epoch(wall_clock::now()) < due) return;
  double nominal = 0;
  uint64_t transfer_generation = 0;
  {
    std::lock_guard lock(card_mutex);
    // A generated input's samples were taken when the transfer started.
    if (!card.xfer.active || !card.samples_taken || card.raising ||
        due_ns.load(std::memory_order_relaxed) != due)
      return;
    nominal = card.xfer.nominal_seconds();
    transfer_generation = generation.load(std::memory_order_relaxed);
  }
  complete(transfer_generation, nominal);
}

int64_t microseconds_to_interrupt() {
  const int64_t due = due_ns.load(std::memory_order_relaxed);
  if (due == 0) return -1;
  const int64_t now = nanoseconds_since_epoch(wall_clock::now());
  return due > now ? (due - now) / 1000 : 0;
}

}  // namespace pc::sound_card
