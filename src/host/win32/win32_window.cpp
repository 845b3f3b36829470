// The window: its class and messages, the borderless fullscreen over the
// monitor (Alt+Enter, F11), the title with its notices, the PC's Pause.
#include <string>

#include "host/pc/windows_text.h"
#include "host/win32/win32_host.h"

namespace win32_host {
namespace {

constexpr wchar_t ClassName[] = L"ScapeWindow";
constexpr int64_t NoticeNs = 2'000'000'000;  // a title's notice shows this long

bool Fullscreen;
WINDOWPLACEMENT WindowedPlacement;
std::string Notice;
int64_t NoticeUntil;
bool Paused;

void SetTitle() {
  if (State().Window == nullptr) return;
  std::string title = ProgramName();
  if (Paused) title += " (paused)";
  if (!Notice.empty()) title += ": " + Notice;
  SetWindowTextW(State().Window, WideText(title).c_str());
}

// The window as the user asked for it: its client area the size the
// settings give, in the monitor's own pixels (the program is aware of
// each monitor's DPI, and its pixels are the picture's).
RECT WindowRect(DWORD style) {
  RECT r{0, 0, State().Settings.Width, State().Settings.Height};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return r;
}

void FillFullscreen() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(State().Window, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& m = monitor.rcMonitor;
  SetWindowLongPtrW(State().Window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  SetWindowPos(State().Window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

// The PC's Pause: the program stops inside whichever call it made until
// the next key press, which is not passed on; the retrace clock holds, so
// that no refresh is made up afterwards. Closing the window, Ctrl+Break,
// fullscreen and screenshots still work.
void PauseUntilKeyPress() {
  Paused = true;
  SetTitle();
  const int64_t began = SteadyNow();
  while (Paused && !State().HostClosed) {
    WaitForHandleOrMessage(nullptr, 20);
    if (State().BreakPressed) break;
    if (State().RepaintWanted && State().Window != nullptr) Present();
  }
  Paused = false;
  SetTitle();
  HoldRetraceClock(SteadyNow() - began);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      // A closed window ends the run as an Esc typed then would.
      State().HostClosed = true;
      CloseWindow();
      return 0;
    case WM_ERASEBKGND: return 1;  // every pixel is drawn
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      Repaint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SIZE: State().RepaintWanted = true; return 0;
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window, as everywhere on Windows.
      if (message == WM_SYSKEYDOWN && wparam == VK_F4) break;
      if (Paused) {
        if (IsPauseEndingKey(message, wparam, lparam)) Paused = false;
        return 0;
      }
      if (wparam == VK_PAUSE && (lparam & (1 << 30)) == 0 && !Paused) {
        PauseUntilKeyPress();
        return 0;
      }
      OnKeyMessage(message, wparam, lparam);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR: OnKeyMessage(message, wparam, lparam); return 0;
    case WM_SYSCHAR: return 0;  // no menu to open, no beep
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

[[noreturn]] void NoWindow(const char* what) {
  const std::string line = ProgramName() + ": cannot open the window: " + what;
  WriteOutputLine(line.c_str(), true);
  ExitProcess(MachineFaultExit);
}

}  // namespace

void OpenWindow() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The icon resource the build gives each program (windows/program.rc).
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.lpszClassName = ClassName;
  static bool registered = false;
  if (!registered && RegisterClassExW(&window_class) == 0) NoWindow("no window class");
  registered = true;

  constexpr DWORD style = WS_OVERLAPPEDWINDOW;
  const RECT r = WindowRect(style);
  State().Window = CreateWindowExW(0, ClassName, WideText(ProgramName()).c_str(), style,
                                   CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                                   nullptr, nullptr, instance, nullptr);
  if (State().Window == nullptr) NoWindow("CreateWindowEx failed");
  State().EverShown = true;
  ShowWindow(State().Window, SW_SHOW);
  if (State().Settings.Fullscreen) ToggleFullscreen();
  UpdateWindow(State().Window);
  SetForegroundWindow(State().Window);
}

void CloseWindow() {
  if (State().Window == nullptr) return;
  ForgetDrawing();
  DestroyWindow(State().Window);
  State().Window = nullptr;
}

void PumpMessages() {
  PollControllers();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  UpdateTitle();
}

bool WaitForHandleOrMessage(HANDLE handle, DWORD timeout_ms) {
  const DWORD count = handle != nullptr ? 1 : 0;
  const DWORD woke =
      MsgWaitForMultipleObjectsEx(count, &handle, timeout_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  PumpMessages();
  return count == 1 && woke == WAIT_OBJECT_0;
}

// Borderless over the whole monitor, as a modern game is fullscreen, and
// back to the window as it was.
void ToggleFullscreen() {
  const HWND window = State().Window;
  if (window == nullptr) return;
  if (!Fullscreen) {
    WindowedPlacement = {};
    WindowedPlacement.length = sizeof WindowedPlacement;
    GetWindowPlacement(window, &WindowedPlacement);
    Fullscreen = true;
    FillFullscreen();
  } else {
    Fullscreen = false;
    SetWindowLongPtrW(window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowPlacement(window, &WindowedPlacement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  State().RepaintWanted = true;
}

void ShowTitleNotice(const std::string& notice) {
  Notice = notice;
  NoticeUntil = SteadyNow() + NoticeNs;
  SetTitle();
}

void UpdateTitle() {
  if (Notice.empty() || SteadyNow() < NoticeUntil) return;
  Notice.clear();
  SetTitle();
}

void CheckBreak() {
  if (!State().BreakPressed) return;
  ConsoleWriteErrorLine("^C");
  ExitProgram(255);
}

}  // namespace win32_host
