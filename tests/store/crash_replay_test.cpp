// Every writing run stopped at each of its changes of the disk as by a power
// loss, and every state the disk may come back in replayed: a new run reads
// the old content or the new one, whole, with the file's owner and mode, and
// the next writing run succeeds and sweeps what the crash left. A run that
// got to its end has its new content on the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "console/console.h"
#include "platform/services.h"
#include "store/reminder_file.h"
#include "tests/support/crash_file_system.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_terminal.h"

namespace {

using testing_support::Bytes;
using testing_support::CrashFileSystem;
using testing_support::Disk;
using testing_support::Header;
using testing_support::Record;

constexpr std::uint32_t kUser = 1000;
const std::string kHome = "/home/user";
const std::string kDataFile = kHome + "/nextdate.dat";

const std::string kOldHeader = Header(Bytes(1, 27, 96), Bytes(2, 9, 96));
const std::string kMom = Record(5, 10, 96, "Mom");
const std::string kBob = Record(10, 13, 96, "Call Bob");
const std::string kOld = kOldHeader + kMom + kBob;
// 25 December 1995 plus 7 and plus 20 days.
const std::string kBackup = Bytes(12, 32, 95);
const std::string kDefrag = Bytes(12, 45, 95);

struct Writer {
  const char* name;
  const char* word;
  std::vector<std::string> input;
  std::optional<std::string> old;  // nullopt: no data file
  std::string expected;
  // Where the run writes in place: the home directory is root's, or the file
  // has a second link. The second link's write has a journal beside it; in
  // root's directory none can be made, and a crash may leave a mix. Or the
  // data file's name is a link into a directory of its own, where the write
  // and the sync of its directory must go.
  enum Setting {
    kPlain,
    kRootsDirectory,
    kSecondLink,
    kStaleTemporary,
    kThroughALink
  } setting = kPlain;
};

// Where the data file itself is, and the directory it is in.
std::string DataDirectory(const Writer& writer) {
  return writer.setting == Writer::kThroughALink ? kHome + "/store" : kHome;
}
std::string DataPath(const Writer& writer) { return DataDirectory(writer) + "/nextdate.dat"; }
void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

Disk StartingDisk(const Writer& writer) {
  Disk disk;
  disk.folders["/"] = {0, 0755, {}};
  disk.folders["/home"] = {0, 0755, {}};
  disk.folders[kHome] = {kUser, 0700, {}};
  if (writer.setting == Writer::kRootsDirectory) disk.folders[kHome] = {0, 0755, {}};
  if (writer.setting == Writer::kThroughALink) {
    disk.folders[DataDirectory(writer)] = {kUser, 0700, {}};
    disk.Put(kDataFile, {platform::FileKind::kLink, "store/nextdate.dat", kUser, kUser, 0777, {}});
  }
  if (writer.old) {
    const int number = disk.Put(
        DataPath(writer),
        {platform::FileKind::kRegular, *writer.old, kUser, kUser, 0640, {{"user.note", "kept"}}});
    if (writer.setting == Writer::kSecondLink) disk.Link(kHome + "/copy.dat", number);
  }
  if (writer.setting == Writer::kStaleTemporary)
    disk.Put(kDataFile + ".pelmo-tmp-3999-a00007",
             {platform::FileKind::kRegular, "half", kUser, kUser, 0600, {}});
  return disk;
}

// One run of pelmo with the word on the screen; the failure's message, or
// the empty text when it ended as it should.
std::string RunPelmo(platform::FileSystem& files, const std::string& word,
                     const std::vector<std::string>& input) {
  testing_support::ScriptedTerminal terminal;
  terminal.StartWithRow(1, "C:\\> pelmo " + word, 2);
  for (const std::string& keys : input) terminal.Type(keys);
  testing_support::FixedClock clock{platform::LocalDate{12, 25, 1995}};
  const platform::Services services(terminal, files, clock);
  const console::Attachment console;
  std::string outcome;
  try {
    app::StartUp("");
  } catch (const console::ProgramEnd&) {
  } catch (const console::Failure& failure) {
    outcome = failure.message;
  } catch (const console::InputEnd&) {
    outcome = "end of input";
  }
  return outcome;
}

// What a run's load gives.
std::string LoadAfterRestart(platform::FileSystem& files) {
  testing_support::ScriptedTerminal terminal;
  testing_support::FixedClock clock{platform::LocalDate{12, 25, 1995}};
  const platform::Services services(terminal, files, clock);
  try {
    return store::LoadDataFile();
  } catch (const console::Failure& failure) {
    return "failed: " + failure.message;
  }
}

CrashFileSystem::Options RunOptions(int process, int crash_at = -1) {
  CrashFileSystem::Options options;
  options.user = kUser;
  options.process = process;
  options.crash_at = crash_at;
  return options;
}

std::vector<std::string> Temporaries(const Disk& disk, const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : disk.Names(directory))
    if (name.find(".pelmo-tmp-") != std::string::npos) found.push_back(name);
  return found;
}

// B over whatever a crash left: its date over bytes 1 to 3, or a first run
// where no content is.
std::string AfterBackup(const std::optional<std::string>& content) {
  if (!content || content->empty()) return kBackup + kDefrag;
  std::string after = *content;
  after.replace(0, std::min<std::size_t>(3, after.size()), kBackup, 0,
                std::min<std::size_t>(3, after.size()));
  return after;
}

