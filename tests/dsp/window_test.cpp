// Window functions: the coefficients of each window in their exact arithmetic,
// the numbers that fall back to Hamming, the Gaussian's alpha, and the dump file
// of -Wfilename: written once, whole, or reported with a key wait.
#include "dsp/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "platform/api/dos.h"
#include "platform/host/bios/keyboard.h"
#include "support/analyser.h"
#include "support/keys_on_stdin.h"

namespace {

namespace fs = std::filesystem;

class Window : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    windowing::window_table = table.data();
  }
  void TearDown() override {
    windowing::window_table = nullptr;
    PoweredOn::TearDown();
  }

  std::vector<int16_t> build(int16_t window, int16_t n) {
    core::settings.window_function = window;
    core::settings.fft_length = n;
    windowing::build_window_table();
    return std::vector<int16_t>(table.begin(), table.begin() + n);
  }

  std::array<int16_t, 2048> table{};
};

using support::keys_on_stdin;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(Window, EightPointWindows) {
  struct row {
    int16_t window;
    std::vector<int16_t> coefficients;
  };
  // The angle has N below it, so the peak is at i = 4. Hanning's i = 2 and i = 6
  // differ by the rounding of 0.5 - 0.5 * cos(pi/2), whose cosine is 6e-17.
  const row rows[] = {
      {0, {2621, 7036, 17694, 28352, 32767, 28352, 17694, 7036}},         // Hamming
      {1, {0, 4799, 16383, 27968, 32767, 27968, 16384, 4799}},            // Hanning
      {2, {0, 2177, 11141, 25347, 32767, 25347, 11141, 2177}},            // Blackman
      {3, {12054, 18670, 25519, 30782, 32767, 30782, 25519, 18670}},      // Gaussian, alpha 1
      {4, {6877, 18204, 26295, 31149, 32767, 31149, 26295, 18204}},       // Welch: 1 - 64/81
      {5, {3641, 10922, 18204, 25485, 32767, 25485, 18204, 10922}},       // Parzen: 1/9
      {6, {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}},      // Rectangular
  };
  for (const row& r : rows) EXPECT_EQ(build(r.window, 8), r.coefficients) << "window " << r.window;
}

TEST_F(Window, EveryOtherNumberIsHamming) {
  const std::vector<int16_t> hamming = build(0, 1024);
  for (int16_t window : {7, 8, -1, INT16_MIN, INT16_MAX})
    EXPECT_EQ(build(window, 1024), hamming) << "window " << window;
}

TEST_F(Window, EveryWindowPeaksAtTheCentreAndStartsAtItsSmallest) {
  for (int16_t window = 0; window <= 6; ++window) {
    for (int16_t n = 8; n <= 2048; n *= 2) {
      const std::vector<int16_t> w = build(window, n);
      SCOPED_TRACE(testing::Message() << "window " << window << " N " << n);
      EXPECT_EQ(w[n / 2], 32767);
      for (int i = 0; i < n; ++i) {
        ASSERT_GE(w[i], w[0]) << i;
        ASSERT_LE(w[i], 32767) << i;
        // Symmetric about N/2, but for the rounding of a cosine.
        if (i > 0) {
          ASSERT_NEAR(w[i], w[n - i], 1) << i;
        }
      }
    }
  }
}

TEST_F(Window, GaussianTakesItsAlpha) {
  struct row {
    double alpha;
    int16_t first;  // coefficient 0: floor(32767 * e^-alpha + 0.5)
  };
  const row rows[] = {{1.0, 12054}, {2.0, 4435}, {0.25, 25519}, {1e6, 0}};
  for (const row& r : rows) {
    core::gaussian_alpha = r.alpha;
    const std::vector<int16_t> w = build(3, 1024);
    EXPECT_EQ(w[0], r.first) << r.alpha;
    EXPECT_EQ(w[512], 32767) << r.alpha;
  }
}

// -W3,inf passes as a positive alpha. The limit is 1 at the centre and 0 elsewhere;
// the formula alone would give the centre -inf * 0.
TEST_F(Window, InfiniteAlphaLeavesOnlyTheCentre) {
  core::gaussian_alpha = std::numeric_limits<double>::infinity();
  const std::vector<int16_t> w = build(3, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(w[i], i == 32 ? 32767 : 0) << i;
}

// ---- The dump file ------------------------------------------------------------

class WindowDump : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    folder = fs::path(testing::TempDir()) / ("vuly-window-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    fs::remove_all(folder);
    Window::TearDown();
  }

  // Builds with the dump path set; returns what the console showed.
  std::string build_with_dump(const std::string& path, int16_t window, int16_t n) {
    core::window_dump_path = path.c_str();
    testing::internal::CaptureStdout();
    build(window, n);
    return testing::internal::GetCapturedStdout();
  }

  fs::path folder;
};

TEST_F(WindowDump, WritesOneCoefficientPerLineAtTheFirstBuildOnly) {
  const std::string path = (folder / "WINDOW.TXT").string();
  keys_on_stdin keys("z");
  EXPECT_EQ(build_with_dump(path, 4, 8), "");
  EXPECT_EQ(read_file(path), "6877\n18204\n26295\n31149\n32767\n31149\n26295\n18204\n");
  EXPECT_EQ(core::window_dump_path, nullptr);

  // A window key and a length key later: the file stays as the start left it.
  fs::remove(path);
  build(1, 8);
  build(1, 16);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(dos::getch(), 'z');  // no key was waited for
}

TEST_F(WindowDump, AnExistingFileIsReplaced) {
  const std::string path = (folder / "WINDOW.TXT").string();
  std::ofstream(path) << "old contents, longer than the new ones\n";
  build_with_dump(path, 6, 8);
  EXPECT_EQ(read_file(path), "32767\n32767\n32767\n32767\n32767\n32767\n32767\n32767\n");
}

TEST_F(WindowDump, AFileThatCannotBeOpenedIsReportedOnceWithAKeyWait) {
  const std::string path = (folder / "no such folder" / "WINDOW.TXT").string();
  keys_on_stdin keys("kz");
  EXPECT_EQ(build_with_dump(path, 0, 8), "Error opening window output file: " + path + "\n");
  EXPECT_EQ(core::window_dump_path, nullptr);
  EXPECT_EQ(build(0, 8)[0], 2621);  // the table stands, and nothing is tried again
  EXPECT_EQ(dos::getch(), 'z');     // the wait took the k
}

TEST_F(WindowDump, AnExtendedKeyAtTheWaitIsOneKeyPress) {
  const std::string path = (folder / "no such folder" / "WINDOW.TXT").string();
  keys_on_stdin keys(std::string("\0Hz", 3));  // Up: 0 and its scan code 72, an 'H'
  build_with_dump(path, 0, 8);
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
    console = build_with_dump(path, 1, 2048);  // about 12 KB of coefficients
  }
  EXPECT_EQ(console, "Error opening window output file: " + path + "\n");
  EXPECT_EQ(read_file(path), "earlier dump\n");
  EXPECT_EQ(core::window_dump_path, nullptr);
  EXPECT_EQ(dos::getch(), 'z');
}

}  // namespace
