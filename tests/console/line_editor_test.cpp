/*
 * Drives a LineEditor with key texts against a ScreenModel and checks both sides: the line the
 * editor holds, and the cells, cursor and bells the screen ends up with. Single-row editing is
 * table-driven: an EditCase carries keys and the expected result, and one parameterised body plays
 * them through Press after a two-column prompt. The other tests build their own editor for what a
 * table row can't express, such as ending the line, the length limit, wrapping and scrolling at
 * the bottom. The prompt is written before the editor is made, keys follow, and Finish comes last
 * to move the cursor off the line.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/screen_model.h"

namespace console {
namespace {

// The braces make a two-byte text; building it from a C string would stop at the leading zero byte
// and give an empty one.
Text Scan(unsigned char code) { return Text{'\0', static_cast<char>(code)}; }
Text Char(unsigned char code) { return Text(1, static_cast<char>(code)); }

const Text kLeft = Scan(scan::kLeft), kRight = Scan(scan::kRight), kHome = Scan(scan::kHome),
           kEnd = Scan(scan::kEnd), kIns = Scan(scan::kInsert), kDel = Scan(scan::kDelete),
           kCtrlLeft = Scan(scan::kCtrlLeft), kCtrlRight = Scan(scan::kCtrlRight),
           kCtrlEnd = Scan(scan::kCtrlEnd), kBackspace = Char(8), kTab = Char(9), kEsc = Char(27);

// Hands keys to the editor: the empty text and a two-byte text starting
// with 0 are one key each, any other text is typed byte by byte.
LineEditor::Outcome Press(LineEditor& editor, const std::vector<Text>& keys) {
  // Returned as it is when there are no keys, which the "nothing" case relies on. Otherwise only
  // the last key's outcome survives, so a key that ends the editing must come last to be seen.
  LineEditor::Outcome outcome = LineEditor::Outcome::kEditing;
  for (const Text& key : keys) {
    if (key.empty() || (key.size() == 2 && key[0] == '\0')) {
      outcome = editor.Key(key);
    } else {
      for (char c : key) outcome = editor.Key(Text(1, c));
    }
  }
  return outcome;
}

// The prompt stands at the start of row 1, so the line begins in column 3.
class LineEditorTest : public testing::Test {
 protected:
  LineEditorTest() { screen.WriteItem("? "); }
  ScreenModel screen;
};

// The keys are played from an empty line in overwrite mode. The cursor may equal the line's
// length, which means just past the last character. A row that leaves out bells asserts silence.
struct EditCase {
  const char* name;
  std::vector<Text> keys;
  Text line;
  std::size_t cursor;  // index in the line
  int bells = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// The names become part of the test names, so they must be unique within one instantiation and
// hold no blanks or punctuation other than underscores.
std::string CaseName(const testing::TestParamInfo<EditCase>& info) { return info.param.name; }

class LineEditorKeysTest : public LineEditorTest, public testing::WithParamInterface<EditCase> {};

TEST_P(LineEditorKeysTest, EditsTheLineAndShowsIt) {
  LineEditor editor(screen);
  EXPECT_EQ(Press(editor, GetParam().keys), LineEditor::Outcome::kEditing);
  EXPECT_EQ(editor.line(), GetParam().line);
  // RowText gives a row without its trailing blanks, so the expected text loses them too: "ab"
  // plus two appended blanks shows as "? ab", while line() keeps all four characters. The '?'
  // stops the trimming before the text can become empty.
  Text shown = "? " + GetParam().line;
  while (shown.back() == ' ') shown.pop_back();
  EXPECT_EQ(screen.RowText(1), shown);
  EXPECT_EQ(screen.Row(), 1);
  // Holds only while the line stays on row 1 with room to spare; a cursor index of 78 would no
  // longer map to a column this way.
  EXPECT_EQ(screen.Column(), 3 + static_cast<int>(GetParam().cursor));
  EXPECT_EQ(screen.TakeBells(), GetParam().bells);
}

// Overwriting is the starting mode and Ins toggles it. Overwriting past the end turns into
// appending: after "abc" and Left the cursor is at 2, X replaces c, and Y and Z lengthen the line
// to "abXYZ". The bytes 1, 127 and 0x1a are refused with one bell each, but bytes from 0x80 up are
// ordinary characters.
INSTANTIATE_TEST_SUITE_P(
    Typing, LineEditorKeysTest,
    testing::Values(EditCase{"nothing", {}, "", 0}, EditCase{"empty_key", {""}, "", 0},
                    EditCase{"characters", {"abc"}, "abc", 3},
                    EditCase{"overwrite_at_start", {"abc", kHome, "X"}, "Xbc", 1},
                    EditCase{"insert_after_ins", {"abc", kHome, kIns, "XY"}, "XYabc", 2},
                    EditCase{"ins_twice_overwrites", {"abc", kHome, kIns, kIns, "X"}, "Xbc", 1},
                    EditCase{"overwrite_past_end_appends", {"abc", kLeft, "XYZ"}, "abXYZ", 5},
                    EditCase{"code_page_characters", {"\x82\xff"}, "\x82\xff", 2},
                    EditCase{
                        "control_byte_beeps", {"a", Char(1), Char(127), Char(0x1a)}, "a", 1, 3}),
    CaseName);

// Backspace at the start and Del at the end do nothing and stay silent. Ctrl-End cuts from the
// cursor on, so index 2 of "abcdef" leaves "ab"; Esc empties the whole line wherever the cursor
// is.
INSTANTIATE_TEST_SUITE_P(
    Deleting, LineEditorKeysTest,
    testing::Values(EditCase{"backspace", {"abc", kBackspace}, "ab", 2},
                    EditCase{"backspace_mid_line", {"abc", kLeft, kBackspace}, "ac", 1},
                    EditCase{"backspace_at_start", {"abc", kHome, kBackspace}, "abc", 0},
                    EditCase{"del_under_cursor", {"abc", kHome, kDel}, "bc", 0},
                    EditCase{"del_at_end", {"abc", kDel}, "abc", 3},
                    EditCase{"ctrl_end", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab", 2},
                    EditCase{"esc_erases", {"abc", kLeft, kEsc}, "", 0},
                    EditCase{"esc_then_type", {"abc", kEsc, "z"}, "z", 1}),
    CaseName);

// Right at the end appends a blank rather than stopping: "ab", Right, "c" gives "ab c". Words are
// runs of letters and digits, with blanks and punctuation between them. In "ab, cd!" Ctrl-Left
// goes from 7 back over the '!' to the c at 4. With no next word Ctrl-Right goes to the end of the
// line.
INSTANTIATE_TEST_SUITE_P(
    Moving, LineEditorKeysTest,
    testing::Values(
        EditCase{"left_then_overwrite", {"abc", kLeft, kLeft, "X"}, "aXc", 2},
        EditCase{"left_at_start_stays", {"ab", kHome, kLeft}, "ab", 0},
        EditCase{"right_within", {"abc", kHome, kRight}, "abc", 1},
        EditCase{"right_at_end_appends_blank", {"ab", kRight, "c"}, "ab c", 4},
        EditCase{"right_at_end_twice", {"ab", kRight, kRight}, "ab  ", 4},
        EditCase{"home_and_end", {"abc", kHome, kEnd}, "abc", 3},
        EditCase{"ctrl_left_to_word_start", {"one two", kCtrlLeft}, "one two", 4},
        EditCase{"ctrl_left_inside_word", {"one two", kLeft, kCtrlLeft}, "one two", 4},
        EditCase{"ctrl_left_twice", {"one two", kCtrlLeft, kCtrlLeft}, "one two", 0},
        EditCase{"ctrl_left_over_punctuation", {"ab, cd!", kCtrlLeft}, "ab, cd!", 4},
        EditCase{"ctrl_left_digits_are_word", {"a1b2 c3", kCtrlLeft, kCtrlLeft}, "a1b2 c3", 0},
        EditCase{"ctrl_left_at_start", {"ab", kHome, kCtrlLeft}, "ab", 0},
        EditCase{"ctrl_right_to_next_word", {"one two", kHome, kCtrlRight}, "one two", 4},
        EditCase{"ctrl_right_from_blank", {"a  b", kHome, kRight, kCtrlRight}, "a  b", 3},
        EditCase{
            "ctrl_right_no_next_word", {"one two", kHome, kCtrlRight, kCtrlRight}, "one two", 7},
        EditCase{"ctrl_right_over_punctuation", {"x.-y", kHome, kCtrlRight}, "x.-y", 3}),
    CaseName);

// Stops are multiples of 8 counted in the line, not in screen columns, so the prompt doesn't shift
// them. A tab already on a stop goes a full 8 further: from 8 to 16, where the x lands, leaving
// the cursor at 17. In overwrite mode the blanks replace what they pass over.
INSTANTIATE_TEST_SUITE_P(
    Tab, LineEditorKeysTest,
    testing::Values(EditCase{"from_start", {kTab}, "        ", 8},
                    EditCase{"to_next_multiple", {"abc", kTab}, "abc     ", 8},
                    EditCase{"at_a_multiple", {"abcdefgh", kTab, "x"}, "abcdefgh        x", 17},
                    EditCase{"overwrites", {"abcdefghij", kHome, kTab}, "        ij", 8},
                    EditCase{"inserts", {"abcd", kHome, kIns, kTab}, "        abcd", 8}),
    CaseName);

// Keys that do nothing fall into two groups, those that beep (seven keys, seven bells) and those
// that stay silent. A refused key doesn't disturb its neighbours: the b after kNoCell still
// follows the a.
INSTANTIATE_TEST_SUITE_P(
    KeysWithoutFunction, LineEditorKeysTest,
    testing::Values(EditCase{"up_down_beep",
                             {"ab", Scan(scan::kUp), Scan(scan::kDown), Scan(scan::kPageUp),
                              Scan(scan::kPageDown), Scan(scan::kCtrlHome), Scan(15), Scan(30)},
                             "ab",
                             2,
                             7},
                    EditCase{"character_without_a_cell_beeps", {"a", Scan(scan::kNoCell), "b"},
                             "ab", 2, 1},
                    EditCase{"function_keys_silent",
                             {"ab", Scan(59), Scan(68), Scan(133), Scan(134), Scan(84), Scan(93),
                              Scan(94), Scan(103), Scan(104), Scan(113), Scan(135), Scan(140)},
                             "ab",
                             2,
                             0}),
    CaseName);

// The ending key is not added to the line. The editors share one screen without Finish, so each
// starts where the last left the cursor; only outcome and line are checked here.
TEST_F(LineEditorTest, EnterAndBreakEndTheEditing) {
  for (const Text& key : {Char(13), Char(10)}) {
    LineEditor editor(screen);
    EXPECT_EQ(Press(editor, {"ok", key}), LineEditor::Outcome::kEnter);
    EXPECT_EQ(editor.line(), "ok");
  }
  LineEditor editor(screen);
  EXPECT_EQ(Press(editor, {"no", Char(3)}), LineEditor::Outcome::kBreak);
}

TEST_F(LineEditorTest, LineStopsAt255Characters) {
  LineEditor editor(screen);
  Press(editor, {Text(kMaxLineLength, 'a')});
  EXPECT_EQ(screen.TakeBells(), 0);

  // Both keys would make a 256th character, the b by appending and Right by adding its blank, so
  // each costs a bell.
  Press(editor, {"b", kRight});
  EXPECT_EQ(editor.line(), Text(kMaxLineLength, 'a'));
  EXPECT_EQ(screen.TakeBells(), 2);

  Press(editor, {kHome, "b"});  // overwriting does not lengthen it
  EXPECT_EQ(editor.line(), "b" + Text(kMaxLineLength - 1, 'a'));
  EXPECT_EQ(screen.TakeBells(), 0);

  // The cursor is at 1 after the overwrite, and inserting there would lengthen the full line. The
  // one bell is for the c; Ins itself is silent.
  Press(editor, {kIns, "c"});
  EXPECT_EQ(editor.line(), "b" + Text(kMaxLineLength - 1, 'a'));
  EXPECT_EQ(screen.TakeBells(), 1);
}

// From 250 the next stop is 256, one past the limit of 255. The five blanks that would fit are not
// added either, and the whole key costs one bell.
TEST_F(LineEditorTest, TabThatWouldPassTheLimitIsDroppedWhole) {
  LineEditor editor(screen);
  Press(editor, {Text(250, 'a'), kTab});
  EXPECT_EQ(editor.line(), Text(250, 'a'));
  EXPECT_EQ(screen.TakeBells(), 1);
}

TEST_F(LineEditorTest, LongLineWrapsAndShrinksBack) {
  LineEditor editor(screen);
  Press(editor, {Text(100, 'x')});
  // The prompt takes 2 of the 80 columns, so 78 characters fit on row 1 and 22 go to row 2, with
  // the cursor after them in column 23.
  EXPECT_EQ(screen.RowText(1), "? " + Text(78, 'x'));
  EXPECT_EQ(screen.RowText(2), Text(22, 'x'));
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 23);

  Press(editor, {kHome, kRight, kRight, kRight, kCtrlEnd});
  EXPECT_EQ(screen.RowText(1), "? xxx");
  EXPECT_EQ(screen.RowText(2), "");
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 6);
}

// Index 78 is the first cell of row 2. The cursor must really stand there, not wait in column 80
// of row 1.
TEST_F(LineEditorTest, CursorOnAWrappedRowFollowsTheIndex) {
  LineEditor editor(screen);
  Press(editor, {Text(100, 'x'), kHome});
  for (int i = 0; i < 78; ++i) editor.Key(kRight);
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_FALSE(screen.PendingWrap());
}

TEST_F(LineEditorTest, LineFillingItsRowLeavesNoEmptyRow) {
  LineEditor editor(screen);
  Press(editor, {Text(78, 'x')});
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 80);
  EXPECT_TRUE(screen.PendingWrap());
  EXPECT_EQ(screen.RowText(2), "");

  // The pending wrap and the line end together make one row down, not two.
  editor.Finish();
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_FALSE(screen.PendingWrap());
}

// The cursor is still on the a when Enter comes, so Finish has to go to the end of the line first,
// or later output could overwrite it.
TEST_F(LineEditorTest, FinishEndsTheLineFromItsEnd) {
  LineEditor editor(screen);
  Press(editor, {"abc", kHome, Char(13)});
  editor.Finish();
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_EQ(screen.RowText(1), "? abc");
}

TEST_F(LineEditorTest, FinishLeavesEveryRowOfTheLineForPlainOutput) {
  // Drops rows finished earlier, so the check below sees only those of this line.
  screen.TakeFinishedRows();
  LineEditor editor(screen);
  Press(editor, {Text(100, 'x')});
  editor.Finish();
  EXPECT_EQ(screen.TakeFinishedRows(),
            (std::vector<std::string>{"? " + Text(78, 'x'), Text(22, 'x')}));
  EXPECT_EQ(screen.Row(), 3);
}

// The text on row 2 serves as a scroll counter: one scroll brings it to row 1, a second would push
// it off. The editor must also move its idea of where the line begins from row 24 to 23, or the
// redraw after Esc would hit the wrong row.
TEST(LineEditorAtTheBottom, WindowScrollsWhenTheLinePassesRow24) {
  ScreenModel screen;
  screen.Locate(2, 1);
  screen.WriteItem("second");
  screen.Locate(24, 1);
  screen.WriteItem("? ");
  LineEditor editor(screen);
  Press(editor, {Text(100, 'x')});
  EXPECT_EQ(screen.RowText(1), "second");
  EXPECT_EQ(screen.RowText(23), "? " + Text(78, 'x'));
  EXPECT_EQ(screen.RowText(24), Text(22, 'x'));
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 23);

  Press(editor, {Text(58, 'y')});  // fills row 24 exactly: no second scroll
  EXPECT_EQ(screen.RowText(1), "second");
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 80);
  EXPECT_TRUE(screen.PendingWrap());

  Press(editor, {kEsc, "z"});  // the line stays where the scroll put it
  EXPECT_EQ(screen.RowText(23), "? z");
  EXPECT_EQ(screen.RowText(24), "");

  editor.Finish();
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_EQ(screen.RowText(23), "? z");  // the line now ends above row 24: no scroll
  EXPECT_EQ(screen.RowText(1), "second");
}

TEST(LineEditorAtTheBottom, FullRow24ScrollsOnlyAtTheLineEnd) {
  ScreenModel screen;
  screen.Locate(24, 1);
  screen.WriteItem("? ");
  LineEditor editor(screen);
  Press(editor, {Text(78, 'x')});
  EXPECT_EQ(screen.RowText(24), "? " + Text(78, 'x'));
  EXPECT_TRUE(screen.PendingWrap());

  editor.Finish();
  EXPECT_EQ(screen.RowText(23), "? " + Text(78, 'x'));
  EXPECT_EQ(screen.RowText(24), "");
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 1);
}

// Row 25 stays out of the scrolling. When the line passes its end, the rows above move up by one
// ("above" goes from 24 to 23) and the remaining 22 characters continue on row 24. Finish scrolls
// once more.
TEST(LineEditorAtTheBottom, LineBegunOnRow25RunsOnAtRow24) {
  ScreenModel screen;
  screen.Locate(24, 1);
  screen.WriteItem("above");
  screen.Locate(25, 1);
  screen.WriteItem("? ");
  LineEditor editor(screen);
  Press(editor, {Text(100, 'x')});
  EXPECT_EQ(screen.RowText(25), "? " + Text(78, 'x'));
  EXPECT_EQ(screen.RowText(23), "above");
  EXPECT_EQ(screen.RowText(24), Text(22, 'x'));
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 23);

  editor.Finish();
  EXPECT_EQ(screen.RowText(22), "above");
  EXPECT_EQ(screen.RowText(23), Text(22, 'x'));
  EXPECT_EQ(screen.RowText(24), "");
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 1);
}

// The prompt fills columns 79 and 80, so the line's first cell is column 1 of row 2, not column 3.
TEST(LineEditorAfterAFullPrompt, LineBeginsOnTheNextRow) {
  ScreenModel screen;
  screen.Locate(1, 79);
  screen.WriteItem("? ");
  ASSERT_TRUE(screen.PendingWrap());
  LineEditor editor(screen);

  editor.Key("");
  EXPECT_EQ(screen.Row(), 1);  // waits in column 80 until something is typed
  EXPECT_EQ(screen.Column(), 80);
  EXPECT_TRUE(screen.PendingWrap());

  Press(editor, {"ab"});
  EXPECT_EQ(screen.RowText(2), "ab");
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 3);

  editor.Finish();
  EXPECT_EQ(screen.Row(), 3);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_EQ(screen.ScreenChar(1, 79), '?');
}

// Nothing was typed, so the wrap left by the prompt is still pending; ending the line uses it up
// and lands on row 6, not row 7.
TEST(LineEditorAfterAFullPrompt, EmptyLineEndsOneRowDown) {
  ScreenModel screen;
  screen.Locate(5, 79);
  screen.WriteItem("? ");
  LineEditor editor(screen);
  editor.Key(Char(13));
  editor.Finish();
  EXPECT_EQ(screen.Row(), 6);
  EXPECT_EQ(screen.Column(), 1);
}

}  // namespace
}  // namespace console
