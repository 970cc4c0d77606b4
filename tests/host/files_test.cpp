// SPDX-License-Identifier: MIT
// Files by host path: written whole or not at all, lines read as fgets reads them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/api/dos.h"
#include "platform/host/base/files.h"

namespace {

namespace fs = std::filesystem;

// Tests the dos calls that read and write files, and the host::files functions, against real files
// on disk. Each test works in its own emptied folder, made by SetUp and deleted by TearDown. Files
// are prepared and inspected with plain streams, so the code under test never vouches for itself.
// A typical write test opens a target, prints to it, closes it, and then compares the target's
// contents and the folder's listing, since the new text may show only after a successful close.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // run one after another, so they can share the name.
    dir_ = fs::path(testing::TempDir()) / ("vuly-files-" + std::to_string(getpid()));
    // A killed run skips TearDown, and process ids are reused; old files here would upset the
    // listings.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // A missing file reads as an empty string, so this cannot tell the two apart; tests that need to
  // know use names() or fs::exists.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void put(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Every name in the folder: a temporary file left behind shows here.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // The directory iterator promises no order, and the tests compare the list with a fixed one.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

TEST_F(Files, AWrittenFileReplacesTheOldOneOnClose) {
  put(path("VULY.INI"), "old\n");
  dos::File* f = dos::open_write(path("VULY.INI").c_str());
  ASSERT_NE(f, nullptr);
  dos::file_printf(f, "%d %s\n", 44100, "Hz");
  EXPECT_EQ(contents(path("VULY.INI")), "old\n") << "the target is untouched until the close";
  EXPECT_EQ(dos::close_write(f), 0);
  EXPECT_EQ(contents(path("VULY.INI")), "44100 Hz\n");
  EXPECT_EQ(names(), std::vector<std::string>{"VULY.INI"});
}

TEST_F(Files, AFailingWriteLeavesTheOldFileAndNoTemporary) {
  const std::string old_text = "the settings as they were\n";
  put(path("VULY.INI"), old_text);
  dos::File* f = dos::open_write(path("VULY.INI").c_str());
  ASSERT_NE(f, nullptr);

  // The file-size limit makes the data's write fail, as a full disk would.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error, which is what the test needs.
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. With the hard limit unchanged, an unprivileged process can
  // still raise it back afterwards.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Each line is 23 to 25 bytes, so the third already passes the 64-byte limit. The results of the
  // prints are not looked at: the failure has to come out of close_write.
  for (int line = 0; line < 200; ++line) dos::file_printf(f, "line %d of the new file\n", line);
  const int closed = dos::close_write(f);
  // Restored before the first check, because the limit holds for the whole process, including the
  // test framework's own output files.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(closed, -1);
  EXPECT_EQ(contents(path("VULY.INI")), old_text);
  EXPECT_EQ(names(), std::vector<std::string>{"VULY.INI"});
}

TEST_F(Files, ANewFileAppearsOnlyWhole) {
  dos::File* f = dos::open_write(path("OUT.TXT").c_str());
  ASSERT_NE(f, nullptr);
  dos::file_printf(f, "0 1 2\n");
  EXPECT_FALSE(fs::exists(path("OUT.TXT")));
  EXPECT_EQ(dos::close_write(f), 0);
  EXPECT_EQ(contents(path("OUT.TXT")), "0 1 2\n");
}

TEST_F(Files, TheOldFilesPermissionsAreKept) {
  put(path("VULY.INI"), "old\n");
  // 0640 is not what a new file gets under the common umask of 022 (0644), so a mode that was not
  // carried over would show.
  chmod(path("VULY.INI").c_str(), 0640);
  dos::File* f = dos::open_write(path("VULY.INI").c_str());
  ASSERT_NE(f, nullptr);
  dos::file_printf(f, "new\n");
  ASSERT_EQ(dos::close_write(f), 0);
  struct stat st{};
  ASSERT_EQ(stat(path("VULY.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Files, AnOldFileOpenToAllStaysOpenToAll) {
  put(path("OUT.TXT"), "old\n");
  chmod(path("OUT.TXT").c_str(), 0666);
  // Under 022 a file created with 0666 ends up as 0644, so keeping 0666 takes more than asking for
  // it at creation. The umask belongs to the whole process and is put back before the ASSERT,
  // which could leave the test early.
  const mode_t saved_umask = umask(022);
  dos::File* f = dos::open_write(path("OUT.TXT").c_str());
  umask(saved_umask);
  ASSERT_NE(f, nullptr);
  dos::file_printf(f, "new\n");
  ASSERT_EQ(dos::close_write(f), 0);
  struct stat st{};
  ASSERT_EQ(stat(path("OUT.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u) << "not narrowed by the umask";
}

TEST_F(Files, ABackslashStandsForASlash) {
  fs::create_directories(dir_ / "sub");
  // On Linux a backslash is an ordinary character in a name. Untranslated, this would be one long
  // file name beside the test folder instead of a file in sub.
  const std::string name = dir_.string() + "\\sub\\OUT.TXT";
  dos::File* f = dos::open_write(name.c_str());
  ASSERT_NE(f, nullptr);
  dos::file_printf(f, "x\n");
  ASSERT_EQ(dos::close_write(f), 0);
  EXPECT_EQ(contents(path("sub/OUT.TXT")), "x\n");

  dos::File* r = dos::open_read(name.c_str());
  ASSERT_NE(r, nullptr);
  char line[8];
  EXPECT_TRUE(dos::read_line(r, line, sizeof line));
  EXPECT_STREQ(line, "x\n");
  dos::close_read(r);
}

TEST_F(Files, NamesThatCannotBeWrittenOpenNothing) {
  fs::create_directories(dir_ / "folder");
  for (const std::string& name : {path("missing/OUT.TXT"), path("folder"), std::string("")}) {
    EXPECT_EQ(dos::open_write(name.c_str()), nullptr) << name;
  }
  // Neither a temporary nor the missing folder may have been created along the way.
  EXPECT_EQ(names(), std::vector<std::string>{"folder"});
  EXPECT_EQ(dos::open_read(path("missing.ini").c_str()), nullptr);
}

TEST_F(Files, LinesAreReadAsFgetsReadsThem) {
  put(path("VULY.INI"), "44100\nabcdefgh\nlast");
  dos::File* f = dos::open_read(path("VULY.INI").c_str());
  ASSERT_NE(f, nullptr);
  // Five bytes hold four characters and the terminating null. So "44100\n" arrives as "4410" and
  // "0\n", and the eight letters fill the buffer twice, leaving their newline as a piece of its
  // own.
  char line[5];
  const char* expected[] = {"4410", "0\n", "abcd", "efgh", "\n", "last"};
  for (const char* e : expected) {
    ASSERT_TRUE(dos::read_line(f, line, sizeof line));
    EXPECT_STREQ(line, e);
  }
  EXPECT_FALSE(dos::read_line(f, line, sizeof line));
  dos::close_read(f);
}

// Names are case-blind as on DOS: the exact name first, else the one entry of
// its folder that differs only in case, else the name as given.
TEST_F(Files, NamesAreFoundWhateverTheirCase) {
  fs::create_directories(path("Sets/Old"));
  put(path("Sets/Old/myset.ini"), "a");
  // This pair and the one below differ only in case, so the temp folder must be on a
  // case-sensitive file system.
  put(path("Sets/two.ini"), "b");
  put(path("Sets/TWO.INI"), "c");
  put(path("Sets/exact.INI"), "d");
  put(path("Sets/EXACT.ini"), "e");
  struct { const char* given; const char* found; } cases[] = {
      {"Sets/Old/myset.ini", "Sets/Old/myset.ini"},  // as it stands
      {"SETS/OLD/MYSET.INI", "Sets/Old/myset.ini"},  // every part case-blind
      {"sets/old/NEW.INI", "Sets/Old/NEW.INI"},      // a new file keeps its name
      {"SETS/Two.Ini", "Sets/Two.Ini"},              // two matches: none is chosen
      {"sets/exact.INI", "Sets/exact.INI"},          // the exact name wins
      {"NODIR/X.INI", "NODIR/X.INI"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::files::case_blind(path(c.given)), path(c.found)) << c.given;
  EXPECT_EQ(host::files::case_blind(""), "");
}

TEST_F(Files, ReadingAndWritingUseTheCaseBlindName) {
  put(path("myset.ini"), "old\n");
  dos::File* in = dos::open_read(path("MYSET.INI").c_str());
  ASSERT_NE(in, nullptr);
  dos::close_read(in);
  dos::File* out = dos::open_write(path("MySet.Ini").c_str());
  ASSERT_NE(out, nullptr);
  dos::file_printf(out, "new\n");
  ASSERT_EQ(dos::close_write(out), 0);
  // A second entry differing only in case would mean the write had missed the existing file.
  EXPECT_EQ(names(), std::vector<std::string>{"myset.ini"});
  EXPECT_EQ(contents(path("myset.ini")), "new\n");
}

}  // namespace

namespace {

TEST_F(Files, TheLongestLegalNameIsWritten) {
  const std::string name(254, 'N');  // the temporary's ".NAME.tmp-..." would pass 255
  dos::File* f = dos::open_write(path(name).c_str());
  ASSERT_NE(f, nullptr);
  dos::file_printf(f, "long\n");
  EXPECT_EQ(dos::close_write(f), 0);
  EXPECT_EQ(contents(path(name)), "long\n");
  EXPECT_EQ(names(), std::vector<std::string>{name});
}

TEST_F(Files, ALinkIsWrittenThroughAndStaysALink) {
  fs::create_directories(dir_ / "real");
  put(path("real/OUT.TXT"), "old\n");
  // A relative link counts from the folder holding the link, not from the current one. The second
  // link is absolute and its target does not exist until the write creates it.
  fs::create_symlink("real/OUT.TXT", dir_ / "LINK.TXT");
  fs::create_symlink(dir_ / "real/NEW.TXT", dir_ / "DANGLING.TXT");
  for (const char* link : {"LINK.TXT", "DANGLING.TXT"}) {
    SCOPED_TRACE(link);
    dos::File* f = dos::open_write(path(link).c_str());
    ASSERT_NE(f, nullptr);
    dos::file_printf(f, "new\n");
    EXPECT_EQ(dos::close_write(f), 0);
    // Renaming a finished file over the link's own name would turn the link into a regular file;
    // the new text has to land at the target.
    EXPECT_TRUE(fs::is_symlink(dir_ / link));
    EXPECT_EQ(contents(path(link)), "new\n");
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"DANGLING.TXT", "LINK.TXT", "real"}));
  EXPECT_EQ(contents(path("real/OUT.TXT")), "new\n");
}

// Run as root, the check is made by a child that has become nobody. The folder
// may be written by all: renaming over the file would be allowed.
TEST_F(Files, AFileTheUserMayNotWriteIsNotReplaced) {
  fs::permissions(dir_, fs::perms::all);
  put(path("LOCKED.TXT"), "kept\n");
  fs::permissions(path("LOCKED.TXT"), fs::perms::owner_read | fs::perms::group_read |
                                          fs::perms::others_read);
  // Returns a bool instead of using EXPECT, because a check that failed in the forked child would
  // not reach the parent's results; only the exit status does.
  const auto refused = [this] {
    std::string why;
    return dos::open_write(path("LOCKED.TXT").c_str()) == nullptr &&
           !host::files::writable(path("LOCKED.TXT"), &why) &&
           why == path("LOCKED.TXT") + ": Permission denied";
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(refused());
  } else {
    const pid_t child = fork();
    // The group goes first: after setuid the process no longer has the right to change it. _exit
    // keeps the child from running exit handlers or flushing output buffered by the parent.
    if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 && refused() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(contents(path("LOCKED.TXT")), "kept\n");
  EXPECT_EQ(names(), std::vector<std::string>{"LOCKED.TXT"});
}

TEST_F(Files, WhetherATargetCanBeWrittenIsToldBeforehand) {
  fs::create_directories(dir_ / "folder");
  put(path("plain"), "");
  const struct {
    std::string target;
    const char* why;  // nullptr: writable
  } cases[] = {
      {path("NEW.PNG"), nullptr},
      {path("plain"), nullptr},
      {path("missing/NEW.PNG"), "missing: No such file or directory"},
      {path("plain/NEW.PNG"), "plain: Not a directory"},
      {path("folder"), "folder: Is a directory"},
      {path("folder/"), "not a file name"},
      {path(std::string(300, 'N') + ".PNG"), "...: File name too long"},
      {path(std::string(300, 'N') + "/NEW.PNG"), "...: File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string why;
    EXPECT_EQ(host::files::writable(c.target, &why), c.why == nullptr);
    if (c.why) {
      // Only a part is looked for, since the test folder's path changes between runs. For a bad
      // parent the message names that parent, not the target; the three dots are literal, standing
      // in an over-long name.
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

// What a fatal signal's handler does: the temporary files of the writes in
// progress go, the old file stays.
TEST_F(Files, TheTemporariesOfWritesInProgressCanBeRemoved) {
  put(path("A.TXT"), "a\n");
  host::files::writer a, b;
  std::string error;
  ASSERT_TRUE(host::files::begin(&a, path("A.TXT"), &error)) << error;
  ASSERT_TRUE(host::files::begin(&b, path("B.TXT"), &error)) << error;
  // A.TXT and one temporary for each writer; B.TXT itself does not exist yet.
  EXPECT_EQ(names().size(), 3u);
  host::files::remove_temporaries();
  EXPECT_EQ(names(), std::vector<std::string>{"A.TXT"});
  // The writers are still open although their temporaries are gone, so abandon has to cope with a
  // missing file and leave A.TXT alone.
  host::files::abandon(&a);
  host::files::abandon(&b);
  EXPECT_EQ(contents(path("A.TXT")), "a\n");
}

}  // namespace
