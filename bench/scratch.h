// Shared by the benchmarks: a directory of their own, and a tmux server of
// their own whose one pane nothing but the timed run reads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A new directory in the temporary one, removed with all it holds at the end.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  // The file name in it, with the folders on its way.
  void Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path root_;
};

// A tmux server on a socket in directory, with one 80x25 pane that runs
// command; it is killed at the end.
class PrivateTmux {
 public:
  PrivateTmux(const std::filesystem::path& directory, const std::string& command);
  ~PrivateTmux();
  PrivateTmux(const PrivateTmux&) = delete;
  PrivateTmux& operator=(const PrivateTmux&) = delete;

  std::string Tmux(std::vector<std::string> arguments) const;
  // TMUX and TMUX_PANE as a program started in the pane has them.
  std::vector<std::string> PaneVariables() const;
  const std::string& pane() const { return pane_; }
  const std::string& tty() const { return tty_; }

 private:
  void KillServer() const;

  std::string socket_;
  long server_pid_ = 0;
  std::string pane_;
  std::string tty_;
};

}  // namespace bench
