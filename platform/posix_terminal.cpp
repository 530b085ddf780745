#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/child_process.h"
#include "platform/text_locale.h"
#include "platform/tmux_client.h"
#include "platform/waiting.h"

namespace platform {

using terminal::CursorReport;
using terminal::CutModelView;
using terminal::FindCursorReport;
using terminal::GlyphText;
using terminal::HostScreen;
using terminal::ModelView;
using terminal::ParseScreenHardcopy;
using terminal::ParseTmuxCapture;
using terminal::ParseVcsa;
using terminal::Placement;
using terminal::RenderedFrame;

namespace {

constexpr std::size_t kReadChunk = 4096;
// ESC [ row ; column R, each number at most five digits.
constexpr std::size_t kLongestCursorReport = 15;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// TERM=dumb, or no TERM at all outside tmux and GNU screen (which set one):
// a terminal that shows lines and nothing else, and never answers.
bool TerminalIsDumb() {
  const std::string term = Environment("TERM");
  if (term.empty()) return Environment("TMUX").empty() && Environment("STY").empty();
  return term == "dumb";
}

// Rows and columns of the terminal; 25 by 80 when it does not say.
std::pair<int, int> TerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return {size.ws_row, size.ws_col};
  return {kRows, kColumns};
}

std::optional<std::string> ReadWholeFile(const std::string& path, int timeout_ms) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  const bool whole = ReadToEnd(fd, timeout_ms, content);
  close(fd);
  if (!whole) return std::nullopt;
  return content;
}

}  // namespace

PosixTerminal::PosixTerminal(int input_fd, int output_fd, TerminalTimeouts timeouts)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      input_is_terminal_(isatty(input_fd) == 1),
      output_is_terminal_(isatty(output_fd) == 1),
      dumb_(TerminalIsDumb()),
      timeouts_(timeouts) {
  // Output that has gone away (a closed pipe) is not a reason to die: the
  // run still ends normally, with status 0.
  signal(SIGPIPE, SIG_IGN);
  const auto [rows, columns] = PaneSize();
  view_.Place(Placement{1, rows, columns});
}

// The run ends here: a screen client that gave the cells is not waited for.
PosixTerminal::~PosixTerminal() {
  Restore();
  if (screen_request_) screen_request_->Release();
}

void PosixTerminal::Restore() {
  if (raw_mode_) raw_mode_->Restore();
}

// A resize before this went unnoticed: the size is taken again.
void PosixTerminal::TakeOver() {
  if (raw_mode_) return;
  raw_mode_.emplace(input_fd_, output_fd_);
  const auto [rows, columns] = PaneSize();
  if (rows != view_.placement().rows || columns != view_.placement().columns)
    view_.Refit(rows, columns);
}

void PosixTerminal::StartReadBack() {
  if (hosts_asked_ || dumb_) return;
  SendTmuxQuestion();
  if (!tmux_question_ && InScreenWindow()) StartScreenClient();
}

bool PosixTerminal::CellsReadable() {
  if (!hosts_asked_) {
    hosts_asked_ = true;
    if (!dumb_) {
      host_ = AskTmux();
      if (!host_) host_ = AskScreen();
      if (!host_) host_ = ReadLinuxConsole();
    }
  }
  return host_ && host_->cells_read;
}

ScreenImage PosixTerminal::ReadBack() {
  CellsReadable();
  std::optional<HostScreen> host = host_;
  if (!host && !dumb_ && Interactive()) host = AskCursorPosition();
  if (!host) {
    // Nothing to read the screen from: a blank screen with the cursor on top.
    host.emplace();
    host->rows = view_.placement().rows;
    host->columns = view_.placement().columns;
    host->cells_read = false;
  }
  ModelView view = CutModelView(*host);
  // A wider window shows more of each row than the screen holds; the command
  // line may run on there.
  view.image.window_columns = host->columns;
  for (int row = 0; row < kRows; ++row) {
    const std::size_t line = static_cast<std::size_t>(view.top_row + row - 1);
    if (host->columns > kColumns && line < host->lines.size() &&
        host->lines[line].size() > static_cast<std::size_t>(kColumns))
      view.image.past_last_column[row] = host->lines[line].substr(kColumns);
  }
  view_.Start(view.image, Placement{view.top_row, host->rows, host->columns});
  return view.image;
}

