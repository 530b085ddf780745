/*
 * Drives a real bash in a private tmux server so that tests can type at a terminal and read back
 * what it shows. Each tmux command, from sending keys to capturing the screen, is a short-lived
 * client started by RunProcess against the session's own socket. Waiting is polling: WaitFor takes
 * a fresh PaneState through CapturePane until a condition holds, the shell dies or time runs out.
 * Two files written from inside the pane back this up: the status log, with one line per prompt,
 * tells when a typed line has finished and with which exit status, and the raw output log serves
 * to count beeps. The constructor sets up directory, environment, server and logs in that order,
 * and Shutdown takes them down again, also after a constructor that failed halfway.
 */
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/build_paths.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The pause between two looks at a pane or process; each look at a pane costs a tmux client.
constexpr std::chrono::milliseconds kPollInterval{20};
constexpr std::chrono::milliseconds kTmuxCallTimeout{5000};
// Used alone as a tmux target, this names the session's current window. That stays the first one
// because Window opens its own with -d, which does not switch to them.
constexpr const char* kSessionName = "e2e";
// Every window's, until a test sets its own.
constexpr const char* kFirstPrompt = "C:\\> ";

struct ProcessResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs argv (found on PATH) with exactly env as its environment, capturing
// its output; killed when it takes longer than timeout.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::milliseconds timeout) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the child from holding stray copies of the pipe ends; the copies that dup2
  // makes on 1 and 2 below do not carry the flag and so survive the exec.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    throw std::runtime_error("pipe failed");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  // posix_spawnp wants null-terminated arrays of char*. The pointers lead into argv's and env's
  // own strings, so these must stay unchanged until the spawn returns.
  std::vector<char*> c_argv;
  for (const std::string& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
  c_argv.push_back(nullptr);
  std::vector<char*> c_env;
  for (const std::string& e : env) c_env.push_back(const_cast<char*>(e.c_str()));
  c_env.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error =
      posix_spawnp(&pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write ends, or the reads below would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawn_error != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawn_error));
  }

  ProcessResult result;
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = 2;
  bool timed_out = false;
  while (open_fds > 0) {
    // Recomputed on each round, so that output arriving in small pieces cannot stretch the total
    // beyond timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Both pipes are drained in the same loop: reading one to its end first could block a child
      // that has filled the other.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe stays in the array without waking
        // the loop again.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  // Only pipes left open by a timeout or a poll error are still >= 0 here; those that reached
  // their end are closed already.
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  // Killed before waitpid, which would otherwise wait for a hung child, and reported only after
  // it, so that no zombie is left behind. The message uses argv.at(1), so a caller passes at least
  // one argument after the program.
  if (timed_out) kill(pid, SIGKILL);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) throw std::runtime_error(argv[0] + " " + argv.at(1) + "... timed out");
  // A child ended by a signal keeps the initial -1, which callers comparing with 0 treat as a
  // failure.
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

namespace {

// Display width of a code point, as tmux lays it out in a UTF-8 pane.
int CellWidth(char32_t code_point) {
  // Built once and kept for the whole run. The test process may itself run in the plain C locale,
  // where wcwidth does not know wide characters.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) return 1;
  // uselocale changes the calling thread alone, and the previous locale is put back right after
  // the call.
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(code_point));
  uselocale(previous);
  // wcwidth gives 0 for combining characters and -1 for unprintable ones; both count as one cell
  // here.
  return width < 1 ? 1 : width;
}

