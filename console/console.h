// The console operations that every screen of the program is made of. They
// change the screen model; the terminal is brought up to date with it only
// when the run waits for the user (ReadLine, ReadNumber, PollKey, WaitKey,
// WaitKeyFor), at each Beep, and when the attachment ends.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>

#include "console/failure.h"
#include "console/text.h"

namespace console {

// The console of a run: the installed terminal's screen and cursor, taken
// over where the shell left them and read back at the first operation on the
// screen; nothing is written yet. The operations below act on the one that
// lives; at its end the last changes are shown.
class Attachment {
 public:
  Attachment();
  ~Attachment();
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  struct State;  // the screen model, the keys typed ahead, the terminal

 private:
  std::unique_ptr<State> state_;
  State* outer_;  // the one attached before, attached again at the end
};

void ClearScreen();
void Locate(int row, int column);
// Texts and literals alike, without a copy.
void WriteText(std::string_view text);
void WriteLine(std::string_view text);
// The items that text is cut into, `lengths` long, each in turn as WriteText
// writes it: a date's numbers and slashes, made in one buffer.
void WriteItems(std::string_view text, std::initializer_list<std::size_t> lengths);
// Each byte as an item of its own. An item of one byte never meets the fit
// rule, so the bytes go in as they come.
void WriteEachByte(std::string_view bytes);
void WriteNumber(float number);
void WriteNumberLine(float number);
Text ReadLine();
float ReadNumber();
// Ctrl+C given by any of these three ends the run with a Break, as at a line
// prompt.
Text PollKey();
// Asks PollKey until it gives a key; in between it blocks until something is
// typed.
Text WaitKey();
// Waits at most milliseconds for a key; the empty text when none came.
Text WaitKeyFor(int milliseconds);
void Beep();
int CursorRow();
int ScreenChar(int row, int column);
// The window's width as read back, and in a window wider than the screen the
// cells the shell left past column 80 of a row (codes, 0 read as 32).
int WindowColumns();
Text CellsPastTheScreen(int row);
// Whether the cells the shell left could be read back; when not, ScreenChar
// gives blanks that stand for nothing.
bool ScreenWasReadBack();
// Ends the run: throws ProgramEnd, which unwinds to the start of the run,
// closing on its way every file still open.
[[noreturn]] void EndProgram();

// The failure report, and the Break notice, with the wait that ends a run on
// a terminal.
void ReportFailure(const Failure& failure);
void ReportBreak();

}  // namespace console
