/*
 * Replaces files so that a reader of the target finds the old contents or the new, not a
 * half-written mix. begin() opens a temporary file beside the target, the caller writes to its
 * stream, and then either commit() moves it into place or abandon() removes it. The writer carries
 * the stream, both names and any error between these calls. Separately, DOS-style names are turned
 * into host paths, and their case is matched against what the disk holds.
 */
#include "platform/host/files.h"

#include <dirent.h>
#include <errno.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host::files {
namespace {

std::atomic<unsigned> temporary_serial{0};

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads errno, so call it before anything else can change that.
std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The rename is on the disk only once the folder is.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is ignored: the file already has its new name.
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

// Resolves part by part, an exact name winning over one that differs in case: with only "data" on
// disk, "DATA/x" becomes "data/x". Doubled slashes collapse.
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
    // lstat, so a symbolic link counts as present even when its target is missing.
    if (found && part != "." && part != ".." && lstat((resolved + part).c_str(), &st) != 0) {
      found = false;
      if (DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str())) {
        int matches = 0;
        while (const dirent* entry = readdir(dir)) {
          if (strcasecmp(entry->d_name, part.c_str()) == 0 && ++matches == 1) chosen = entry->d_name;
        }
        closedir(dir);
        // Only a single match is trusted. With both "Data" and "data" there, "DATA" stays as typed
        // and the parts after it are copied unchecked.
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
  if (target.empty() || target.back() == '/') {
    *error = "not a file name";
    return false;
  }
  struct stat existing{};
  w->mode = 0666;  // less the umask, as for any new file
  bool keep_mode = false;  // an old file's bits, whatever they are, are kept
  if (stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      errno = EISDIR;
      *error = reason(target.c_str());
      return false;
    }
    w->mode = int(existing.st_mode & 07777);
    keep_mode = true;
  }
  const std::string folder = folder_of(target);
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // In the target's own folder, because rename and link cannot cross file systems. The process
    // id and the serial keep concurrent writers apart.
    const std::string name = folder + "/." + base + ".tmp-" + std::to_string(getpid()) + "-" +
                             std::to_string(temporary_serial.fetch_add(1));
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // O_EXCL refused a name that is already there; the next attempt takes a new serial.
      if (errno == EEXIST) continue;
      *error = reason(target.c_str());
      return false;
    }
    // The umask cuts the mode given to open, so an old file's bits are set again here.
    if (keep_mode) fchmod(fd, mode_t(w->mode));
    w->stream = fdopen(fd, "w");
    if (!w->stream) {
      *error = reason(target.c_str());
      close(fd);
      unlink(name.c_str());
      return false;
    }
    w->target = target;
    w->temporary = name;
    return true;
  }
  *error = target + ": no free temporary name";
  return false;
}

bool commit(writer* w, std::string* error, bool replace) {
  if (!w->stream) {
    *error = "nothing to write";
    return false;
  }
  // An error noted in the writer before the commit stops it, and goes through errno so that
  // reason() can word it.
  bool ok = w->error == 0;
  if (!ok) {
    errno = w->error;
    *error = reason(w->target.c_str());
  }
  if (ok && (std::fflush(w->stream) != 0 || std::ferror(w->stream))) {
    *error = reason(w->target.c_str());
    ok = false;
  }
  // The data must reach the disk before the name does, or a crash could leave the target naming an
  // incomplete file.
  if (ok && fsync(fileno(w->stream)) != 0) {
    *error = reason(w->target.c_str());
    ok = false;
  }
  // Closes even after a failure, but keeps the first error's message.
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
      // After link() the file has two names; this drops the temporary one.
      unlink(w->temporary.c_str());
    }
  }
  if (!ok) {
    const int why = errno;  // for a caller that tells EEXIST from the rest
    unlink(w->temporary.c_str());
    errno = why;
    return false;
  }
  sync_folder(folder_of(w->target));
  return true;
}

// Leaves the target untouched. The cleared fields make a second call harmless.
void abandon(writer* w) {
  if (w->stream) std::fclose(w->stream);
  w->stream = nullptr;
  if (!w->temporary.empty()) unlink(w->temporary.c_str());
  w->temporary.clear();
}

}  // namespace host::files
