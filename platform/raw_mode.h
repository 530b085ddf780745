// Raw keyboard input for the life of the program, and the promise that the
// terminal is put back the way the shell had it, even when a signal ends the
// process. One at a time: the signal handlers share a single saved state.
#pragma once

namespace platform {

class RawMode {
 public:
  // Saves the input terminal's settings (when input_fd is a terminal) and
  // turns off line editing, echo, flow control and CR to LF. Output
  // processing stays as it is, and so do the signal keys until
  // TakeSignalKeys: a wait before any key is read ends at Ctrl+C.
  RawMode(int input_fd, int output_fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // The settings as they were and the previous signal actions; typed-ahead
  // keys stay for the shell. Safe to call twice.
  void Restore();

  // Whether the output may be inside a scroll region that a signal handler
  // has to reset before the process ends.
  static void NoteScrollRegion(bool set);

  // A stop puts the shell's settings back before the process stops; what
  // happened to the terminal meanwhile is learnt here. SignalFd() becomes
  // readable when there is something to take (-1 when no terminal).
  struct Happened {
    bool continued = false;  // after a stop: raw input is off
    bool resized = false;
  };
  int SignalFd() const;
  Happened TakeHappened();

  // Ctrl+C, Ctrl+Z and the other signal keys come in as keys from now on.
  void TakeSignalKeys();

  // Raw input again, after a stop.
  void Resume();

  // Stops the process group as the stop key does when signal keys are on;
  // back here once continued. False when stop signals are ignored.
  bool Suspend();

 private:
  bool active_ = false;
};

}  // namespace platform
