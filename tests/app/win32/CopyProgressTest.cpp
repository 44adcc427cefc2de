/*
 * Checks the copy progress window from copy_progress::Open to copy_progress::Close, with a plain
 * STATIC window as its owner. The window starts hidden and only shows once messages are pumped. It
 * centres on its owner and paints its bar from the permille its callback returns, read here from
 * an atomic the test changes. WM_CLOSE leaves it standing; only Close destroys it.
 */
#include "CopyProgress.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using testing_support::PumpUntil;

namespace {
// Reads the screen colour at a fraction of the client width, halfway down; for example, 0.3 of a
// 300-pixel client samples column 90.
COLORREF PixelAt(HWND window, double across) {
  RECT client;
  GetClientRect(window, &client);
  const HDC dc = GetDC(window);
  const COLORREF colour = GetPixel(dc, int(client.right * across), client.bottom / 2);
  ReleaseDC(window, dc);
  return colour;
}
} // namespace

// Unseen for small files; then over the menu with its title and a bar that follows the copy; the
// clerk cannot close it, the copy's end does.
TEST(CopyProgress, ShowsAfterAMomentFollowsTheCopyAndEndsWithIt) {
  const HWND owner = CreateWindowExW(0, L"STATIC", L"menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                     100, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  std::atomic<int> permille{0};
  const HWND progress =
      copy_progress::Open(owner, L"Copiando Arquivos", [&] { return permille.load(); });
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(IsWindowVisible(progress));
  EXPECT_EQ(GetWindow(progress, GW_OWNER), owner);
  wchar_t title[64] = {};
  GetWindowTextW(progress, title, 64);
  EXPECT_STREQ(title, L"Copiando Arquivos");

  // Pumping lets the delayed showing happen; right after Open the window is still hidden.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(progress) != FALSE; }));
  RECT frame, menu;
  GetWindowRect(progress, &frame);
  GetWindowRect(owner, &menu);
  EXPECT_NEAR((frame.left + frame.right) / 2, (menu.left + menu.right) / 2, 2);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (menu.top + menu.bottom) / 2, 2);

  // At 600 permille the fill reaches 60% of the width, so 0.3 falls inside it and 0.8 past it.
  permille = 600;
  EXPECT_TRUE(PumpUntil([&] {
    return PixelAt(progress, 0.3) == GetSysColor(COLOR_HIGHLIGHT) &&
           PixelAt(progress, 0.8) == GetSysColor(COLOR_WINDOW);
  })) << std::hex
      << PixelAt(progress, 0.3) << " " << PixelAt(progress, 0.8);

  // A close request like the title bar's must leave the window in place.
  SendMessageW(progress, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(progress));
  copy_progress::Close(progress);
  EXPECT_FALSE(IsWindow(progress));
  DestroyWindow(owner);
}
