// SPDX-License-Identifier: MIT
// The program's folder: where --data-dir puts it, how it is made, and how a
// title shows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/base/folders.h"

namespace {

// Checks how the program's folder is chosen, created and displayed, and how a relative path is
// made absolute. The choice and the display are tables of inputs and expected text, with the
// environment's values passed as arguments, so the process's own environment stays untouched.
// Creation is tried on real folders below a temporary one, where modes and the error text can be
// inspected.
TEST(Folders, TheDataFolderFollowsTheBaseDirectoryRules) {
  const struct {
    const char* xdg_data_home;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/data", "/home/u", "/data/vuly"},
      {nullptr, "/home/u", "/home/u/.local/share/vuly"},
      {"", "/home/u", "/home/u/.local/share/vuly"},
      {"share", "/home/u", "/home/u/.local/share/vuly"},  // a relative one is ignored
      {nullptr, "/home/u/", "/home/u/.local/share/vuly"},
      {nullptr, "/", "/.local/share/vuly"},
      {"/data", nullptr, "/data/vuly"},
      {nullptr, nullptr, ""},
      {nullptr, "home/u", ""},
  };
  for (const auto& c : cases) {
    // A null pointer cannot be made into a std::string, so an unset value is spelled out.
    SCOPED_TRACE(std::string(c.xdg_data_home ? c.xdg_data_home : "(unset)") + " " +
                 (c.home ? c.home : "(unset)"));
    EXPECT_EQ(host::folders::data_folder(c.xdg_data_home, c.home), c.folder);
  }
}

TEST(Folders, MakeCreatesTheMissingFoldersForTheUserAloneAndLeavesThoseThere) {
  char tmpl[] = "/tmp/vuly-folders-XXXXXX";
  const std::string top = mkdtemp(tmpl);
  // mkdtemp makes the folder 0700, the very mode expected of new ones; 0755 lets a wrongly changed
  // mode show.
  chmod(top.c_str(), 0755);
  const std::string deep = top + "/a/b/vuly";
  std::string why;
  ASSERT_TRUE(host::folders::make(deep, &why)) << why;
  for (const std::string& made : {top + "/a", top + "/a/b", deep}) {
    struct stat st{};
    ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  struct stat st{};
  stat(top.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "a folder that was there is left as it was";
  EXPECT_TRUE(host::folders::make(deep, &why)) << "a second time: " << why;

  std::ofstream(top + "/file") << "x";
  EXPECT_FALSE(host::folders::make(top + "/file/vuly", &why));
  // The message names the part that stands in the way, not the whole path asked for.
  EXPECT_EQ(why, top + "/file: not a folder");
  std::filesystem::remove_all(top);
}

TEST(Folders, ARelativePathIsTakenFromTheCurrentFolder) {
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(host::folders::from_here("shot.png"), here + "/shot.png");
  EXPECT_EQ(host::folders::from_here("/tmp/shot.png"), "/tmp/shot.png");
  EXPECT_EQ(host::folders::from_here(""), "");
}

TEST(Folders, ATitleShowsTheHomeFolderAsATilde) {
  const struct {
    const char* path;
    const char* home;
    const char* shown;
  } cases[] = {
      {"/home/u/.local/share/vuly", "/home/u", "~/.local/share/vuly"},
      {"/home/u/.local/share/vuly", "/home/u/", "~/.local/share/vuly"},
      {"/home/user/vuly", "/home/u", "/home/user/vuly"},  // not below it
      {"/data/vuly", "/home/u", "/data/vuly"},
      {"/.local/share/vuly", "/", "/.local/share/vuly"},
      {"/data/vuly", nullptr, "/data/vuly"},
  };
  // "/home/user" begins with the letters of "/home/u", so the match must end at a slash. With "/"
  // as home the path stays whole.
  for (const auto& c : cases) EXPECT_EQ(host::folders::shown(c.path, c.home), c.shown) << c.path;
}

}  // namespace
