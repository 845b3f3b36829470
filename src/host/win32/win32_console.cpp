// The console: the program is a Windows (GUI) program, which has none of
// its own. Its lines go where its standard output and error go when they
// were given it (a file, a pipe, Wine's terminal), else to the console of
// the program that started it (AttachConsole), else the credits are shown
// as the PC showed them, on its text screen, in a window of their own.
#include <cstdio>
#include <string>
#include <vector>

#include "host/pc/rom_font.h"
#include "host/pc/windows_text.h"
#include "host/win32/win32_host.h"

namespace win32_host {
namespace {

HANDLE Output = INVALID_HANDLE_VALUE, Errors = INVALID_HANDLE_VALUE;
bool Looked;
std::vector<std::string> Unshown;  // the lines no console took

bool Usable(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

void LookForConsole() {
  if (Looked) return;
  Looked = true;
  Output = GetStdHandle(STD_OUTPUT_HANDLE);
  Errors = GetStdHandle(STD_ERROR_HANDLE);
  if (Usable(Output) || Usable(Errors)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  Output = Errors =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  // The C runtime's too, for getopt_long's messages.
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}

bool WriteLine(HANDLE h, const std::string& line) {
  if (!Usable(h)) return false;
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    const std::wstring wide = WideText(line + "\n");
    DWORD n;
    return WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr) != 0;
  }
  const std::string bytes = line + "\n";
  DWORD n = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) != 0 &&
         n == bytes.size();
}

// ---- The credits' window: the PC's 80 x 25 text screen -------------------

constexpr int Columns = 80, TextRows = 25, GlyphWidth = 8, GlyphHeight = 16;
constexpr int TextWidth = Columns * GlyphWidth, TextHeight = TextRows * GlyphHeight;  // 640 x 400
constexpr uint32_t Ink = 0xAAAAAA, Paper = 0x000000;  // light grey on black, as DOS wrote
bool CreditsOpen;

std::vector<uint32_t> TextScreen() {
  std::vector<uint32_t> pixels(TextWidth * TextHeight, Paper);
  for (size_t row = 0; row < Unshown.size() && row < TextRows; ++row)
    for (size_t column = 0; column < Unshown[row].size() && column < Columns; ++column) {
      const auto code = static_cast<uint8_t>(Unshown[row][column]);
      for (int y = 0; y < GlyphHeight; ++y) {
        const uint8_t bits = RomFont8x16[code * GlyphHeight + y];
        uint32_t* out = &pixels[(row * GlyphHeight + y) * TextWidth + column * GlyphWidth];
        for (int x = 0; x < GlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) != 0 ? Ink : Paper;
      }
    }
  return pixels;
}

LRESULT CALLBACK CreditsProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      static const std::vector<uint32_t> pixels = TextScreen();
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = TextWidth;
      info.bmiHeader.biHeight = -TextHeight;  // top-down
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, TextWidth, TextHeight,
                    pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_CLOSE:
      if (message == WM_SYSKEYDOWN && wparam != VK_F4) return 0;
      CreditsOpen = false;
      DestroyWindow(window);
      return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

void WriteOutputLine(const char* text, bool error) {
  LookForConsole();
  std::fflush(stdout);
  std::fflush(stderr);
  if (!WriteLine(error ? Errors : Output, text) && !error) Unshown.emplace_back(text);
}

// Shown until a key is pressed or the window closed, at twice the text
// screen's size (and its 4:3 shape) in the middle of the screen.
void ShowCreditsWindowIfNoConsole() {
  if (Unshown.empty()) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = CreditsProcedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.lpszClassName = L"ScapeCredits";
  RegisterClassExW(&window_class);
  constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, TextWidth * 3 / 2, TextHeight * 9 / 5};  // 960 x 720: the 4:3 of the monitor
  AdjustWindowRectEx(&r, style, FALSE, 0);
  const HWND window = CreateWindowExW(0, L"ScapeCredits", WideText(ProgramName()).c_str(), style,
                                      CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                                      r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return;
  CreditsOpen = true;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG message;
  while (CreditsOpen && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace win32_host