// The cells of a captured row: each cell holds the UTF-8 bytes of its
// character; the second cell of a wide character is empty.
std::vector<std::string> Cells(std::string_view row) {
  std::vector<std::string> cells;
  std::size_t i = 0;
  while (i < row.size()) {
    const auto lead = static_cast<unsigned char>(row[i]);
    // The lead byte tells the length of the sequence. For the bytes C3 A9, C3 is below E0, so
    // length is 2; the mask 7F >> 2 = 1F leaves 3, and (3 << 6) | 29 (hex) gives E9, the code
    // point of é.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the row is taken as the bytes that are there, which keeps
    // the loop below inside row.
    if (i + length > row.size()) length = row.size() - i;
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      code_point = (code_point << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
    cells.emplace_back(row.substr(i, length));
    if (CellWidth(code_point) == 2) cells.emplace_back();
    i += length;
  }
  return cells;
}

// The first columns of a row, as text.
std::string LeftColumns(std::string_view row, int columns) {
  std::string text;
  const std::vector<std::string> cells = Cells(row);
  // Counts cells, not bytes: a wide character takes two of the columns, its second cell adding no
  // text. A row with fewer cells is returned whole.
  for (int c = 0; c < columns && c < static_cast<int>(cells.size()); ++c) text += cells[c];
  return text;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// BEL is a beep except where it ends an OSC sequence (ESC ] ... BEL).
int CountBells(std::string_view output) {
  int bells = 0;
  bool in_osc = false;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (in_osc) {
      if (c == '\a') in_osc = false;
      // An OSC sequence may also end in ESC \. The backslash is then passed over as an ordinary
      // character on the next round. So ESC ] 0;t BEL BEL counts one beep: the first BEL closes
      // the sequence, the second stands outside it.
      if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '\\') in_osc = false;
      continue;
    }
    if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == ']') {
      in_osc = true;
      ++i;
    } else if (c == '\a') {
      ++bells;
    }
  }
  return bells;
}

// The server is not our child: once it exits, it stays a zombie until
// whatever adopted it reaps it, which can take long.
bool Running(long pid) {
  // The state letter stands two characters after the last ')', as in "123 (tmux: server) S 1 ...".
  // Searching from the right is needed because the name may hold parentheses itself. A line too
  // short to have a state counts as running.
  const std::optional<std::string> stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return kill(static_cast<pid_t>(pid), 0) == 0;
  const std::size_t name_end = stat->rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat->size() ||
         (*stat)[name_end + 2] != 'Z';
}

// Fields of /proc/PID/stat, counted from 1; the name before them is in
// parentheses and may hold blanks.
constexpr int kGroupField = 5;
// The process group that currently has the terminal, which PelmoPid compares with each candidate's
// own group.
constexpr int kForegroundGroupField = 8;  // of the controlling terminal

std::optional<long> StatField(long pid, int field) {
  const std::optional<std::string> stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  const std::size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(name_end + 1));
  std::string value;
  // The first word after the name is field 3, the state. In "77 (bash) S 1 77 77 34816 80", field
  // 5 takes three reads (S, 1, 77) and gives 77; field 8 takes six and gives 80.
  for (int at = 3; at <= field; ++at)
    if (!(fields >> value)) return std::nullopt;
  return std::atol(value.c_str());
}

// Takes the first directory that has the library. It is called only when a fake date is set, so
// other sessions run without the package.
std::string FindLibFaketime() {
  for (const char* directory :
       {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
    const std::filesystem::path library =
        std::filesystem::path(directory) / "faketime" / "libfaketime.so.1";
    if (std::filesystem::exists(library)) return library.string();
  }
  throw std::runtime_error("libfaketime not found (Debian package faketime)");
}

std::filesystem::path MakeTempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmo-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. The unique
  // directory lets sessions run side by side without sharing a socket or HOME.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
  return pattern;
}

// Tests may leave read-only files or directories behind.
void RemoveTree(const std::filesystem::path& root) {
  std::error_code error;
  // The root needs its permissions before the iterator can open it. Likewise each entry gets them
  // before the increment, since that is the step that descends into a directory.
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    // An entry that cannot be changed must not end the walk: the loop condition tests the same
    // error, which is then left to increment alone.
    error.clear();
  }
  std::filesystem::remove_all(root, error);
}

