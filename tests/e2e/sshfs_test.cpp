// Two machines sharing one home over sshfs, as two sshfs mounts of one
// directory from an sshd of the test's own on the loopback address. flock
// on either mount excludes nothing on the other, and each mount's client
// keeps what it saw of a name for a while, whatever the other one did
// since: writers through both mounts at once still land every change,
// counted record by record.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/alarm_records.h"
#include "tests/e2e/build_paths.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

const std::string kHeader =
    std::string{12, 31, static_cast<char>(199), 12, 31, static_cast<char>(199)};
constexpr const char* kWaiting = "pelmo: Waiting for another run of PelmO to finish\n";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Installed(const std::string& program) {
  return Shell("command -v " + program + " >/dev/null 2>&1") == 0;
}

// A port of the loopback address that nothing listens on just now.
int FreePort() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(listener);
  return port;
}

bool Accepts(int port) {
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool accepted = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(client);
  return accepted;
}

// An sshd of its own in dir: a throwaway host key, a key for root, the
// loopback address and a port that was free. Stopped at its end.
class Sshd {
 public:
  explicit Sshd(const fs::path& dir) : dir_(dir) {
    if (Shell("ssh-keygen -q -t ed25519 -N '' -f '" + (dir / "host_key").string() +
              "' && ssh-keygen -q -t ed25519 -N '' -f '" + (dir / "user_key").string() + "'") !=
        0) {
      error_ = "ssh-keygen failed";
      return;
    }
    fs::copy_file(dir / "user_key.pub", dir / "authorized_keys");
    // sshd's privilege separation needs its empty directory.
    fs::create_directories("/run/sshd");
    for (int attempt = 0; attempt < 3 && !ready(); ++attempt) Start();
  }
  ~Sshd() { Stop(); }
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  bool ready() const { return process_ > 0; }
  int port() const { return port_; }
  const std::string& error() const { return error_; }
  fs::path key() const { return dir_ / "user_key"; }

 private:
  void Start() {
    port_ = FreePort();
    const fs::path config = dir_ / "sshd_config";
    Write(config, "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                      (dir_ / "host_key").string() + "\nAuthorizedKeysFile " +
                      (dir_ / "authorized_keys").string() +
                      "\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                      "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                      "PidFile none\nSubsystem sftp internal-sftp\nLogLevel ERROR\n");
    const std::string log = (dir_ / "sshd.log").string();
    const pid_t child = fork();
    if (child == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 2);
      execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(), nullptr);
      _exit(127);
    }
    // Ready once it takes a connection; gone if it could not start.
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (steady_clock::now() < deadline) {
      if (Accepts(port_)) {
        process_ = child;
        return;
      }
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        error_ = "sshd did not start: " + Read(log);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    error_ = "sshd took no connection: " + Read(log);
  }

  void Stop() {
    if (process_ <= 0) return;
    kill(process_, SIGTERM);
    waitpid(process_, nullptr, 0);
    process_ = -1;
  }

  fs::path dir_;
  int port_ = 0;
  pid_t process_ = -1;
  std::string error_;
};

// remote mounted at point through sshd, as a machine of its own would mount
// the shared home, with sshfs's usual options; unmounted at its end.
class SshfsMount {
 public:
  SshfsMount(const Sshd& sshd, const fs::path& remote, const fs::path& point) : point_(point) {
    fs::create_directory(point);
    const fs::path output = point.string() + ".log";
    mounted_ =
        Shell("sshfs -F /dev/null -p " + std::to_string(sshd.port()) + " -o IdentityFile='" +
              sshd.key().string() +
              "',StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,"
              "LogLevel=ERROR root@127.0.0.1:'" +
              remote.string() + "' '" + point.string() + "' >'" + output.string() + "' 2>&1") == 0;
    if (!mounted_) error_ = Read(output);
  }
  ~SshfsMount() {
    if (mounted_)
      Shell("fusermount3 -uz '" + point_.string() + "' || umount -l '" + point_.string() + "'");
  }
  SshfsMount(const SshfsMount&) = delete;
  SshfsMount& operator=(const SshfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path point_;
  bool mounted_ = false;
  std::string error_;
};

class SshfsTest : public testing::Test {
 protected:
  SshfsTest() {
    std::string pattern = (fs::temp_directory_path() / "pelmo-sshfs-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    fs::create_directory(Shared());
    fs::permissions(Shared(), fs::perms::owner_all);
  }
  ~SshfsTest() override {
    // The mounts go before the server, and both before their directories.
    mounts_.clear();
    sshd_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "an sshd of the test's own and FUSE mounts need root";
    for (const char* program : {"/usr/sbin/sshd", "ssh-keygen", "sshfs", "fusermount3"})
      if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
    // A fresh machine may load the module only when something asks for it.
    if (access("/dev/fuse", F_OK) != 0) Shell("modprobe fuse >/dev/null 2>&1");
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) GTEST_SKIP() << "no /dev/fuse here: " << std::strerror(errno);
    close(fuse);
    sshd_ = std::make_unique<Sshd>(dir_);
    if (!sshd_->ready()) GTEST_SKIP() << sshd_->error();
    for (const char* machine : {"one", "two"}) {
      mounts_.push_back(std::make_unique<SshfsMount>(*sshd_, Shared(), dir_ / machine));
      if (!mounts_.back()->mounted())
        GTEST_SKIP() << "no sshfs mount here: " << mounts_.back()->error();
    }
  }

