// SPDX-License-Identifier: MIT
// The sound system (SDL's audio, and the sound server behind it) is used from a
// thread of its own, one job at a time: nothing else calls SDL's audio. A server
// that stops answering (stopped with SIGSTOP, hung) holds that thread, perhaps
// for good, and nothing else: whoever waits for a job waits a few seconds at
// most, and less after a Ctrl-Break, then gives the sound system up. One given
// up on is not used again; the process can still end at once, since SDL's audio
// is brought up on its own (SDL_AudioInit), so that SDL_Quit does not wait for it.
//
// While a device is open the thread looks at it every quarter of a second
// (watch): one whose server died or stopped answering is lost (the card hears
// silence, the speaker nothing), and once the server is back the same device is
// opened again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace host::sources {

// How long a sound server has to answer a connection or a listing.
constexpr std::chrono::seconds answer_patience{2};

enum class server_answer { answered, none, silent };

// Asks the PulseAudio server (or PipeWire's pulse service) that the client library
// finds (*server: the one it tried last) whether it answers within patience, less
// after a Ctrl-Break: none when there is no server or it refuses; silent, with the
// line in *why, when it took the connection and said nothing.
server_answer ask_pulse_server(std::chrono::milliseconds patience, std::string* server, std::string* why);

// "the sound server unix:/run/user/1000/pulse/native did not answer in 2 seconds",
// or "... had not answered at Ctrl-Break"; "the sound system ..." when no server
// is known.
std::string unanswered_line(const std::string& server, std::chrono::milliseconds patience,
                            bool at_break);

}  // namespace host::sources

namespace host::sources::sound_system {

// An open or a listing as a whole: the server's answer, SDL's own connection and
// the device's.
constexpr std::chrono::seconds open_patience{5};
// A device closed at the end.
constexpr std::chrono::seconds close_patience{2};

using job = void (*)();

// Queues a job for the sound system's thread; nothing once it was given up.
void post(job j);
// Runs a job there and waits for it: true once it finished; false when it had not
// within patience, or a moment after a Ctrl-Break, and the sound system is given up.
bool run(job j, std::chrono::milliseconds patience);
// Waits, as run does, until the jobs posted so far have finished.
bool settle(std::chrono::milliseconds patience);
// The sound system's thread may be held for good: nothing is posted to it again.
void give_up();
bool given_up();
// A wait was given up on at a Ctrl-Break: the line says so.
bool given_up_at_break();

// On the sound system's thread. Brings up SDL's audio: on the sound server when
// one answers (SDL then tries no other driver, ALSA's probe of absent cards
// above all), else on whatever driver SDL finds (or SDL_AUDIODRIVER names); on
// same_driver alone when one is given (a device opened again). A server that
// takes the connection and says nothing is not waited for: false, with the line
// naming it (*unanswered). Otherwise false with SDL's reason. ALSA's own
// complaints, which its library prints, are held back: the caller's line says
// what failed.
bool bring_up(std::string* why, bool* unanswered, const std::string& same_driver = "");
void bring_down();
// The driver SDL's audio is up on; "" when it is not.
std::string current_driver();

// The line for a job not finished in `patience`, naming the server asked last.
std::string unanswered(std::chrono::milliseconds patience);
// After bring_up, on the thread: when the sound server it asked was not there or
// refused (SDL then went on without it), the line that names it: "no sound
// server answered at unix:/run/user/1000/pulse/native (is PulseAudio or
// PipeWire running?)"; "" when one answered or none was asked (SDL_AUDIODRIVER
// names other drivers).
std::string refused_line();

// SDL's last error (on this thread), or a word that says there was none.
std::string sdl_error();

// An SDL device of mono floats, capture or output, which the thread watches.
// Opened at the rate the device likes (asked for `rate`) in buffers of `frames`,
// it calls back from SDL's thread, and its callback calls heard() each time.
struct watched_device {
  // What it is opened with, and opened with again: SDL's driver, the name that
  // SDL is given ("" for the default), the rate and buffer that SDL gave.
  std::string driver, name;
  bool capture = false;
  int rate = 0, frames = 0;
  void (*callback)(void*, uint8_t*, int) = nullptr;

  unsigned id = 0;  // SDL's; 0 while closed
  std::atomic<uint64_t> last_heard_us{0};
  bool gone = false;     // said to be lost, not yet back
  bool stalled = false;  // open, but its server stopped answering
  uint64_t next_try_us = 0;
  void heard();
};

// On the thread, with SDL's audio up: opens the device, paused (its rate and
// buffer are what it gave). False, the reason in sdl_error(), when SDL cannot.
bool open_watched(watched_device* device, const std::string& name, bool capture, int rate, int frames,
                  void (*callback)(void*, uint8_t*, int));
// Lets it call back. On the thread.
void start_watched(watched_device* device);

enum class change { none, lost, back };
// One look, on the thread. A device that SDL says was disconnected (its server
// died) is closed and opened again every second, with what it was opened with
// (SDL converts if the server's rate differs now), until that works. One whose
// callback has not run for a second, on a sound server that then does not answer
// within a second, stalled (its server was stopped): it is lost until the server
// answers again or the callback runs, and stays open, since closing it would wait
// for SDL's thread, which the server holds.
change look_at(watched_device* device);
// Closes the device and takes SDL's audio down, unless the device stalled: then
// the sound system is given up (the thread stays with it). On the thread.
void close_watched(watched_device* device);

// look is called on the thread every quarter of a second from now on; null: no more.
void watch(void (*look)());

// Waits for the jobs, then forgets that the sound system was given up (tests).
void reset();

}  // namespace host::sources::sound_system
