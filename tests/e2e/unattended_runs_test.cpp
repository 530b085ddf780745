// The program as cron, scripts and containers run it: no terminal, stdin at
// its end or a pipe that ends, descriptors the caller closed, names of one
// file through hard links, a data file that is a mount point. Every writer
// lands its change or says on stderr why not; counted record by record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/alarm_records.h"
#include "tests/e2e/build_paths.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    std::string{12, 31, static_cast<char>(199), 12, 31, static_cast<char>(199)};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A home of its own, and runs of pelmo in it as cron starts them: a clean
// environment, a session of their own, no terminal.
class UnattendedTest : public testing::Test {
 protected:
  UnattendedTest() {
    std::string pattern = (fs::temp_directory_path() / "pelmo-cron-XXXXXX").string();
    home_ = mkdtemp(pattern.data());
    fs::permissions(home_, fs::perms::owner_all);
  }
  ~UnattendedTest() override { fs::remove_all(home_); }

  // The shell words that start one run like cron: env -i, setsid; with
  // environment, more variables for it.
  std::string Cron(const std::string& word, const std::string& environment = "") const {
    return "env -i HOME='" + home_.string() + "' PATH='" + PELMO_BINARY_DIR + ":/usr/bin:/bin' " +
           environment + " setsid pelmo " + word;
  }