  // The directory both mounts show, as the server has it.
  fs::path Shared() const { return dir_ / "home"; }

  // The shell words of a run of pelmo through the mount of machine, its
  // home there, as cron starts it, input given.
  std::string Cron(const std::string& machine, const std::string& word,
                   const std::string& input) const {
    const std::string home = (dir_ / machine).string();
    return "(cd '" + home + "' && printf '" + input + "' | env -i HOME='" + home + "' PATH='" +
           PELMO_BINARY_DIR + ":/usr/bin:/bin' setsid pelmo " + word + ")";
  }

  // The alarm texts in the data file, each record read whole.
  std::multiset<std::string> AlarmTexts() const {
    const std::string data = Read(Shared() / "nextdate.dat");
    EXPECT_EQ(data.substr(0, 6), kHeader);
    return e2e::AlarmTexts(data);
  }

  fs::path dir_;
  std::unique_ptr<Sshd> sshd_;
  std::vector<std::unique_ptr<SshfsMount>> mounts_;
};

// Thirty alarms added at once, every other one through the other machine's
// mount. A run that waits says so on stderr and says nothing else; none is
// lost, none is torn, and the lock leaves nothing behind.
TEST_F(SshfsTest, WritersThroughTwoMountsOfOneHomeLandEveryChange) {
  Write(Shared() / "nextdate.dat", kHeader);
  constexpr int kRuns = 30;
  std::ostringstream script;
  std::multiset<std::string> entered;
  for (int run = 1; run <= kRuns; ++run) {
    const std::string text = "Run " + std::to_string(run);
    entered.insert(text);
    script << Cron(run % 2 == 0 ? "one" : "two", "A", "12/25/95\\n" + text + "\\n")
           << " >/dev/null 2>'" << dir_.string() << "/err." << run << "' &\n";
  }
  script << "wait\n";
  ASSERT_EQ(Shell(script.str()), 0);

  EXPECT_EQ(AlarmTexts(), entered);
  for (int run = 1; run <= kRuns; ++run) {
    const std::string err = Read(dir_ / ("err." + std::to_string(run)));
    EXPECT_TRUE(err.empty() || err == kWaiting) << "run " << run << ": " << err;
  }
  std::set<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(Shared()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"nextdate.dat", "nextdate.dat.pelmo-lock"}));
}

// A held lock that one machine saw and the other has since removed: a run
// on the first takes the lock at once, though its client still shows the
// lock there, and says nothing of a wait.
TEST_F(SshfsTest, ALockTheOtherMachineGaveUpHoldsNoRunUp) {
  Write(Shared() / "nextdate.dat", kHeader);
  const fs::path held = "nextdate.dat.pelmo-held";
  fs::create_directory(dir_ / "two" / held);
  Write(dir_ / "two" / held / "holder", "pelmo-held host=elsewhere boot=b ns=n pid=1 start=1\n");
  ASSERT_TRUE(fs::is_directory(dir_ / "one" / held));
  fs::remove_all(dir_ / "two" / held);
  ASSERT_EQ(Shell(Cron("one", "A", "12/25/95\\nAfter\\n") + " >/dev/null 2>'" +
                  (dir_ / "err").string() + "'"),
            0);
  EXPECT_EQ(Read(dir_ / "err"), "");
  EXPECT_EQ(AlarmTexts(), std::multiset<std::string>{"After"});
}

}  // namespace
