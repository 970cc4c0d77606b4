// SPDX-License-Identifier: MIT
#include "platform/host/base/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/base/printable.h"

namespace host::folders {
namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string reason(const std::string& path) {
  return printable(path) + ": " + std::strerror(errno);
}

}  // namespace

std::string data_folder(const char* xdg_data_home, const char* home) {
  if (absolute(xdg_data_home)) return std::string(xdg_data_home) + "/vuly";
  if (!absolute(home)) return "";
  std::string base = home;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A home of "/" becomes empty here, so that the result is "/.local/share/vuly" and not
  // "//.local/share/vuly".
  if (base == "/") base.clear();
  return base + "/.local/share/vuly";
}

bool make(const std::string& path, std::string* why) {
  // Each folder from the top down; one that is there already is passed.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // The search starts at 1 to step over a leading slash: "/a/b" gives "/a" and then, with no
    // slash left and end at npos, the whole "/a/b". A doubled or trailing slash only repeats a
    // folder already passed.
    const std::string part = path.substr(0, end);
    struct stat st{};
    if (!part.empty() && stat(part.c_str(), &st) != 0) {
      // EEXIST passes because another process may make the folder between the stat and the mkdir.
      if (errno != ENOENT || (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)) {
        *why = reason(part);
        return false;
      }
    } else if (!part.empty() && !S_ISDIR(st.st_mode)) {
      *why = printable(part) + ": not a folder";
      return false;
    }
    if (end == std::string::npos) return true;
  }
}

std::string from_here(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char here[4096];
  // When the current folder cannot be read, or its name does not fit the buffer, the path comes
  // back still relative.
  if (!getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

bool enter(const std::string& path, std::string* why) {
  if (chdir(path.c_str()) == 0) return true;
  *why = reason(path);
  return false;
}

std::string shown(const std::string& path, const char* home) {
  if (!absolute(home)) return path;
  std::string base = home;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return path;
  if (path == base) return "~";
  // The slash in the comparison keeps a home of /home/ann from matching /home/anna/x, while
  // /home/ann/x becomes ~/x.
  if (path.rfind(base + "/", 0) == 0) return "~" + path.substr(base.size());
  return path;
}

}  // namespace host::folders