// What the pane of target (a window of session's server) shows.
PaneState CapturePane(const TmuxSession& session, const std::string& target) {
  // One call runs both commands, split by the ";" argument, so that the cursor and the rows are
  // not gathered by separate clients with the pane changing in between. -N keeps trailing blanks.
  // The command's name comes last in the header, so a missing name cannot shift the numbers.
  const std::string out =
      session.Tmux({"display", "-p", "-t", target,
                    "#{cursor_x} #{cursor_y} #{pane_dead} #{pane_width} #{pane_height} "
                    "#{pane_current_command}",
                    ";", "capture-pane", "-p", "-N", "-t", target});
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  PaneState pane;
  std::istringstream header(line);
  int dead = 0;
  int columns = 0;
  int rows = 0;
  header >> pane.cursor_column >> pane.cursor_row >> dead >> columns >> rows >> pane.command;
  pane.shell_died = dead != 0;
  // tmux counts the cursor from 0, PaneState from 1.
  ++pane.cursor_column;
  ++pane.cursor_row;
  // Makes rows exactly as long as the pane is high, filling up with blank rows where the capture
  // ends early.
  while (static_cast<int>(pane.rows.size()) < rows && std::getline(lines, line))
    pane.rows.push_back(PaddedRow(line, columns));
  while (static_cast<int>(pane.rows.size()) < rows) pane.rows.push_back(PaddedRow("", columns));
  // Callers index rows with cursor_row - 1 unchecked and rely on this. Empty output ends here too:
  // cursor_row is then 1 and rows 0.
  if (pane.cursor_row < 1 || pane.cursor_row > rows)
    throw std::runtime_error("tmux gave no cursor: " + out);
  return pane;
}

// The pane's screen with row numbers and the cursor.
std::string DumpOf(const PaneState& pane) {
  std::ostringstream text;
  text << "pane (cursor at row " << pane.cursor_row << ", column " << pane.cursor_column
       << ", running " << pane.command << (pane.shell_died ? ", dead" : "") << "):\n";
  for (int r = 0; r < static_cast<int>(pane.rows.size()); ++r) {
    // Row numbers are padded to two digits to keep the rows aligned, and the bars make trailing
    // blanks visible.
    text << (r + 1 < 10 ? " " : "") << r + 1 << "|" << pane.rows[static_cast<std::size_t>(r)]
         << "|\n";
  }
  return text.str();
}

}  // namespace

