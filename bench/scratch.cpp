/*
 * Gives the benchmarks a temporary directory and a tmux server of their own, both undone by
 * destructors. Every tmux request goes through Tmux, from the session's start to the kill. An
 * owner of both declares the directory first, so that the server is gone before its socket's
 * directory is removed.
 */
#include "bench/scratch.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/spawn.h"

namespace bench {

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp writes the real name over the X's, so pattern then holds the path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void ScratchDirectory::Write(const std::string& name, const std::string& content) const {
  const std::filesystem::path file = root_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

PrivateTmux::PrivateTmux(const std::filesystem::path& directory, const std::string& command)
    : socket_((directory / "tmux.socket").string()) {
  Tmux({"new-session", "-d", "-x", "80", "-y", "25", command});
  try {
    std::istringstream ids(Tmux({"display", "-p", "#{pid} #{pane_id} #{pane_tty}"}));
    ids >> server_pid_ >> pane_ >> tty_;
  } catch (...) {
    // A constructor that throws gets no destructor call, so the server would outlive it.
    KillServer();
    throw;
  }
}

PrivateTmux::~PrivateTmux() { KillServer(); }

void PrivateTmux::KillServer() const {
  try {
    Tmux({"kill-server"});
  } catch (const std::exception&) {
    // No server left to stop.
  }
}

std::string PrivateTmux::Tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
  const Spawned run = Spawn(arguments, {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"}, "");
  // Five words were put in front, so index 5 is the tmux command itself, such as "new-session".
  if (run.status != 0) throw std::runtime_error("tmux " + arguments.at(5) + " failed");
  return run.out;
}

std::vector<std::string> PrivateTmux::PaneVariables() const {
  return {"TMUX=" + socket_ + "," + std::to_string(server_pid_) + ",0", "TMUX_PANE=" + pane_};
}

}  // namespace bench
