// SPDX-License-Identifier: MIT
// A sound server that takes the connection and then says nothing, as a stopped
// PulseAudio server does (the kernel accepts for it): here a socket that listens
// and is never read. Every open and listing gives it a few seconds and then one
// line that names it; a Ctrl-Break ends the wait at once. And the sound system's
// thread itself: a job that never ends is given up on, and nothing waits for it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host/bios/keyboard.h"
#include "platform/host/process/signals.h"
#include "platform/host/sources/playback.h"
#include "platform/host/sources/sound_system.h"
#include "platform/host/sources/source.h"
#include "support/eventually.h"

namespace {

namespace sound_system = host::sources::sound_system;

// The environment of a client of the silent server; what it was is put back.
class SilentServer : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vuly-silent-XXXXXX";
    dir = mkdtemp(tmpl);
    const std::string path = dir + "/native";
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    server = "unix:" + path;
    for (const char* name : {"PULSE_SERVER", "SDL_AUDIODRIVER", "HOME", "XDG_CONFIG_HOME"})
      if (const char* value = getenv(name)) saved.emplace_back(name, value);
    setenv("PULSE_SERVER", server.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    // The client library keeps its cookie under the home: not the user's.
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    host::sources::close();
    host::keyboard::reset();
    host::signals::reset();
    sound_system::reset();
    for (const char* name : {"PULSE_SERVER", "SDL_AUDIODRIVER", "HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    close(listener);
    std::filesystem::remove_all(dir);
  }
  std::string unanswered() const { return "the sound server " + server + " did not answer in 2 seconds"; }

  std::string dir, server;
  int listener = -1;
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(SilentServer, IsAskedAndNamedAndNothingIsNotAServer) {
  std::string named, why;
  EXPECT_EQ(host::sources::ask_pulse_server(std::chrono::seconds(1), &named, &why),
            host::sources::server_answer::silent);
  EXPECT_EQ(named, server);
  EXPECT_EQ(why, "the sound server " + server + " did not answer in 1 second");
  setenv("PULSE_SERVER", ("unix:" + dir + "/nobody").c_str(), 1);
  why.clear();
  EXPECT_EQ(host::sources::ask_pulse_server(std::chrono::seconds(1), &named, &why),
            host::sources::server_answer::none);
  EXPECT_EQ(why, "");
}

TEST_F(SilentServer, ACaptureOpenIsGivenUpOnWithTheServersName) {
  pc::sound_card::input in;
  std::string error;
  EXPECT_FALSE(host::sources::open("capture:null", {}, &in, &error));
  EXPECT_EQ(error, "capture:null: " + unanswered());
  EXPECT_FALSE(sound_system::given_up());  // the thread is free again
}

TEST_F(SilentServer, AListingIsGivenUpOnAndIsNotAnEmptyList) {
  std::string why;
  bool silent = false;
  EXPECT_TRUE(host::sources::capture_devices(&why, &silent).empty());
  EXPECT_TRUE(silent);
  EXPECT_EQ(why, unanswered());
}

TEST_F(SilentServer, PlayingIsGivenUpOnWithTheServersName) {
  pc::sound_card::input in;
  in.read = [](void*, uint8_t* out, size_t n) { std::fill(out, out + n, 128); };
  std::string why;
  EXPECT_FALSE(host::sources::playback::start(&in, &why));
  EXPECT_EQ(why, unanswered());
  EXPECT_LT(host::sources::playback::latency_ms(), 0);
}

std::vector<std::string> later_failures;
void note_failure(const std::string& line) { later_failures.push_back(line); }

TEST_F(SilentServer, AnOpenStartedByTheCardAndStillUnderWayAtTheCloseSaysWhy) {
  later_failures.clear();
  pc::sound_card::input in;
  std::string error;
  ASSERT_TRUE(host::sources::open_later("capture", {}, {nullptr, note_failure}, &in, &error)) << error;
  in.flush(in.context);  // the card's first look: the open starts, the card goes on
  EXPECT_EQ(in.available(in.context), 0u);
  host::sources::close();
  ASSERT_EQ(later_failures.size(), 1u);
  EXPECT_EQ(later_failures[0], "capture: " + unanswered());
}

TEST_F(SilentServer, ACtrlBreakEndsTheWaitAndSaysSo) {
  host::request_break();
  pc::sound_card::input in;
  std::string error;
  EXPECT_FALSE(host::sources::open("capture", {}, &in, &error));
  EXPECT_EQ(error, "capture: the sound server " + server + " had not answered at Ctrl-Break");
  std::string why;
  bool silent = false;
  host::sources::capture_devices(&why, &silent);
  EXPECT_TRUE(silent);
  EXPECT_EQ(why, "the sound server " + server + " had not answered at Ctrl-Break");
}

// Jobs that hold the sound system's thread until they are let go.
std::atomic<bool> let_go{false};
std::atomic<int> jobs_run{0};
void held_job() {
  while (!let_go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++jobs_run;
}
void counted_job() { ++jobs_run; }
void nesting_job() {
  // A job that runs another runs it in place: waiting for it would wait for itself.
  EXPECT_TRUE(sound_system::run(counted_job, std::chrono::seconds(60)));
  ++jobs_run;
}

class SoundSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    let_go.store(false);
    jobs_run.store(0);
  }
  void TearDown() override {
    let_go.store(true);
    host::keyboard::reset();
    host::signals::reset();
    sound_system::reset();
  }
};

TEST_F(SoundSystem, AJobThatDoesNotEndIsGivenUpOnAndNothingMoreIsQueued) {
  EXPECT_FALSE(sound_system::run(held_job, std::chrono::milliseconds(100)));
  EXPECT_TRUE(sound_system::given_up());
  EXPECT_FALSE(sound_system::given_up_at_break());
  EXPECT_EQ(sound_system::unanswered(std::chrono::seconds(5)), "the sound system did not answer in 5 seconds");
  EXPECT_FALSE(sound_system::run(counted_job, std::chrono::seconds(60)));  // refused at once
  EXPECT_FALSE(sound_system::settle(std::chrono::seconds(60)));
  let_go.store(true);
  ASSERT_TRUE(eventually([] { return jobs_run.load() == 1; }));
  sound_system::reset();
  EXPECT_TRUE(sound_system::run(counted_job, std::chrono::seconds(60)));
  EXPECT_EQ(jobs_run.load(), 2);
}

TEST_F(SoundSystem, ACtrlBreakEndsAWaitThatWouldLastAMinute) {
  host::request_break();
  EXPECT_FALSE(sound_system::run(held_job, std::chrono::seconds(60)));
  EXPECT_TRUE(sound_system::given_up_at_break());
  EXPECT_EQ(sound_system::unanswered(std::chrono::seconds(5)), "the sound system had not answered at Ctrl-Break");
}

TEST_F(SoundSystem, AJobRunsOthersInPlaceAndSettlingWaitsForAllPosted) {
  EXPECT_TRUE(sound_system::run(nesting_job, std::chrono::seconds(60)));
  EXPECT_EQ(jobs_run.load(), 2);
  let_go.store(true);
  sound_system::post(held_job);
  sound_system::post(counted_job);
  EXPECT_TRUE(sound_system::settle(std::chrono::seconds(60)));
  EXPECT_EQ(jobs_run.load(), 4);
}

}  // namespace
