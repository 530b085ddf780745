// A real terminal for end-to-end runs: a private tmux server with one 80x25
// pane running bash, in which a test types commands exactly as a user would
// and then reads the pane back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

inline constexpr int kPaneRows = 25;
inline constexpr int kPaneColumns = 80;

// Long enough for a loaded machine; a hung program still fails the test in
// seconds instead of hanging the build.
inline constexpr std::chrono::milliseconds kWaitTimeout{5000};

// text followed by blanks to the full width of a row, as Row() gives it.
std::string PaddedRow(std::string_view text, int columns = kPaneColumns);

// The bytes with these values, for data files.
std::string Bytes(std::initializer_list<int> values);

// One alarm record of a data file: the date bytes, LF, CR, text, LF, CR.
std::string Record(int month, int day, int year, std::string_view text);

// A file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Default member initializers let a test name only the options it sets.
struct SessionOptions {
  // "YYYY-MM-DD": the shell, and so every program typed at it, runs under
  // libfaketime, each program's clock starting at 10:00 of that day. Empty:
  // the real date.
  std::string fake_date{};
  // The shell's working directory, relative to HOME and made before the
  // shell starts. Empty: HOME itself.
  std::string working_directory{};
  // The pane's size.
  int rows = kPaneRows;
  int columns = kPaneColumns;
};

// What the pane shows at one moment.
struct PaneState {
  std::vector<std::string> rows;  // one per pane row, each padded to the pane's width
  int cursor_row = 0;             // 1-based
  int cursor_column = 0;          // 1-based
  std::string command;            // the pane's foreground program, e.g. "bash"
  bool shell_died = false;        // the pane's shell has exited
};

class TmuxSession {
 public:
  // Starts the server and waits for bash's first prompt.
  explicit TmuxSession(SessionOptions options = {});
  // Kills the server and removes HOME with everything in it.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Literal characters, as typed.
  void Type(std::string_view text);
  // One key by its tmux name: Enter, Escape, F1, Up, C-c, BSpace, ...
  void Key(std::string_view name);
  // text, then Enter.
  void TypeLine(std::string_view text);

  // Waits until the line typed last at the shell has run to its end and bash
  // shows its prompt again, with nothing typed after it. Call it once for
  // each line typed at the shell.
  testing::AssertionResult WaitForPrompt(std::chrono::milliseconds timeout = kWaitTimeout);
  // Waits until some row shows text.
  testing::AssertionResult WaitForText(std::string_view text,
                                       std::chrono::milliseconds timeout = kWaitTimeout);
  // Waits until the pane satisfies done; what names the condition in the failure.
  testing::AssertionResult WaitFor(std::string_view what,
                                   const std::function<bool(const PaneState&)>& done,
                                   std::chrono::milliseconds timeout = kWaitTimeout);

  // A line typed at the shell and waited for.
  testing::AssertionResult RunShell(std::string_view line);
  // `clear`: the next line typed stands on row 1.
  testing::AssertionResult Clear();
  // Fills the pane so that the prompt, and the next line typed, stand on row 25.
  testing::AssertionResult MoveToBottomRow();
  // Resizes the pane, as dragging its terminal's edge would.
  void Resize(int columns, int rows);
  // Sets PS1 to prompt and waits for it. The prompt is shown as given, so it
  // holds no single quote and no bash prompt escape (\u, \w, ...).
  testing::AssertionResult SetPrompt(std::string_view prompt);

  PaneState State();
  std::vector<std::string> Screen();
  std::string Row(int row);  // 1-based, padded
  int CursorRow();           // 1-based
  int CursorColumn();        // 1-based
  // The screen with row numbers and the cursor, for failure messages.
  std::string Dump();

  // BEL bytes in everything the pane has shown since the session started,
  // except those that end an OSC sequence.
  int Bells() const;
  // $? of the last line that the shell ran.
  std::optional<int> LastExitStatus() const;

  // The pane terminal's settings, as `stty -g` prints them.
  std::string TerminalSettings() const;
  // The pelmo of the job in the pane's foreground, or 0 when there is none.
  long PelmoPid() const;

  // $HOME/nextdate.dat, or nullopt when there is none.
  std::optional<std::string> DataFile() const;
  void WriteDataFile(std::string_view bytes) const;
  const std::filesystem::path& Home() const { return home_; }
  // The shell's working directory.
  std::filesystem::path WorkingDirectory() const;

  // `tmux ARGUMENTS...` against this session's server, which has the same
  // environment as the first pane; gives the output. For tests that open
  // more windows ("e2e" is the session).
  std::string Tmux(std::vector<std::string> arguments) const;

 private:
  void Shutdown();
  int PromptsShown() const;

  SessionOptions options_;
  std::filesystem::path root_;  // holds home_, the socket and the logs
  std::filesystem::path home_;
  std::filesystem::path socket_;
  std::filesystem::path config_;
  std::filesystem::path output_log_;  // the pane's raw output
  std::filesystem::path status_log_;  // one line of $? per prompt
  std::vector<std::string> environment_;
  std::string prompt_;
  int prompts_waited_for_ = 0;
  long server_pid_ = 0;
  long shell_pid_ = 0;
};

// One more window of a session's server: its own bash with the same prompt
// in the same working directory, for runs side by side. It logs no prompts;
// those are the first window's.
class Window {
 public:
  // index: the window's number in the session, 1 and up; environment: more
  // NAME=VALUE words for its shell.
  Window(TmuxSession& session, int index, const std::vector<std::string>& environment = {});

  const std::string& target() const { return target_; }
  // Literal characters, as typed.
  void Type(std::string_view text);
  // One key by its tmux name.
  void Key(std::string_view name);

  PaneState State();
  // The screen with row numbers and the cursor, for failure messages.
  std::string Dump();
  // Waits until the window satisfies done; what names the condition.
  testing::AssertionResult WaitFor(std::string_view what,
                                   const std::function<bool(const PaneState&)>& done);
  testing::AssertionResult WaitForText(std::string_view text);
  // bash is in front with the cursor just after its prompt and nothing typed.
  static bool AtPrompt(const PaneState& pane);
  testing::AssertionResult WaitForPrompt();

 private:
  TmuxSession& session_;
  std::string target_;
};

// The program has ended, bash prompts again, and the exit status is 0.
testing::AssertionResult RunEnds(TmuxSession& session);

// Rows from..25 show nothing.
void ExpectBlankFrom(TmuxSession& session, int from);

// The pane shows rows from row 1 and blanks below them.
void ExpectRows(TmuxSession& session, const std::vector<std::string>& rows);

// The eight lines of the help screen.
const std::vector<std::string>& HelpLines();

}  // namespace e2e