std::string PaddedRow(std::string_view text, int columns) {
  std::string row(text);
  // Measured in cells, not bytes: "é" is two bytes but one column, so padding it to 80 columns
  // gives 81 bytes. Text that is already wide enough comes back unchanged, never cut.
  const int used = static_cast<int>(Cells(text).size());
  if (used < columns) row.append(static_cast<std::size_t>(columns - used), ' ');
  return row;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

TmuxSession::TmuxSession(SessionOptions options)
    : options_(std::move(options)), prompt_(kFirstPrompt) {
  // Stands before the try because there is nothing to clean up if it fails. From here on an
  // exception has to go through Shutdown, as the destructor does not run for an object whose
  // constructor throws.
  root_ = MakeTempRoot();
  try {
    home_ = root_ / "home";
    socket_ = root_ / "tmux.socket";
    config_ = root_ / "tmux.conf";
    output_log_ = root_ / "pane-output";
    status_log_ = root_ / "prompt-status";
    std::filesystem::create_directories(WorkingDirectory());
    // A shell that dies leaves its pane and last words for the failure message.
    std::ofstream(config_) << "set -g remain-on-exit on\n";

    // The server hands this environment to the pane; nothing of the test
    // runner's own leaks in (an outer $TMUX in particular).
    environment_ = {
        "HOME=" + home_.string(),
        std::string("PATH=") + PELMO_BINARY_DIR + ":/usr/local/bin:/usr/bin:/bin",
        "PS1=" + prompt_,
        "LANG=C.UTF-8",
        "LC_ALL=C.UTF-8",
        // Counts the prompts and keeps each line's $?, without any output.
        "PROMPT_COMMAND=echo $? >> '" + status_log_.string() + "'",
        "HISTFILE=" + (root_ / "history").string(),
    };

    // new-session also starts the server, with environment_ as its environment, so the config file
    // and environment_ must be complete by now. -d leaves it without an attached terminal, hence
    // the explicit size.
    std::vector<std::string> start = {"new-session", "-d",
                                      "-s",          kSessionName,
                                      "-x",          std::to_string(options_.columns),
                                      "-y",          std::to_string(options_.rows),
                                      "-c",          WorkingDirectory().string()};
    if (!options_.fake_date.empty()) {
      // libfaketime itself rather than its faketime wrapper: the wrapper stays
      // the shell's parent, dies on the hangup of kill-server without removing
      // its semaphore, and a later wrapper with the same pid fails to start.
      start.insert(start.end(), {"env", "LD_PRELOAD=" + FindLibFaketime(),
                                 "FAKETIME=@" + options_.fake_date + " 10:00:00"});
    }
    for (const char* word : {"bash", "--norc", "--noprofile"}) start.push_back(word);
    // The words reach tmux as separate arguments, and env replaces itself with bash, so the pane's
    // pid read below is bash's own.
    Tmux(start);
    std::istringstream pids(Tmux({"display", "-p", "-t", kSessionName, "#{pid} #{pane_pid}"}));
    pids >> server_pid_ >> shell_pid_;
    // Copies the pane's raw output to the log from now on. Bells() needs it because a beep leaves
    // no trace on the captured screen.
    Tmux({"pipe-pane", "-o", "-t", kSessionName, "cat >> '" + output_log_.string() + "'"});

    const testing::AssertionResult ready = WaitForPrompt();
    if (!ready) throw std::runtime_error(std::string("no first prompt: ") + ready.message());
  } catch (...) {
    Shutdown();
    throw;
  }
}

TmuxSession::~TmuxSession() { Shutdown(); }

void TmuxSession::Shutdown() {
  try {
    // Without a socket there is no server to stop. An exception must not get out of here, because
    // the destructor calls this as well.
    if (!socket_.empty() && std::filesystem::exists(socket_)) Tmux({"kill-server"});
  } catch (const std::exception&) {
    // Already gone, or hung: the kill below covers the hung one.
  }
  // The pid is still 0 when the constructor failed before reading it, and kill with pid 0 would
  // signal the test runner's own process group. The wait lets the server finish before its
  // directory is removed.
  if (server_pid_ > 0) {
    const auto deadline = Clock::now() + kWaitTimeout;
    while (Running(server_pid_) && Clock::now() < deadline)
      std::this_thread::sleep_for(kPollInterval);
    if (Running(server_pid_)) kill(static_cast<pid_t>(server_pid_), SIGKILL);
    server_pid_ = 0;
  }
  if (!options_.fake_date.empty() && shell_pid_ > 0) {
    // libfaketime in the shell made these for the shell's children and would
    // have removed them on a normal exit, not on the hangup of kill-server.
    const std::string pid = std::to_string(shell_pid_);
    shm_unlink(("/faketime_shm_" + pid).c_str());
    sem_unlink(("/faketime_sem_" + pid).c_str());
    shell_pid_ = 0;
  }
  if (!root_.empty()) RemoveTree(root_);
  // Cleared, like the pids above, so that a second call finds nothing left to do.
  root_.clear();
}

std::string TmuxSession::Tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-S", socket_.string(), "-f", config_.string()});
  const ProcessResult result = RunProcess(arguments, environment_, kTmuxCallTimeout);
  // Five words are put in front of the arguments, so index 5 is the tmux command itself, such as
  // "send-keys". Callers therefore pass at least one argument.
  if (result.status != 0)
    throw std::runtime_error("tmux " + arguments.at(5) + " failed: " + result.err);
  return result.out;
}

void TmuxSession::Type(std::string_view text) {
  if (text.empty()) return;
  std::string literal(text);
  // tmux takes a trailing ';' for a command separator unless it is escaped.
  if (literal.back() == ';') literal.insert(literal.size() - 1, "\\");
  // -l sends the text as characters, so that "Enter" is typed as five letters instead of pressing
  // the key, and -- lets text begin with a dash.
  Tmux({"send-keys", "-t", kSessionName, "-l", "--", literal});
}

void TmuxSession::Key(std::string_view name) {
  Tmux({"send-keys", "-t", kSessionName, std::string(name)});
}

