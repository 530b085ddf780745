// "E": shows the alarms one at a time, lets the user mark each for removal
// with a key, and writes the file anew without the marked ones.
#include <vector>

#include "calendar/calendar.h"
#include "commands/commands.h"
#include "console/console.h"
#include "store/data_format.h"
#include "store/records.h"
#include "store/reminder_file.h"

namespace commands {

namespace {

// Date as stored (day not normalised, the two-digit year byte), then the text
// with its own LF and CR, which leave one empty row before the prompt.
void ShowRecord(const console::Text& piece) {
  calendar::WriteDate(store::TripleAt(piece, 1));
  console::WriteLine("");
  console::WriteText(piece.substr(5));
  console::WriteLine("Press E to remove this Alarm, or press any Other key to leave in place");
}

// A key with a two-byte code (function and cursor keys) never marks.
bool MarksForRemoval(const console::Text& key) { return key == "e" || key == "E"; }

}  // namespace

void EraseAlarms() {
  // Cleared first, so that a file that cannot be loaded is reported on an
  // empty screen, as every later screen of the review stands.
  console::ClearScreen();
  const console::Text content = store::LoadDataFile();
  // Before the first record, so that no mark is made that could not be kept.
  if (!store::HasNoAlarms(content)) store::CheckDataFileWritable();

  if (store::HasNoAlarms(content)) {
    console::WriteLine("No Alarms on Record");
    console::EndProgram();
  }

  // As large as the file needs, so no record past any fixed count is lost.
  std::vector<store::ReviewedRecord> review;

  // A last record cut short (the remainder) is neither shown nor kept.
  store::RecordSplit(content, [&review](const console::Text& piece) {
    review.push_back({piece});
    ShowRecord(piece);
    review.back().remove = MarksForRemoval(console::WaitKey());
    console::ClearScreen();
  });
  console::ClearScreen();

  // Nothing marked and nothing cut short: the file stays as it is, untouched.
  if (store::WithoutMarkedRecords(content, review) == content) console::EndProgram();

  // From the file as it is now: what other runs did during the review stays.
  store::RewriteDataFile(
      [&review](const console::Text& now) { return store::WithoutMarkedRecords(now, review); });
  console::EndProgram();
}

}  // namespace commands