class CrashReplayTest : public testing::TestWithParam<Writer> {};

TEST_P(CrashReplayTest, EveryCrashStateReadsOldOrNewAndTheNextRunSucceeds) {
  const Writer& writer = GetParam();
  const Disk start = StartingDisk(writer);

  CrashFileSystem whole(start, RunOptions(4000));
  ASSERT_EQ(RunPelmo(whole, writer.word, writer.input), "");
  const Disk finished = whole.Cached();
  ASSERT_EQ(finished.Read(DataPath(writer)), writer.expected);
  const int changes = whole.changes();

  int states = 0;
  int mixed = 0;
  for (int crash_at = 0; crash_at <= changes; ++crash_at) {
    CrashFileSystem crashing(start, RunOptions(4000, crash_at));
    RunPelmo(crashing, writer.word, writer.input);
    const std::string where = crash_at < changes
                                  ? "before change " + std::to_string(crash_at) + " of " +
                                        std::to_string(changes) + " (" + whole.log[crash_at] + ")"
                                  : "after the whole run";
    for (const Disk& state : crashing.CrashStates()) {
      ++states;
      SCOPED_TRACE("crash " + where + ", disk:\n" + state.Canonical());
      const std::optional<std::string> content = state.Read(DataPath(writer));
      // What a new run finds: a write in place that did not end is put back
      // from its journal first.
      CrashFileSystem restarted(state, RunOptions(5000));
      const bool journal_left = state.Find(DataPath(writer) + ".pelmo-journal") != nullptr;
      const std::optional<std::string> found =
          content && !content->empty() ? std::optional(LoadAfterRestart(restarted)) : content;
      if (!journal_left) {
        EXPECT_EQ(found, content) << "a load changed what it read";
      }
      const bool first_run_again = !writer.old && (!found || found->empty());
      if (crash_at == changes) {
        EXPECT_EQ(found, writer.expected) << "a finished write was lost";
      } else if (found != writer.old && found != writer.expected && !first_run_again) {
        if (writer.setting == Writer::kRootsDirectory) {
          ++mixed;
        } else {
          ADD_FAILURE() << "neither the old content nor the new";
        }
      }
      if (writer.old && content) {
        const Disk::File* file = state.Find(DataPath(writer));
        EXPECT_EQ(file->mode, 0640u);
        EXPECT_EQ(file->owner, kUser);
        EXPECT_EQ(file->attributes.count("user.note"), 1u);
      }

      // The restart: the next write succeeds and leaves nothing of the crash.
      EXPECT_EQ(RunPelmo(restarted, "B", {"\r"}), "");
      const Disk after = restarted.Cached();
      EXPECT_EQ(after.Read(DataPath(writer)), AfterBackup(found));
      EXPECT_EQ(Temporaries(after, DataDirectory(writer)), std::vector<std::string>{});
      EXPECT_EQ(after.Find(DataPath(writer) + ".pelmo-journal"), nullptr);
      if (writer.setting == Writer::kThroughALink) {
        EXPECT_EQ(after.Find(kDataFile)->kind, platform::FileKind::kLink);
      }
    }
  }
  std::cout << "[ states   ] " << writer.name << ": " << changes << " changes, " << changes + 1
            << " crash points, " << states << " crash states";
  if (mixed > 0) std::cout << ", " << mixed << " mixed by the write in place";
  std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, CrashReplayTest,
    testing::Values(
        Writer{"FirstRun", "H", {"\r"}, std::nullopt, kBackup + kDefrag},
        Writer{"Backup", "B", {}, kOld, kBackup + kOldHeader.substr(3) + kMom + kBob},
        Writer{"Defrag", "D", {}, kOld, kOldHeader.substr(0, 3) + kDefrag + kMom + kBob},
        Writer{"Both", "2", {}, kOld, kBackup + kDefrag + kMom + kBob},
        Writer{"AddAlarm",
               "A",
               {"12/25/95\r", "Pay rent\r"},
               kOld,
               kOld + Record(12, 25, 95, "Pay rent")},
        Writer{"EraseMarked", "E", {"E", "x"}, kOld, kOldHeader + kBob},
        Writer{"EraseNoneMarked", "E", {"x", "x"}, kOld, kOld},
        Writer{"BackupInRootsDirectory",
               "B",
               {},
               kOld,
               kBackup + kOldHeader.substr(3) + kMom + kBob,
               Writer::kRootsDirectory},
        Writer{"AddAlarmInRootsDirectory",
               "A",
               {"12/25/95\r", "Pay rent\r"},
               kOld,
               kOld + Record(12, 25, 95, "Pay rent"),
               Writer::kRootsDirectory},
        Writer{
            "EraseWithASecondLink", "E", {"E", "x"}, kOld, kOldHeader + kBob, Writer::kSecondLink},
        Writer{"AddAlarmThroughALink",
               "A",
               {"12/25/95\r", "Pay rent\r"},
               kOld,
               kOld + Record(12, 25, 95, "Pay rent"),
               Writer::kThroughALink},
        Writer{"BackupOverAStaleTemporary",
               "B",
               {},
               kOld,
               kBackup + kOldHeader.substr(3) + kMom + kBob,
               Writer::kStaleTemporary}),
    [](const testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

}  // namespace
