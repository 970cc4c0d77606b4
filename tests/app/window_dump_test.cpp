// SPDX-License-Identifier: MIT
// The window dump of -Wfilename: the table start-up built, written once and
// whole, or reported on the console with a key wait.
#include "app/window_dump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dsp/window.h"
#include "platform/api/dos.h"
#include "settings/settings.h"
#include "support/analyser.h"
#include "support/keys_on_stdin.h"

namespace {

namespace fs = std::filesystem;
using support::keys_on_stdin;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowDump : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    windowing::window_table = table.data();
    folder = fs::path(testing::TempDir()) / ("vuly-window-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    fs::remove_all(folder);
    windowing::window_table = nullptr;
    PoweredOn::TearDown();
  }

  // The table as start-up builds it for the settings in force.
  void build(int16_t window, int16_t n) {
    core::settings.window_function = window;
    core::settings.fft_length = n;
    windowing::build_window_table(window, n, core::gaussian_alpha, windowing::window_table);
  }

  // Builds and dumps with the dump path set; returns what the console showed.
  std::string dump(const std::string& path, int16_t window, int16_t n) {
    core::window_dump_path = path.c_str();
    build(window, n);
    testing::internal::CaptureStdout();
    window_dump::write_window_dump();
    return testing::internal::GetCapturedStdout();
  }

  std::array<int16_t, 2048> table{};
  fs::path folder;
};

TEST_F(WindowDump, WritesOneCoefficientPerLineOnceOnly) {
  const std::string path = (folder / "WINDOW.TXT").string();
  keys_on_stdin keys("z");
  EXPECT_EQ(dump(path, 4, 8), "");
  EXPECT_EQ(read_file(path), "6877\n18204\n26295\n31149\n32767\n31149\n26295\n18204\n");
  EXPECT_EQ(core::window_dump_path, nullptr);

  // Another window and another length later: the file stays as the start left it.
  fs::remove(path);
  build(1, 16);
  window_dump::write_window_dump();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(dos::getch(), 'z');  // no key was waited for
}

TEST_F(WindowDump, NoPathWritesNothingAndWaitsForNoKey) {
  keys_on_stdin keys("z");
  build(0, 8);
  testing::internal::CaptureStdout();
  window_dump::write_window_dump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(dos::getch(), 'z');
}

TEST_F(WindowDump, AnExistingFileIsReplaced) {
  const std::string path = (folder / "WINDOW.TXT").string();
  std::ofstream(path) << "old contents, longer than the new ones\n";
  dump(path, 6, 8);
  EXPECT_EQ(read_file(path), "32767\n32767\n32767\n32767\n32767\n32767\n32767\n32767\n");
}

TEST_F(WindowDump, AFileThatCannotBeOpenedIsReportedOnceWithAKeyWait) {
  const std::string path = (folder / "no such folder" / "WINDOW.TXT").string();
  keys_on_stdin keys("kz");
  EXPECT_EQ(dump(path, 0, 8), "Error opening window output file: " + path + "\n");
  EXPECT_EQ(core::window_dump_path, nullptr);
  EXPECT_EQ(table[0], 2621);  // the table stands
  testing::internal::CaptureStdout();
  window_dump::write_window_dump();  // and nothing is tried again
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(dos::getch(), 'z');  // the wait took the k
}

TEST_F(WindowDump, AnExtendedKeyAtTheWaitIsOneKeyPress) {
  const std::string path = (folder / "no such folder" / "WINDOW.TXT").string();
  keys_on_stdin keys(std::string("\0Hz", 3));  // Up: 0 and its scan code 72, an 'H'
  dump(path, 0, 8);
  EXPECT_EQ(dos::getch(), 'z');  // the wait took both halves of the key
}

// The file fills up before it is complete: the old one stays, and the user hears
// of it as of a file that could not be opened.
TEST_F(WindowDump, AFileThatCannotBeCompletedIsReportedWithAKeyWait) {
  const std::string path = (folder / "WINDOW.TXT").string();
  std::ofstream(path) << "earlier dump\n";

  struct file_size_limit {
    file_size_limit() {
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit small = saved;
      small.rlim_cur = 256;
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~file_size_limit() {
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, SIG_DFL);
    }
    rlimit saved{};
  };

  keys_on_stdin keys("kz");
  std::string console;
  {
    file_size_limit limit;
    console = dump(path, 1, 2048);  // about 12 KB of coefficients
  }
  EXPECT_EQ(console, "Error opening window output file: " + path + "\n");
  EXPECT_EQ(read_file(path), "earlier dump\n");
  EXPECT_EQ(core::window_dump_path, nullptr);
  EXPECT_EQ(dos::getch(), 'z');
}

}  // namespace
