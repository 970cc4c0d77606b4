// SPDX-License-Identifier: MIT
// The program's folder (--dir): the analyser's own files are read and written
// there, while the paths of the host options are taken from where the command
// was typed; a folder that is not there is refused, not made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run.h"

namespace {

namespace fs = std::filesystem;

int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

TEST(Folders, TheSettingsFileAndTheExportsAreInTheDirWhileHostPathsAreFromHere) {
  const std::string here = e2e::temp_dir();
  fs::create_directory(here + "/prog");
  e2e::write_file(here + "/prog/MYSET.INI", "FFT length: 256\n");
  e2e::write_file(here + "/block.raw", std::string(4096, '\x80'));
  // Each message takes the key after it: F11, which the analyser ignores.
  e2e::write_file(here + "/keys.txt", "@1 Space Enter \"OUT.TXT\" Enter F11 S Enter F11 q");
  e2e::options opt;
  opt.cwd = here;
  const e2e::result r = e2e::run({"--headless", "--fast", "--dir=prog", "--source=raw:block.raw",
                                  "--keys-file=keys.txt", "--record-keys=run.keys",
                                  "--screenshot=shot.png", "myset.ini"},
                                 opt);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // 256 points, as the settings file in the folder says: 128 bins.
  EXPECT_EQ(lines(e2e::read_file(here + "/prog/OUT.TXT")), 128);
  // S wrote it again, whole, under the name it was read by.
  const std::string saved = e2e::read_file(here + "/prog/MYSET.INI");
  EXPECT_NE(saved.find("Sample rate: 44100\nFFT length: 256\n"), std::string::npos) << saved;
  EXPECT_TRUE(fs::is_regular_file(here + "/shot.png"));
  EXPECT_NE(e2e::read_file(here + "/run.keys").find("\"OUT.TXT\""), std::string::npos);
  std::vector<std::string> in_prog;
  for (const auto& e : fs::directory_iterator(here + "/prog"))
    in_prog.push_back(e.path().filename());
  std::sort(in_prog.begin(), in_prog.end());
  EXPECT_EQ(in_prog, (std::vector<std::string>{"MYSET.INI", "OUT.TXT"}));
  EXPECT_FALSE(fs::exists(here + "/OUT.TXT"));
  fs::remove_all(here);
}

TEST(Folders, ADirThatIsNoFolderIsRefusedAndNothingIsMade) {
  const std::string here = e2e::temp_dir();
  e2e::write_file(here + "/file", "x");
  const struct {
    const char* option;
    const char* line;
  } cases[] = {
      {"--dir=nosuch", "vuly: --dir=nosuch: No such file or directory (see vuly --help)\n"},
      {"--dir=nosuch/deeper",
       "vuly: --dir=nosuch/deeper: No such file or directory (see vuly --help)\n"},
      {"--dir=file", "vuly: --dir=file: not a folder (see vuly --help)\n"},
      {"--dir=", "vuly: --dir=: names no folder (see vuly --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    e2e::options opt;
    opt.cwd = here;
    const e2e::result r =
        e2e::run({"--headless", "--fast", "--source=silence", "--keys=q", c.option}, opt);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(here)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"file"});
  fs::remove_all(here);
}

}  // namespace