void TmuxSession::TypeLine(std::string_view text) {
  Type(text);
  Key("Enter");
}

int TmuxSession::PromptsShown() const {
  const std::optional<std::string> log = ReadWholeFile(status_log_);
  if (!log) return 0;
  int lines = 0;
  // bash appends one line before it shows each prompt, so the newlines count the prompts. The file
  // does not exist before the first one.
  for (char c : *log) lines += c == '\n';
  return lines;
}

testing::AssertionResult TmuxSession::WaitForPrompt(std::chrono::milliseconds timeout) {
  // Asking for one more prompt than were seen at the last wait keeps the old prompt, still on the
  // screen right after typing, from passing for the new one.
  const int wanted = prompts_waited_for_ + 1;
  // The first prompt may come before the pane's output is piped to the log.
  const bool check_log = prompts_waited_for_ > 0;
  testing::AssertionResult result = WaitFor(
      "the prompt \"" + prompt_ + "\" after the line typed last",
      [&](const PaneState& pane) {
        if (pane.command != "bash" || PromptsShown() < wanted) return false;
        const std::string& row = pane.rows[static_cast<std::size_t>(pane.cursor_row - 1)];
        // The text left of the cursor must end in the prompt. With the five columns of the first
        // prompt the cursor stands in column 6. Output without a final newline may come before the
        // prompt on the same row.
        if (!EndsWith(LeftColumns(row, pane.cursor_column - 1), prompt_)) return false;
        // The log has caught up, so Bells() counts everything before the prompt.
        return !check_log || EndsWith(ReadWholeFile(output_log_).value_or(""), prompt_);
      },
      timeout);
  // Takes the count from the log rather than wanted, so that further prompts already logged do not
  // satisfy the next wait. After a failure the count stays as it was.
  if (result) prompts_waited_for_ = PromptsShown();
  return result;
}