// One request for both the cursor and the cells: a second one would
// double the wait. Nothing is sent outside a tmux pane.
void PosixTerminal::SendTmuxQuestion() {
  if (tmux_question_) return;
  const std::string server = Environment("TMUX");
  const std::string pane = Environment("TMUX_PANE");
  if (server.empty() || pane.empty()) return;
  tmux_question_.emplace(server,
                         std::vector<std::string>{
                             "display", "-p", "-t", pane,
                             "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{alternate_on}",
                             ";", "capture-pane", "-p", "-N", "-t", pane},
                         timeouts_.host_ms);
}

std::optional<HostScreen> PosixTerminal::AskTmux() {
  SendTmuxQuestion();
  if (!tmux_question_) return std::nullopt;
  const std::optional<std::string> output = tmux_question_->Output();
  tmux_question_.reset();
  if (!output) return std::nullopt;
  return ParseTmuxCapture(*output, ColumnWidth);
}

// `screen -Q info` asked from inside the window holds the window's output
// until the next key, so the cursor comes from the cursor report, which
// screen answers in order with what the window has shown.
std::optional<HostScreen> PosixTerminal::AskScreen() {
  if (!InScreenWindow()) return std::nullopt;
  // The client runs while the cursor is asked: neither changes what the
  // window shows.
  StartScreenClient();
  std::optional<HostScreen> host = AskCursorPosition();
  if (!host) return std::nullopt;

  const std::optional<std::string> hardcopy = screen_request_->Take();
  if (!hardcopy) return host;
  host->lines = ParseScreenHardcopy(*hardcopy);
  host->cells_read = true;
  return host;
}

// Once: the client gives its hardcopy to the first who takes it.
void PosixTerminal::StartScreenClient() {
  if (!screen_request_)
    screen_request_.emplace(Environment("STY"), Environment("WINDOW"), timeouts_.host_ms);
}

bool PosixTerminal::InScreenWindow() const {
  return !Environment("STY").empty() && !Environment("WINDOW").empty() && Interactive();
}

std::optional<HostScreen> PosixTerminal::ReadLinuxConsole() {
  if (!input_is_terminal_) return std::nullopt;
  char name[64];
  if (ttyname_r(input_fd_, name, sizeof name) != 0) return std::nullopt;
  const std::string_view tty(name);
  constexpr std::string_view kPrefix = "/dev/tty";
  if (tty.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view number = tty.substr(kPrefix.size());
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const std::optional<std::string> bytes =
      ReadWholeFile("/dev/vcsa" + std::string(number), timeouts_.host_ms);
  if (!bytes) return std::nullopt;
  return ParseVcsa(*bytes);
}

std::optional<CursorReport> AwaitCursorReport(int fd, int timeout_ms, std::string& typed_ahead) {
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms);
  const auto keep = [&typed_ahead](std::string_view bytes) {
    const std::size_t room = kKeptTypeahead - std::min(typed_ahead.size(), kKeptTypeahead);
    typed_ahead.append(bytes.substr(0, room));
  };
  std::string received;  // since the last byte that cannot start a report
  char buffer[kReadChunk];
  for (;;) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0 || !WaitForInput(fd, left)) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
    if (std::optional<CursorReport> report = FindCursorReport(received)) {
      received.erase(report->start, report->length);
      keep(received);
      return report;
    }
    // A report may have begun with the last escape; what came before it is
    // typed ahead.
    std::size_t start = received.rfind('\x1b');
    if (start == std::string::npos || received.size() - start > kLongestCursorReport)
      start = received.size();
    keep(std::string_view(received).substr(0, start));
    received.erase(0, start);
  }
  keep(received);
  return std::nullopt;
}

// Keys typed before the answer arrives come first; they are kept as input.
// Raw input taken for the report alone is given back once it has come: a
// run that draws nothing has the shell's settings back while it goes on, not
// at its end, and the first frame or key takes raw input again.
std::optional<HostScreen> PosixTerminal::AskCursorPosition() {
  const bool for_the_report_alone = !raw_mode_;
  TakeOver();
  WriteOut("\x1b[6n");
  const std::optional<CursorReport> report =
      AwaitCursorReport(input_fd_, timeouts_.cursor_report_ms, typed_ahead_);
  if (for_the_report_alone) raw_mode_.reset();
  if (!report) return std::nullopt;
  HostScreen host;
  std::tie(host.rows, host.columns) = TerminalSize(output_fd_);
  host.cursor_row = report->row;
  host.cursor_column = report->column;
  host.cells_read = false;
  return host;
}

void PosixTerminal::Show(const Frame& frame) {
  if (!OutputIsTerminal()) return;
  TakeOver();
  CatchUp(false);
  const RenderedFrame rendered = view_.Update(frame);
  WriteOut(rendered.bytes, rendered.scroll_region_end);
}