  // Runs script in the home with sh; its exit status.
  int Shell(const std::string& script) const {
    const fs::path file = home_ / "script.sh";
    Write(file, "cd '" + home_.string() + "' || exit 99\n" + script + "\n");
    const int status = std::system(("sh '" + file.string() + "'").c_str());
    fs::remove(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The alarm texts in the data file, each record read whole.
  std::multiset<std::string> AlarmTexts(const fs::path& file) const {
    return e2e::AlarmTexts(Read(file));
  }

  fs::path DataFile() const { return home_ / "nextdate.dat"; }
  fs::path home_;
};

// Forty writers started at once while another run holds the lock for more
// than the notice's second: half add an alarm through a pipe that ends,
// half set the backup date with stdin at its end. None gives up because no
// one can type; each waiting run says so on stderr; every alarm is kept.
TEST_F(UnattendedTest, WritersWhoseInputEndedWaitForTheLockAndLand) {
  Write(DataFile(), kHeader);
  ASSERT_EQ(Shell(Cron("B") + " </dev/null >/dev/null 2>&1"), 0);  // makes the lock file
  constexpr int kRuns = 20;
  std::ostringstream script;
  script << "flock nextdate.dat.pelmo-lock sleep 1.3 &\n"
         << "while flock -n nextdate.dat.pelmo-lock true; do :; done\n";
  for (int run = 1; run <= kRuns; ++run) {
    script << "printf '12/25/95\\nRun " << run << "\\n' | " << Cron("A") << " >out.a" << run
           << " 2>err.a" << run << " &\n";
    script << Cron("B") << " </dev/null >out.b" << run << " 2>err.b" << run << " &\n";
  }
  script << "wait\n";
  ASSERT_EQ(Shell(script.str()), 0);

  std::multiset<std::string> entered;
  int noticed = 0;
  for (int run = 1; run <= kRuns; ++run) {
    entered.insert("Run " + std::to_string(run));
    for (const char* kind : {"a", "b"}) {
      const std::string name = kind + std::to_string(run);
      const std::string out = Read(home_ / ("out." + name));
      const std::string err = Read(home_ / ("err." + name));
      EXPECT_EQ(out.find("PELMOVIX"), std::string::npos) << name << ": " << out;
      if (*kind == 'b') {
        EXPECT_NE(out.find("Succesfully"), std::string::npos) << name << ": " << out << err;
      }
      if (err.find("pelmo: Waiting for another run of PelmO to finish\n") != std::string::npos) {
        ++noticed;
      } else {
        EXPECT_EQ(err, "") << name;
      }
    }
  }
  EXPECT_GT(noticed, 0) << "the runs that waited a second said so on stderr";
  EXPECT_EQ(AlarmTexts(DataFile()), entered);
}

// A writer whose input ends before its change is whole changes nothing and
// says so on stderr.
TEST_F(UnattendedTest, AnInputThatEndsTooSoonIsSaidOnStderr) {
  Write(DataFile(), kHeader);
  EXPECT_EQ(Shell("printf '12/25/95\\n' | " + Cron("A") + " >out 2>err"), 0);
  EXPECT_EQ(Read(home_ / "err"), "pelmo: the input ended before the run was done\n");
  EXPECT_EQ(Read(DataFile()), kHeader);
}

// A writer that cannot land its change says so on stderr, naming the file
// and why, as well as in its report.
TEST_F(UnattendedTest, AFailedWriteNamesTheFileOnStderr) {
  Write(DataFile(), kHeader);
  fs::permissions(DataFile(), fs::perms::owner_read);
  if (access(DataFile().c_str(), W_OK) == 0) {
    // root may write anything: a directory that is not there serves instead.
    fs::remove(DataFile());
    fs::create_directory(DataFile());
  }
  ASSERT_EQ(Shell(Cron("B") + " </dev/null >out 2>err"), 0);
  EXPECT_NE(Read(home_ / "out").find("PELMOVIX"), std::string::npos);
  const std::string err = Read(home_ / "err");
  EXPECT_EQ(err.rfind("pelmo: " + DataFile().string() + ": ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

// The screen into a file under a file size limit: the run is not ended by
// SIGXFSZ, and says what stopped its output.
TEST_F(UnattendedTest, AFileSizeLimitOnTheOutputIsReported) {
  std::string data = kHeader;
  for (int alarm = 0; alarm < 100; ++alarm)
    data += std::string{12, 25, 95, 10, 13} + "An alarm with a text long enough to fill a row\n\r";
  Write(DataFile(), data);
  EXPECT_EQ(Shell("ulimit -f 1; " + Cron("V") + " </dev/null >out 2>err"), 0);
  EXPECT_EQ(Read(home_ / "err"), "pelmo: standard output: File too large\n");
  EXPECT_EQ(Read(DataFile()), data);
}

// Descriptors 0, 1 and 2 closed by the caller: no file the run opens takes
// their place, so no screen is written into the data file, for any command.
TEST_F(UnattendedTest, ClosedStandardDescriptorsTakeNoFile) {
  const std::string data = kHeader + std::string{12, 25, 95, 10, 13} + "Mom\n\r";
  for (const char* word : {"H", "V", "", "B", "D", "2", "A", "E"}) {
    for (const char* closed : {">&-", "2>&-", ">&- 2>&-", "<&-", "<&- >&- 2>&-"}) {
      SCOPED_TRACE(std::string("pelmo ") + word + " " + closed);
      Write(DataFile(), data);
      EXPECT_EQ(Shell("exec " + Cron(word) + " </dev/null >/dev/null 2>&1 " + closed), 0);
      const std::string after = Read(DataFile());
      EXPECT_EQ(after.find("Valid Combo"), std::string::npos);
      EXPECT_EQ(after.find("Next Scheduled"), std::string::npos);
      EXPECT_GE(after.size(), 6u);
      // Nor into the lock file, which a writer holds open for writing.
      EXPECT_LE(Read(home_ / "nextdate.dat.pelmo-lock").size(), 2u);
      if (std::string_view(word) == "H" || std::string_view(word) == "V" || *word == '\0') {
        EXPECT_EQ(after, data);
      }
    }
  }
}

// Two names of one file in two directories: runs through either exclude
// each other, and every alarm is kept, every record whole.
TEST_F(UnattendedTest, RunsThroughTwoHardLinksExcludeEachOther) {
  fs::create_directory(home_ / "a");
  fs::create_directory(home_ / "b");
  Write(home_ / "a/nextdate.dat", kHeader);
  fs::create_hard_link(home_ / "a/nextdate.dat", home_ / "b/nextdate.dat");
  constexpr int kRuns = 20;
  std::ostringstream script;
  for (int run = 1; run <= kRuns; ++run) {
    script << "(cd " << (run % 2 == 0 ? "a" : "b") << " && printf '12/25/95\\nRun " << run
           << "\\n' | " << Cron("A") << " >/dev/null 2>&1) &\n";
  }
  script << "wait\n";
  ASSERT_EQ(Shell(script.str()), 0);
  std::multiset<std::string> entered;
  for (int run = 1; run <= kRuns; ++run) entered.insert("Run " + std::to_string(run));
  EXPECT_EQ(AlarmTexts(home_ / "a/nextdate.dat"), entered);
  EXPECT_EQ(fs::hard_link_count(home_ / "a/nextdate.dat"), 2u);
}

// A data file bind-mounted over, as a container's volume is: no rename can
// replace it, so the change is written into it, under a journal.
TEST_F(UnattendedTest, ADataFileThatIsAMountPointIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  Write(DataFile(), kHeader);
  Write(home_ / "volume", kHeader);
  if (Shell("mount --bind volume nextdate.dat 2>/dev/null") != 0)
    GTEST_SKIP() << "no bind mounts here";
  const int status = Shell("printf '12/25/95\\nMounted\\n' | " + Cron("A") + " >out 2>err");
  const std::multiset<std::string> texts = AlarmTexts(home_ / "volume");
  Shell("umount nextdate.dat");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read(home_ / "err"), "");
  EXPECT_EQ(texts, std::multiset<std::string>{"Mounted"});
  EXPECT_FALSE(fs::exists(home_ / "nextdate.dat.pelmo-journal"));
}

// Where flock fails (ENOLCK), runs in two pid namespaces, as on two
// machines sharing one home, exclude each other through the held file: a
// process number of one namespace is no proof of anything in the other.
TEST_F(UnattendedTest, WithoutFlockRunsInTwoPidNamespacesExcludeEachOther) {
  Write(DataFile(), kHeader);
  const std::string preload = std::string("LD_PRELOAD='") + PELMO_NO_FLOCK + "'";
  if (Shell(Cron("B", preload) + " </dev/null 2>&1 | grep -q Succesfully") != 0 ||
      Shell("unshare -pf --mount-proc true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs unshare (root) and a pelmo that takes LD_PRELOAD";
  constexpr int kRuns = 15;
  std::ostringstream script;
  for (const char* side : {"one", "two"}) {
    script << "unshare -pf --mount-proc sh -c '";
    for (int run = 1; run <= kRuns; ++run)
      script << "printf \"12/25/95\\nRun " << side << " " << run << "\\n\" | " << Cron("A", preload)
             << " >/dev/null 2>&1 & ";
    script << "wait' &\n";
  }
  script << "wait\n";
  ASSERT_EQ(Shell(script.str()), 0);
  std::multiset<std::string> entered;
  for (const char* side : {"one", "two"})
    for (int run = 1; run <= kRuns; ++run)
      entered.insert("Run " + std::string(side) + " " + std::to_string(run));
  EXPECT_EQ(AlarmTexts(DataFile()), entered);
  EXPECT_FALSE(fs::exists(home_ / "nextdate.dat.pelmo-held"));
}

// A held file a dead run left, found by twenty runs at once with every
// call slowed as over a network: one run takes it over, never two.
TEST_F(UnattendedTest, WithoutFlockAStaleHeldFileIsTakenOverByOneRunAtATime) {
  Write(DataFile(), kHeader);
  const std::string preload = std::string("LD_PRELOAD='") + PELMO_NO_FLOCK + "'";
  if (Shell(Cron("B", preload) + " </dev/null 2>&1 | grep -q Succesfully") != 0)
    GTEST_SKIP() << "needs a pelmo that takes LD_PRELOAD";
  // pid 2 of this namespace started at tick 1: long gone.
  Write(home_ / "nextdate.dat.pelmo-held", "");
  ASSERT_EQ(Shell("pid=$(sh -c 'echo $$'); host=$(hostname); "
                  "printf 'pelmo-held host=%s boot=%s ns=%s pid=%s start=1\\n' \"$host\" "
                  "\"$(cat /proc/sys/kernel/random/boot_id)\" \"$(readlink /proc/self/ns/pid)\" "
                  "\"$pid\" > nextdate.dat.pelmo-held"),
            0);
  constexpr int kRuns = 20;
  std::ostringstream script;
  for (int run = 1; run <= kRuns; ++run)
    script << "printf '12/25/95\\nRun " << run << "\\n' | "
           << Cron("A", preload + " PELMO_TEST_CALL_DELAY_US=2000") << " >/dev/null 2>&1 &\n";
  script << "wait\n";
  ASSERT_EQ(Shell(script.str()), 0);
  std::multiset<std::string> entered;
  for (int run = 1; run <= kRuns; ++run) entered.insert("Run " + std::to_string(run));
  EXPECT_EQ(AlarmTexts(DataFile()), entered);
}

// Sixty runs at once from a directory without a data file: all succeed,
// and nothing is left in that directory.
TEST_F(UnattendedTest, RunsFromADirectoryWithoutADataFileLeaveNothingThere) {
  Write(DataFile(), kHeader);
  fs::create_directory(home_ / "elsewhere");
  std::ostringstream script;
  script << "cd elsewhere\n";
  for (int run = 1; run <= 60; ++run)
    script << Cron(run % 2 == 0 ? "V" : "B") << " </dev/null >out." << run << " 2>&1 &\n";
  script << "wait\nrm -f out.*\n";
  ASSERT_EQ(Shell(script.str()), 0);
  EXPECT_TRUE(fs::is_empty(home_ / "elsewhere"));
}

}  // namespace