testing::AssertionResult TmuxSession::WaitForText(std::string_view text,
                                                  std::chrono::milliseconds timeout) {
  return WaitFor(
      "the text \"" + std::string(text) + "\"",
      [&](const PaneState& pane) {
        for (const std::string& row : pane.rows)
          if (row.find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
}

testing::AssertionResult TmuxSession::WaitFor(std::string_view what,
                                              const std::function<bool(const PaneState&)>& done,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const PaneState pane = State();
    // Tested before the shell's death and the deadline, so the condition is looked at least once
    // even with a zero timeout, and a last screen that satisfies it counts although the shell has
    // exited. Dump() captures anew and may show a slightly later screen than the one tested.
    if (done(pane)) return testing::AssertionSuccess();
    if (pane.shell_died) return testing::AssertionFailure() << "the shell died\n" << Dump();
    if (Clock::now() >= deadline) {
      return testing::AssertionFailure()
             << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
             << Dump();
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

testing::AssertionResult TmuxSession::RunShell(std::string_view line) {
  TypeLine(line);
  return WaitForPrompt();
}

testing::AssertionResult TmuxSession::Clear() {
  testing::AssertionResult result = RunShell("clear");
  if (result && CursorRow() != 1)
    return testing::AssertionFailure() << "clear left the prompt off row 1\n" << Dump();
  return result;
}

testing::AssertionResult TmuxSession::MoveToBottomRow() {
  testing::AssertionResult result = RunShell("clear; for i in $(seq 30); do echo; done");
  // Thirty empty lines scroll a 25-row pane, which leaves the prompt on its last row. The check is
  // against kPaneRows, so a session with another height does not pass.
  if (result && CursorRow() != kPaneRows)
    return testing::AssertionFailure() << "the prompt is not on the bottom row\n" << Dump();
  return result;
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", kSessionName, "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
}

testing::AssertionResult TmuxSession::SetPrompt(std::string_view prompt) {
  if (prompt.find('\'') != std::string_view::npos)
    return testing::AssertionFailure() << "SetPrompt takes no single quote";
  // Set before the line is typed, because RunShell waits for prompt_ and bash already answers this
  // line with the new one.
  prompt_ = prompt;
  return RunShell("PS1='" + prompt_ + "'");
}

PaneState TmuxSession::State() { return CapturePane(*this, kSessionName); }

std::vector<std::string> TmuxSession::Screen() { return State().rows; }

std::string TmuxSession::Row(int row) {
  const std::vector<std::string> screen = Screen();
  if (row < 1 || row > static_cast<int>(screen.size()))
    throw std::out_of_range("row " + std::to_string(row));
  return screen[static_cast<std::size_t>(row - 1)];
}

int TmuxSession::CursorRow() { return State().cursor_row; }

int TmuxSession::CursorColumn() { return State().cursor_column; }

std::string TmuxSession::Dump() { return DumpOf(State()); }

int TmuxSession::Bells() const { return CountBells(ReadWholeFile(output_log_).value_or("")); }

std::optional<int> TmuxSession::LastExitStatus() const {
  const std::optional<std::string> log = ReadWholeFile(status_log_);
  if (!log || log->empty()) return std::nullopt;
  std::string_view text(*log);
  // Drops the final newline so that rfind finds the one before the last line: "0\n127\n" gives
  // 127. With a single line there is none, and the text is taken from its start.
  if (text.back() == '\n') text.remove_suffix(1);
  const std::size_t start = text.rfind('\n');
  return std::atoi(
      std::string(text.substr(start == std::string_view::npos ? 0 : start + 1)).c_str());
}

std::string TmuxSession::TerminalSettings() const {
  std::string tty = Tmux({"display", "-p", "-t", kSessionName, "#{pane_tty}"});
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  // stty runs outside the pane, so it is pointed at the pane's terminal by name; its own standard
  // input is /dev/null.
  const ProcessResult result = RunProcess({"stty", "-g", "-F", tty}, environment_, kTmuxCallTimeout);
  if (result.status != 0) throw std::runtime_error("stty -g failed: " + result.err);
  return result.out;
}

long TmuxSession::PelmoPid() const {
  // The shell shares the pane's terminal, so its stat line names the group in the foreground: the
  // shell's own at the prompt, the job's while one runs.
  const long foreground = StatField(shell_pid_, kForegroundGroupField).value_or(0);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(name);
    // Both tests are needed: the name alone would also match a pelmo in another session or in the
    // background. A process that ends during the scan reads as nullopt and does not match. The
    // kernel ends comm with a newline.
    if (ReadWholeFile(entry.path() / "comm") == "pelmo\n" &&
        StatField(pid, kGroupField) == foreground)
      return pid;
  }
  return 0;
}

std::optional<std::string> TmuxSession::DataFile() const {
  return ReadWholeFile(home_ / "nextdate.dat");
}

void TmuxSession::WriteDataFile(std::string_view bytes) const {
  std::ofstream out(home_ / "nextdate.dat", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings a failed write to light here, and a file that could not be opened fails the
  // same test, so a test does not go on with stale data.
  if (!out.flush()) throw std::runtime_error("cannot write the data file");
}

std::filesystem::path TmuxSession::WorkingDirectory() const {
  return options_.working_directory.empty() ? home_ : home_ / options_.working_directory;
}

Window::Window(TmuxSession& session, int index, const std::vector<std::string>& environment)
    : session_(session), target_(std::string(kSessionName) + ":" + std::to_string(index)) {
  // Clearing PROMPT_COMMAND keeps this shell from adding lines to the status log, which
  // WaitForPrompt of the session counts. The NAME=VALUE words must come between env's options and
  // bash. The fake date belongs to the first shell's command line, so it is not passed on here.
  std::vector<std::string> start = {"new-window", "-d", "-t",
                                    target_,      "-c", session.WorkingDirectory().string(),
                                    "env",        "-u", "PROMPT_COMMAND"};
  start.insert(start.end(), environment.begin(), environment.end());
  for (const char* word : {"bash", "--norc", "--noprofile"}) start.push_back(word);
  session_.Tmux(start);
}

void Window::Type(std::string_view text) {
  session_.Tmux({"send-keys", "-t", target_, "-l", "--", std::string(text)});
}

void Window::Key(std::string_view name) {
  session_.Tmux({"send-keys", "-t", target_, std::string(name)});
}

PaneState Window::State() { return CapturePane(session_, target_); }

std::string Window::Dump() { return target_ + " " + DumpOf(State()); }

testing::AssertionResult Window::WaitFor(std::string_view what,
                                         const std::function<bool(const PaneState&)>& done) {
  // Windows side by side share the machine: twice a single pane's patience.
  const auto deadline = Clock::now() + 2 * kWaitTimeout;
  for (;;) {
    const PaneState pane = State();
    if (done(pane)) return testing::AssertionSuccess();
    // Death and deadline share one message, which shows the very screen that failed the test.
    if (pane.shell_died || Clock::now() > deadline) {
      return testing::AssertionFailure()
             << target_ << " never showed " << what << ": " << DumpOf(pane);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

testing::AssertionResult Window::WaitForText(std::string_view text) {
  return WaitFor("the text \"" + std::string(text) + "\"", [text](const PaneState& pane) {
    for (const std::string& row : pane.rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  });
}

bool Window::AtPrompt(const PaneState& pane) {
  // typed holds the bytes left of the cursor, so its size is also the cursor's offset in row, and
  // only blanks may follow from there. It compares with kFirstPrompt because SetPrompt changes the
  // first window's shell alone.
  const std::string& row = pane.rows[static_cast<std::size_t>(pane.cursor_row - 1)];
  const std::string typed = LeftColumns(row, pane.cursor_column - 1);
  return pane.command == "bash" && EndsWith(typed, kFirstPrompt) &&
         row.find_first_not_of(' ', typed.size()) == std::string::npos;
}

testing::AssertionResult Window::WaitForPrompt() { return WaitFor("its prompt", AtPrompt); }

std::string Record(int month, int day, int year, std::string_view text) {
  // Month, day and year take one byte each. Record(3, 14, 24, "Hi") gives the nine bytes 3 14 24
  // 10 13 H i 10 13.
  return Bytes({month, day, year, 10, 13}) + std::string(text) + Bytes({10, 13});
}

testing::AssertionResult RunEnds(TmuxSession& session) {
  // This is the one wait for the line that started the program; a WaitForPrompt of the test's own
  // for the same line would use up its prompt.
  testing::AssertionResult ended = session.WaitForPrompt();
  if (!ended) return ended;
  // An absent status also differs from 0 and is reported as -1.
  if (session.LastExitStatus() != 0) {
    return testing::AssertionFailure()
           << "exit status " << session.LastExitStatus().value_or(-1) << "\n"
           << session.Dump();
  }
  return testing::AssertionSuccess();
}

void ExpectBlankFrom(TmuxSession& session, int from) {
  const std::vector<std::string> screen = session.Screen();
  // Needs a pane of at least 25 rows, since it indexes up to kPaneRows, and one of 80 columns, the
  // width that PaddedRow uses by default. EXPECT lets the loop go on, so each wrong row is
  // reported.
  for (int row = from; row <= kPaneRows; ++row)
    EXPECT_EQ(screen[static_cast<std::size_t>(row - 1)], PaddedRow(""))
        << "row " << row << "\n"
        << session.Dump();
}

void ExpectRows(TmuxSession& session, const std::vector<std::string>& rows) {
  const std::vector<std::string> screen = session.Screen();
  for (std::size_t row = 0; row < screen.size(); ++row) {
    // Rows past the end of the expected list have to be blank, so leftovers below the text fail as
    // well.
    EXPECT_EQ(screen[row], PaddedRow(row < rows.size() ? rows[row] : ""))
        << "row " << row + 1 << "\n"
        << session.Dump();
  }
}

const std::vector<std::string>& HelpLines() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> lines = {
      "Valid Combo Command Tails",
      "A = Add an Alarm",
      "B = Modify Backup Due Date",
      "D = Modify Defrag Due Date",
      "E = Erase an Alarm",
      "H = Help",
      "V = View Current Data Stored in File",
      "2 = Modify Both Defrag and Backup Date",
  };
  return lines;
}

}  // namespace e2e
