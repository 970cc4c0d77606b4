// SPDX-License-Identifier: MIT
// Runs the real vuly binary for end-to-end tests: arguments, environment,
// standard input, a working directory; collects exit code, stdout and stderr.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

struct result {
  int exit_code = -1;     // -1: killed by a signal or timed out
  bool timed_out = false;
  std::string out, err;
};

struct options {
  std::vector<std::string> env;        // extra NAME=VALUE entries
  bool clear_env = false;              // start from an empty environment
  std::string input;                   // standard input (a pipe, not a terminal)
  std::string cwd;                     // working directory; empty: a fresh temp dir
  int timeout_ms = 60000;
  int terminate_after_ms = 0;          // send SIGTERM after this long (0: never)
};

inline std::string binary() { return VULY_BINARY; }

// A fresh, empty directory under the system temp dir.
inline std::string temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vuly-e2e-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  return made ? std::string(made) : std::string();
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline result run(const std::vector<std::string>& args, const options& opt = {}) {
  result r;
  std::vector<std::string> argv_s{binary()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("BLASTER", 0) == 0) continue;  // tests set it explicitly
    // A failure with a display would wait in a message box for somebody to close it.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    // Even an empty environment keeps the switch of the plain run: it belongs to
    // the run of the tests, not to the machine a test sets up.
    if (opt.clear_env && entry.rfind("VULY_PLAIN=", 0) != 0) continue;
    env_s.push_back(entry);
  }
  env_s.insert(env_s.end(), opt.env.begin(), opt.env.end());
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&fa, fd);
  std::string cwd = opt.cwd.empty() ? temp_dir() : opt.cwd;
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());

  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return r;
  }
  signal(SIGPIPE, SIG_IGN);
  if (!opt.input.empty()) {
    ssize_t ignored = write(in_pipe[1], opt.input.data(), opt.input.size());
    (void)ignored;
  }
  close(in_pipe[1]);

  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::milliseconds(opt.timeout_ms);
  bool terminated = false;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    int wait_ms = int(left);
    if (opt.terminate_after_ms > 0 && !terminated) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start).count();
      if (elapsed >= opt.terminate_after_ms) {
        kill(pid, SIGTERM);
        terminated = true;
      } else {
        wait_ms = std::min<int>(wait_ms, int(opt.terminate_after_ms - elapsed));
      }
    }
    if (poll(fds, 2, wait_ms) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? r.out : r.err).append(buf, size_t(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!r.timed_out && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  return r;
}

}  // namespace e2e
