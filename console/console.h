// The console operations that every screen of the program is made of. They
// change the screen model; the terminal is brought up to date with it only
// when the run waits for the user (ReadLine, ReadNumber, PollKey, WaitKey,
// WaitKeyFor), at each Beep, and at Detach.
#pragma once

#include "console/failure.h"
#include "console/text.h"

namespace console {

// Takes over the installed terminal's screen and cursor where the shell left
// them, read back at the first operation on the screen. Nothing is written yet.
void Attach();
// Shows the last changes; the run is over.
void Detach();
// Whether a run is attached to a terminal, so that it may wait for keys.
bool Attached();

void ClearScreen();
void Locate(int row, int column);
void WriteText(const Text& text);
void WriteLine(const Text& text);
void WriteNumber(float number);
void WriteNumberLine(float number);
Text ReadLine();
float ReadNumber();
// Ctrl+C given by any of these three ends the run with a Break, as at a line
// prompt.
Text PollKey();
// Asks PollKey again and again until it gives a key, sleeping in between.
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
// Ends the run: by default it unwinds back to the caller of the command as
// ProgramEnd; once OnProgramEnd has given a function that ends the process,
// the console is detached and that function ends it on the spot.
[[noreturn]] void EndProgram();
void OnProgramEnd(void (*end_process)());

// The failure report, and the Break notice, with the wait that ends a run on
// a terminal.
void ReportFailure(const Failure& failure);
void ReportBreak();

}  // namespace console
