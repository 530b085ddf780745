/*
 * Replaces the screen with a fixed list of command letters, then ends the run through EndProgram,
 * so control does not return to the dispatch that called it.
 */
#include "app/help.h"

#include "console/console.h"

namespace app {

void ShowHelp() {
  console::ClearScreen();
  console::WriteLine("Valid Combo Command Tails");
  console::WriteLine("A = Add an Alarm");
  console::WriteLine("B = Modify Backup Due Date");
  console::WriteLine("D = Modify Defrag Due Date");
  console::WriteLine("E = Erase an Alarm");
  console::WriteLine("H = Help");
  console::WriteLine("V = View Current Data Stored in File");
  console::WriteLine("2 = Modify Both Defrag and Backup Date");
  console::EndProgram();
}

}  // namespace app
