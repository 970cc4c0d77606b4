// SPDX-License-Identifier: MIT
#include "platform/host/base/files.h"

#include <dirent.h>
#include <errno.h>
#include <strings.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/host/base/printable.h"

namespace host::files {
namespace {

std::atomic<unsigned> temporary_serial{0};

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name may be of any length: what is quoted of it is cut, the reason never.
std::string reason(const char* what) { return printable(what) + ": " + std::strerror(errno); }

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

long name_limit(const std::string& folder) {
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? limit : NAME_MAX;
}

// The temporary files of the writes in progress, for a fatal signal to remove: a
// few fixed slots, so that the handler takes no lock and allocates nothing. A
// write that finds them all taken goes on unlisted.
enum slot_state : int { free_slot, filling, listed };
struct temporary_slot {
  std::atomic<int> state{free_slot};
  char path[PATH_MAX] = {};
};
temporary_slot temporaries[8];

void list_temporary(writer* w) {
  if (w->temporary.size() >= PATH_MAX) return;
  for (int i = 0; i < int(std::size(temporaries)); ++i) {
    int expected = free_slot;
    if (!temporaries[i].state.compare_exchange_strong(expected, filling)) continue;
    std::memcpy(temporaries[i].path, w->temporary.c_str(), w->temporary.size() + 1);
    temporaries[i].state.store(listed, std::memory_order_release);
    w->slot = i;
    return;
  }
}

void unlist_temporary(writer* w) {
  if (w->slot >= 0) temporaries[w->slot].state.store(free_slot, std::memory_order_release);
  w->slot = -1;
}

// A link given as the target is written through: its target, at the end of the
// chain, is what gets replaced, and the link stays.
std::string through_links(const std::string& target) {
  std::string path = target;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) return path;
    link[n] = '\0';
    path = link[0] == '/' ? std::string(link) : folder_of(path) + "/" + link;
  }
  return path;
}

// ".NAME.tmp-PID-N", with NAME shortened when the whole would pass the folder's
// limit on a name's length.
std::string temporary_name(const std::string& folder, const std::string& base, unsigned serial) {
  const std::string suffix = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial);
  const long limit = name_limit(folder);
  const size_t room = size_t(limit) > suffix.size() + 1 ? size_t(limit) - suffix.size() - 1 : 0;
  return folder + "/." + base.substr(0, room) + suffix;
}

// The rename is on the disk only once the folder is.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::string host_path(const char* name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string case_blind(const std::string& path) {
  if (path.empty()) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  bool found = true;  // every part so far exists; after the first that does not, none can
  size_t start = resolved.size();
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string chosen = part;
    struct stat st{};
    if (found && part != "." && part != ".." && lstat((resolved + part).c_str(), &st) != 0) {
      found = false;
      if (DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str())) {
        int matches = 0;
        while (const dirent* entry = readdir(dir)) {
          if (strcasecmp(entry->d_name, part.c_str()) == 0 && ++matches == 1) chosen = entry->d_name;
        }
        closedir(dir);
        if (matches == 1) found = true;
        else chosen = part;
      }
    }
    resolved += chosen;
    if (end < path.size()) resolved += '/';
  }
  return resolved;
}

bool begin(writer* w, const std::string& target, std::string* error) {
  *w = writer{};
  if (!writable(target, error)) return false;
  const std::string final_target = through_links(target);
  struct stat existing{};
  w->mode = 0666;  // less the umask, as for any new file
  bool keep_mode = false;  // an old file's bits, whatever they are, are kept
  if (stat(final_target.c_str(), &existing) == 0) {
    w->mode = int(existing.st_mode & 07777);
    keep_mode = true;
  }
  const std::string folder = folder_of(final_target);
  const std::string base = base_of(final_target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporary_name(folder, base, temporary_serial.fetch_add(1));
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = reason(target.c_str());
      return false;
    }
    if (keep_mode) fchmod(fd, mode_t(w->mode));
    w->stream = fdopen(fd, "w");
    if (!w->stream) {
      *error = reason(target.c_str());
      close(fd);
      unlink(name.c_str());
      return false;
    }
    w->target = final_target;
    w->temporary = name;
    list_temporary(w);
    return true;
  }
  *error = printable(target) + ": no free temporary name";
  return false;
}

bool commit(writer* w, std::string* error, bool replace) {
  if (!w->stream) {
    *error = "nothing to write";
    return false;
  }
  bool ok = w->error == 0;
  if (!ok) {
    errno = w->error;
    *error = reason(w->target.c_str());
  }
  if (ok && (std::fflush(w->stream) != 0 || std::ferror(w->stream))) {
    *error = reason(w->target.c_str());
    ok = false;
  }
  if (ok && fsync(fileno(w->stream)) != 0) {
    *error = reason(w->target.c_str());
    ok = false;
  }
  if (std::fclose(w->stream) != 0 && ok) {
    *error = reason(w->target.c_str());
    ok = false;
  }
  w->stream = nullptr;
  if (ok) {
    // link() refuses an existing name, rename() replaces it in one step.
    const int moved = replace ? rename(w->temporary.c_str(), w->target.c_str())
                              : link(w->temporary.c_str(), w->target.c_str());
    if (moved != 0) {
      *error = reason(w->target.c_str());
      ok = false;
    } else if (!replace) {
      unlink(w->temporary.c_str());
    }
  }
  const int why = errno;  // for a caller that tells EEXIST from the rest
  if (!ok) unlink(w->temporary.c_str());
  unlist_temporary(w);
  errno = why;
  if (!ok) return false;
  sync_folder(folder_of(w->target));
  return true;
}

void abandon(writer* w) {
  if (w->stream) std::fclose(w->stream);
  w->stream = nullptr;
  if (!w->temporary.empty()) unlink(w->temporary.c_str());
  unlist_temporary(w);
  w->temporary.clear();
}

bool writable(const std::string& target, std::string* error) {
  if (target.empty() || target.back() == '/') {
    *error = "not a file name";
    return false;
  }
  const std::string path = through_links(target);
  struct stat st{};
  const bool exists = stat(path.c_str(), &st) == 0;
  const bool too_long = !exists && errno == ENAMETOOLONG;
  if (exists) {
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    // An old file that the user may not write is not replaced behind its back.
    if (S_ISDIR(st.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      *error = reason(target.c_str());
      return false;
    }
  }
  const std::string folder = folder_of(path);
  bool usable = stat(folder.c_str(), &st) == 0;
  if (usable && !S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    usable = false;
  }
  if (usable) usable = faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  if (!usable) {
    *error = reason(folder.c_str());
    return false;
  }
  // A name that the folder cannot hold (or a path too long as a whole) would be
  // found out only when the file is made.
  if (too_long || base_of(path).size() > size_t(name_limit(folder))) {
    errno = ENAMETOOLONG;
    *error = reason(target.c_str());
    return false;
  }
  return true;
}

void remove_temporaries() {
  for (temporary_slot& slot : temporaries)
    if (slot.state.load(std::memory_order_acquire) == listed) unlink(slot.path);
}

}  // namespace host::files
