// The real terminal the program was started from: raw keyboard input, the
// screen read back from the terminal host, and frames drawn in place in the
// normal screen, where the shell's text stands.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/raw_mode.h"
#include "platform/screen_hardcopy.h"
#include "platform/terminal.h"
#include "platform/tmux_client.h"
#include "terminal/code_page.h"
#include "terminal/pane_view.h"
#include "terminal/screen_readback.h"

namespace platform {

// How long the terminal host and the terminal's cursor report may take.
struct TerminalTimeouts {
  int host_ms = 1000;
  // Over a slow link the answer takes a while; it ends the wait when it comes.
  int cursor_report_ms = 1000;
};

// Keys typed while the cursor report is awaited that are kept for the run.
inline constexpr std::size_t kKeptTypeahead = 4096;

// Waits for the answer to a cursor report request on fd, at most timeout_ms
// however much else keeps coming; what else came is added to typed_ahead, up
// to kKeptTypeahead bytes in all.
std::optional<terminal::CursorReport> AwaitCursorReport(int fd, int timeout_ms,
                                                        std::string& typed_ahead);

class PosixTerminal : public Terminal {
 public:
  // The terminal on these descriptors (normally standard input and output).
  // It is taken over (raw input, and signal handlers that put it back) only
  // when a frame is first drawn, a key first read or the cursor asked for
  // (given back once the report has come where nothing else took it): a
  // run that does none of these leaves every setting as it was. Until a key
  // is first read, Ctrl+C stays the terminal's: it ends a wait for the
  // terminal or a helper as it ends any program, the terminal put back.
  explicit PosixTerminal(int input_fd = 0, int output_fd = 1, TerminalTimeouts timeouts = {});
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Puts the terminal back exactly as it was; keys typed ahead stay for the
  // shell. The destructor does it too.
  void Restore();
  // The errno of a write of the screen that failed, 0 while none has.
  int OutputError() const { return output_error_; }

  // Starts what the read-back can start at once, so that the rest of the
  // run's start is done while it runs: the question to tmux's server over
  // its socket, or GNU screen's client where screen is the first host to be
  // asked. The screen is still read back at the first operation that needs
  // it; neither touches the terminal or its settings.
  void StartReadBack();
  // Asks, in turn, tmux, GNU screen, the Linux console and the terminal's
  // cursor report; the first that answers gives the screen. A dumb terminal
  // is not asked at all.
  ScreenImage ReadBack() override;
  // Asks the hosts but not the terminal itself.
  bool CellsReadable() override;
  void Show(const Frame& frame) override;
  void PrintLines(const std::vector<std::string>& rows) override;
  void Bell() override;
  std::optional<std::string> Read(int timeout_ms) override;
  void DiscardTypeahead() override;
  bool Suspend() override { return input_is_terminal_ && raw_mode_ && raw_mode_->Suspend(); }
  bool Interactive() const override { return input_is_terminal_ && output_is_terminal_; }
  bool OutputIsTerminal() const override { return output_is_terminal_ && !dumb_; }

 private:
  void TakeOver();
  void SendTmuxQuestion();
  std::optional<terminal::HostScreen> AskTmux();
  std::optional<terminal::HostScreen> AskScreen();
  bool InScreenWindow() const;
  void StartScreenClient();
  std::optional<terminal::HostScreen> ReadLinuxConsole();
  std::optional<terminal::HostScreen> AskCursorPosition();
  void WriteOut(std::string_view bytes, std::size_t scroll_region_end = 0);
  bool WaitForKeys(int timeout_ms);
  void CatchUp(bool redraw_now);
  // Rows and columns of the terminal that the program writes to.
  std::pair<int, int> PaneSize() const;

  int input_fd_;
  int output_fd_;
  int output_error_ = 0;
  bool input_is_terminal_;
  bool output_is_terminal_;
  bool dumb_;
  // What the terminal shows, from the locale once a glyph beyond ASCII goes
  // out: opening the locale costs more than a quiet run takes.
  std::optional<terminal::Charset> charset_;
  TerminalTimeouts timeouts_;
  std::optional<RawMode> raw_mode_;  // once taken over
  bool hosts_asked_ = false;
  std::optional<terminal::HostScreen> host_;  // what a host gave of the screen
  std::optional<TmuxCommand> tmux_question_;  // sent, its answer not yet read
  // Its client, once started, is waited for at the first key read or the
  // terminal's end.
  std::optional<ScreenHardcopyRequest> screen_request_;
  terminal::PaneView view_;
  std::string typed_ahead_;  // keys that came in while the cursor report was awaited
};

}  // namespace platform