void PosixTerminal::PrintLines(const std::vector<std::string>& rows) {
  std::size_t room = 0;
  for (const std::string& row : rows) room += row.size() * terminal::kLongestGlyph + 1;
  // Room that is written over, so never cleared first.
  const std::unique_ptr<char[]> text(new char[room]);
  char* end = text.get();
  for (const std::string& row : rows) {
    end = terminal::WriteGlyphs(end, row);
    *end++ = '\n';
  }
  WriteOut(std::string_view(text.get(), static_cast<std::size_t>(end - text.get())));
}

void PosixTerminal::Bell() {
  if (output_is_terminal_) WriteOut("\a");
}

std::optional<std::string> PosixTerminal::Read(int timeout_ms) {
  // A screen client that gave its hardcopy is gone by now, or killed at its
  // deadline, before the run waits for the user.
  if (hosts_asked_) screen_request_.reset();
  TakeOver();
  // From the first key read on, Ctrl+C and the other signal keys are keys.
  raw_mode_->TakeSignalKeys();
  if (!typed_ahead_.empty()) return std::exchange(typed_ahead_, std::string());
  if (!WaitForKeys(timeout_ms)) return std::string();
  char buffer[kReadChunk];
  const ssize_t got = read(input_fd_, buffer, sizeof buffer);
  if (got > 0) return std::string(buffer, static_cast<std::size_t>(got));
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return std::string();
  return std::nullopt;
}

// Waits for input. A stop and continue or a resize meanwhile is made good on
// the way, and the wait goes on.
bool PosixTerminal::WaitForKeys(int timeout_ms) {
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd waiting[2] = {{input_fd_, POLLIN, 0}, {raw_mode_->SignalFd(), POLLIN, 0}};
    const int ready = PollForInput(waiting, 2, timeout_ms < 0 ? -1 : MillisecondsUntil(deadline));
    if (ready < 0 && errno != EINTR) return false;
    if (waiting[1].revents != 0) CatchUp(true);
    if (waiting[0].revents != 0) return true;
    if (ready == 0) return false;
  }
}

// After a stop the shell's settings and output are on the terminal; after a
// resize it has another size. Either way the whole model is drawn again.
void PosixTerminal::CatchUp(bool redraw_now) {
  const RawMode::Happened happened = raw_mode_->TakeHappened();
  if (!happened.continued && !happened.resized) return;
  if (happened.continued) raw_mode_->Resume();
  const auto [rows, columns] = PaneSize();
  view_.Refit(rows, columns);
  if (redraw_now && OutputIsTerminal()) WriteOut(view_.Redraw());
}

std::pair<int, int> PosixTerminal::PaneSize() const {
  return TerminalSize(output_is_terminal_ ? output_fd_ : input_fd_);
}

void PosixTerminal::DiscardTypeahead() {
  typed_ahead_.clear();
  if (input_is_terminal_) tcflush(input_fd_, TCIFLUSH);
}

// The whole of a frame goes out in one write loop. While the bytes that set a
// scroll region and reset it are under way, a signal handler must reset it.
void PosixTerminal::WriteOut(std::string_view bytes, std::size_t scroll_region_end) {
  // Glyphs go out in the locale's character set; the scroll region's reset
  // moves with the bytes before it.
  std::string recoded;
  const bool beyond_ascii = terminal::BeyondAscii(bytes);
  if (beyond_ascii && !charset_) charset_ = TerminalCharset();
  if (beyond_ascii && *charset_ != terminal::Charset::kUtf8) {
    recoded = terminal::Recode(bytes.substr(0, scroll_region_end), *charset_);
    const std::size_t region_end = recoded.size();
    recoded += terminal::Recode(bytes.substr(scroll_region_end), *charset_);
    if (scroll_region_end > 0) scroll_region_end = region_end;
    bytes = recoded;
  }
  if (scroll_region_end > 0) RawMode::NoteScrollRegion(true);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      if (scroll_region_end > 0 && done >= scroll_region_end) RawMode::NoteScrollRegion(false);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiting{output_fd_, POLLOUT, 0};
      poll(&waiting, 1, -1);
      continue;
    }
    // The output is gone (a file size limit, a full disk, a closed pipe):
    // nothing more can be shown, and the run says so at its end.
    if (wrote < 0 && output_error_ == 0) output_error_ = errno;
    return;
  }
}

}  // namespace platform
