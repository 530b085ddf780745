#include "console/console.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/line_rules.h"
#include "console/number_text.h"
#include "console/screen_model.h"
#include "platform/services.h"

namespace console {

namespace {

// A lone Esc is told from the start of a key sequence by this pause.
constexpr int kEscapeTimeoutMs = 30;
constexpr int kWaitForever = -1;
constexpr char kCtrlC = 3;
constexpr char kCtrlZ = 26;

}  // namespace

struct Attachment::State {
  platform::Terminal* terminal = nullptr;
  bool started = false;  // the screen has been read back
  // Made from what was read back, in place: a model is too big to be made
  // on the stack and copied here.
  std::optional<ScreenModel> screen;
  std::string typed;  // bytes read but not yet taken as keys
  bool input_ended = false;
  bool screen_read_back = false;
};

namespace {

using State = Attachment::State;

// The one console that the operations act on: the latest Attachment's.
State* attached = nullptr;

State& Current() {
  if (attached == nullptr) {
    std::fputs("pelmo: a console operation with no console attached\n", stderr);
    std::abort();
  }
  return *attached;
}

void Show();

// The screen is read back at the first operation that reads or writes it, so
// that a run which never gets that far asks the terminal for nothing.
ScreenModel& StartScreen() {
  State& c = Current();
  const platform::ScreenImage start = c.terminal->ReadBack();
  c.screen.emplace(start);
  c.screen_read_back = start.cells_read;
  c.started = true;
  // What leaves the screen goes out as it leaves, so none of it is kept.
  c.screen->OnCatchUp(Show);
  c.screen->KeepFinishedRows(!c.terminal->OutputIsTerminal());
  return *c.screen;
}

// Every operation asks for the screen: once it is read back, that costs a
// test and no call.
inline ScreenModel& Screen() {
  if (attached != nullptr && attached->started) [[likely]]
    return *attached->screen;
  return StartScreen();
}

// Brings the terminal up to date: the changed cells, then the bells.
void Show() {
  State& c = Current();
  ScreenModel& screen = Screen();
  std::vector<std::string> rows = screen.TakeFinishedRows();
  if (c.terminal->OutputIsTerminal()) {
    if (screen.HasChanges()) c.terminal->Show(screen.Frame());
  } else if (!rows.empty()) {
    c.terminal->PrintLines(rows);
  }
  screen.MarkShown();
  for (int bells = screen.TakeBells(); bells > 0; --bells) c.terminal->Bell();
}

// Adds what has been typed, waiting at most timeout_ms; false when nothing came.
bool Fetch(int timeout_ms) {
  State& c = Current();
  if (c.input_ended) return false;
  std::optional<std::string> bytes = c.terminal->Read(timeout_ms);
  if (!bytes) {
    c.input_ended = true;
    return false;
  }
  c.typed += *bytes;
  return !bytes->empty();
}

// The next key, waiting at most wait_ms for its first byte; empty when none.
Text NextKey(int wait_ms) {
  State& c = Current();
  for (;;) {
    if (c.typed.empty() && !Fetch(wait_ms)) {
      if (c.input_ended) throw InputEnd{};
      return Text();
    }
    std::optional<DecodedKey> decoded = DecodeKey(c.typed, !c.input_ended);
    while (!decoded) {
      const bool more = Fetch(kEscapeTimeoutMs);
      decoded = DecodeKey(c.typed, more);
    }
    c.typed.erase(0, decoded->consumed);
    // Where the job can be stopped, Ctrl+Z stops it and the wait goes on
    // after fg; elsewhere it is a key as any other.
    if (decoded->key.size() == 1 && decoded->key[0] == kCtrlZ && c.terminal->Suspend()) continue;
    if (!decoded->key.empty()) return decoded->key;
  }
}

// Blocks until something is typed, at most wait_ms; what came waits in typed.
void AwaitTyping(int wait_ms) {
  if (Current().typed.empty()) Fetch(wait_ms);
}

void DiscardTypedKeys() {
  Current().typed.clear();
  Current().terminal->DiscardTypeahead();
}

// One edited line after the "? " prompt.
Text EditLine() {
  ScreenModel& screen = Screen();
  screen.WriteItem("? ");
  LineEditor editor(screen);
  for (;;) {
    Show();
    const Text key = NextKey(kWaitForever);
    switch (editor.Key(key)) {
      case LineEditor::Outcome::kEditing:
        break;
      case LineEditor::Outcome::kEnter:
        // A CR LF pair from a file is one line end, not two.
        if (key == "\r" && Current().typed.starts_with('\n')) Current().typed.erase(0, 1);
        editor.Finish();
        return editor.line();
      case LineEditor::Outcome::kBreak:
        throw Break{};
    }
  }
}

void RefuseLine(bool overflow) {
  ScreenModel& screen = Screen();
  screen.LineEnd();
  if (overflow) {
    screen.WriteItem(kOverflow);
    screen.LineEnd();
  }
  screen.WriteItem("Redo from start");
  screen.LineEnd();
}

Text AnyKey() {
  for (;;) {
    Text key = NextKey(kWaitForever);
    if (!key.empty()) return key;
  }
}

// Every wait for a key ends the run at Ctrl+C, as a line prompt does.
Text UnlessBreak(Text key) {
  if (key.size() == 1 && key[0] == kCtrlC) throw Break{};
  return key;
}

// On a terminal the run ends only when the user has seen how.
void WaitBeforeReturning() {
  if (!Current().terminal->Interactive()) return;
  ScreenModel& screen = Screen();
  screen.LineEnd();
  screen.WriteItem("Hit any key to return to system");
  Show();
  DiscardTypedKeys();
  AnyKey();  // Ctrl+C too: the run is ending already
  screen.LineEnd();
}

}  // namespace

// Made with `new State`, not make_unique's `new State()`, which would zero
// all of it, the model's unused room included, before its members are set.
Attachment::Attachment() : state_(new State), outer_(attached) {
  state_->terminal = &platform::InstalledTerminal();
  attached = state_.get();
}

Attachment::~Attachment() {
  State& c = *state_;
  // Nothing was shown or asked of the screen when it was never read back.
  if (c.started) {
    Show();
    // A last row without its line end still belongs in plain output.
    if (!c.terminal->OutputIsTerminal()) {
      if (std::optional<std::string> row = c.screen->UnfinishedRow())
        c.terminal->PrintLines({*row});
    }
  }
  attached = outer_;
}

void ClearScreen() { Screen().Clear(); }

void Locate(int row, int column) { Screen().Locate(row, column); }

void WriteText(std::string_view text) { Screen().WriteItem(text); }

void WriteItems(std::string_view text, std::initializer_list<std::size_t> lengths) {
  Screen().WriteItems(text, lengths);
}

// Writing no bytes changes nothing, not even the scroll that the shell's
// row 25 asks for: the next operation on the screen makes it.
void WriteEachByte(std::string_view bytes) {
  if (!bytes.empty()) Screen().WriteBytes(bytes);
}

// An empty item does nothing that the line end does not do first.
void WriteLine(std::string_view text) {
  if (!text.empty()) Screen().WriteItem(text);
  Screen().LineEnd();
}

void WriteNumber(float number) { Screen().WriteItem(NumberChars(number).view()); }

void WriteNumberLine(float number) {
  WriteNumber(number);
  Screen().LineEnd();
}

Text ReadLine() {
  for (;;) {
    if (std::optional<Text> text = LineAsText(EditLine())) return *text;
    RefuseLine(false);
  }
}

float ReadNumber() {
  for (;;) {
    const LineNumber number = LineAsNumber(EditLine());
    if (number.status == LineNumber::kAccepted) return number.value;
    RefuseLine(number.status == LineNumber::kOverflow);
  }
}

Text PollKey() {
  Show();
  return UnlessBreak(NextKey(0));
}

Text WaitKey() {
  for (;;) {
    if (Text key = PollKey(); !key.empty()) return key;
    AwaitTyping(kWaitForever);
  }
}

Text WaitKeyFor(int milliseconds) {
  Show();
  return UnlessBreak(NextKey(milliseconds));
}

void Beep() {
  Screen().RingBell();
  Show();
}

int CursorRow() { return Screen().CursorRow(); }

int ScreenChar(int row, int column) { return Screen().ScreenChar(row, column); }

int WindowColumns() { return Screen().WindowColumns(); }

Text CellsPastTheScreen(int row) { return Screen().CellsPastTheScreen(row); }

bool ScreenWasReadBack() {
  const State& c = Current();
  return c.started ? c.screen_read_back : c.terminal->CellsReadable();
}

void EndProgram() { throw ProgramEnd{}; }

void ReportFailure(const Failure& failure) {
  ScreenModel& screen = Screen();
  screen.LineEnd();
  screen.WriteItem(failure.message + " in module PELMOVIX at address " +
                   FailureAddress(failure.where));
  screen.LineEnd();
  WaitBeforeReturning();
}

void ReportBreak() {
  DiscardTypedKeys();
  Screen().WriteItem("*Break*");
  WaitBeforeReturning();
}

}  // namespace console
