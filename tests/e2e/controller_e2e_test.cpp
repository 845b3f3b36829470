// A game controller steering the real program: SDL's virtual joystick,
// plugged in inside the program by a preloaded library (preload/) and moved
// from here, through SDL's game-controller API into the flight.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "e2e/x_display.h"

namespace {

constexpr const char* VirtualControllerPath = VIRTUAL_CONTROLLER_PATH;

// The test's end of the FIFO the virtual controller follows.
class ControllerLine {
 public:
  // A program gone meanwhile fails a write (EPIPE) rather than ending the
  // test with SIGPIPE.
  explicit ControllerLine(const std::string& path)
      : path_(path), sigpipe_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~ControllerLine() { std::signal(SIGPIPE, sigpipe_); }
  ControllerLine(const ControllerLine&) = delete;
  ControllerLine& operator=(const ControllerLine&) = delete;
  // Opens it once the program's side is open; false if that never comes.
  bool Open() {
    const auto limit = SteadyClock::now() + WindowLimit;
    while (fd_.Get() < 0 && SteadyClock::now() < limit) {
      fd_ = UniqueFd(open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      if (fd_.Get() < 0) std::this_thread::sleep_for(20ms);
    }
    return fd_.Get() >= 0;
  }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(fd_.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()))
        << line << ": " << std::strerror(errno);
  }
  void Button(SDL_GameControllerButton button, bool down) {
    Send("button " + std::to_string(button) + " " + (down ? "1" : "0"));
  }
  void Press(SDL_GameControllerButton button) {
    Button(button, true);
    std::this_thread::sleep_for(60ms);
    Button(button, false);
    std::this_thread::sleep_for(60ms);
  }
  void Axis(SDL_GameControllerAxis axis, int value) {
    Send("axis " + std::to_string(axis) + " " + std::to_string(value));
  }

 private:
  std::string path_;
  void (*sigpipe_)(int);
  UniqueFd fd_;
};

// A, then B: the autopilot off and the title strip off, so that the camera
// stands still and the picture with it. Held right on the stick, the camera
// moves; let go, it stands still again. Back is Esc: the credits.
TEST(Controller, TheVirtualControllerSteersTheFlightAndEndsIt) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  const std::string fifo = dir.File("controller");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess child({"env", std::string("LD_PRELOAD=") + VirtualControllerPath,
                      "SCAPE_VIRTUAL_CONTROLLER=" + fifo, JuliascapePath},
                     dir.Path());
  const WindowId window = ShownWindow(child);
  ASSERT_NE(window, 0u);
  ControllerLine controller(fifo);
  ASSERT_TRUE(controller.Open()) << "the virtual controller is not plugged in";
  // SDL passes a controller on to the window that has the keyboard focus.
  ASSERT_TRUE(FocusWindow(window));
  std::this_thread::sleep_until(child.Started() + InFlight);

  const std::vector<uint32_t> moving = CaptureWindow(window);
  std::this_thread::sleep_for(100ms);
  ASSERT_NE(CaptureWindow(window), moving) << "the picture does not move in flight";

  controller.Press(SDL_CONTROLLER_BUTTON_A);
  controller.Press(SDL_CONTROLLER_BUTTON_B);
  std::this_thread::sleep_for(200ms);  // the last autopilot speeds die down in 3 frames
  const std::vector<uint32_t> still = CaptureWindow(window);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(CaptureWindow(window), still) << "A and B did not hold the camera and the title";

  controller.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  std::this_thread::sleep_for(500ms);
  const std::vector<uint32_t> steered = CaptureWindow(window);
  EXPECT_NE(steered, still) << "the stick held right does not move the camera";
  controller.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  std::this_thread::sleep_for(200ms);
  const std::vector<uint32_t> stopped = CaptureWindow(window);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(CaptureWindow(window), stopped) << "the camera does not stop when the stick is let go";

  controller.Button(SDL_CONTROLLER_BUTTON_BACK, true);  // the run ends before it is let go
  ExpectCreditsAndSuccess(EndOfRun(child, child.Started()));
}

}  // namespace
