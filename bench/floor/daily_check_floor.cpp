// The least that a quiet daily check in a tmux pane can cost: the start of a
// small program, one display and capture request to the pane's server over
// its socket, the 6-byte data file opened and read, the clock read. Nothing
// is drawn and nothing decided. Ends with status 0 when all of it worked.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/tmux_client.h"

int main() {
  const char* server = std::getenv("TMUX");
  const char* pane = std::getenv("TMUX_PANE");
  if (server == nullptr || pane == nullptr) return 1;
  const std::string_view tmux_variable(server);
  const platform::TmuxSocketAnswer answer = platform::AskTmuxServer(
      std::string(tmux_variable.substr(0, tmux_variable.find(','))),
      {"display", "-p", "-t", pane,
       "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{alternate_on}", ";",
       "capture-pane", "-p", "-N", "-t", pane},
      1000);
  if (answer.outcome != platform::TmuxSocketAnswer::Outcome::kPrinted) return 1;

  const int fd = open("nextdate.dat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  char header[6];
  const bool read_all = read(fd, header, sizeof header) == sizeof header;
  close(fd);

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  return read_all && localtime_r(&now, &local) != nullptr ? 0 : 1;
}
