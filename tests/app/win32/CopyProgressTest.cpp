#include "CopyProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
// Runs this thread's messages until `done` (at most `rounds` of 5 ms), as the launcher's loop
// does.
template <typename Done> bool PumpUntil(Done done, int rounds = 1000) {
  for (int i = 0; i < rounds && !done(); ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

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

  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(progress) != FALSE; }));
  RECT frame, menu;
  GetWindowRect(progress, &frame);
  GetWindowRect(owner, &menu);
  EXPECT_NEAR((frame.left + frame.right) / 2, (menu.left + menu.right) / 2, 2);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (menu.top + menu.bottom) / 2, 2);

  permille = 600;
  EXPECT_TRUE(PumpUntil([&] {
    return PixelAt(progress, 0.3) == GetSysColor(COLOR_HIGHLIGHT) &&
           PixelAt(progress, 0.8) == GetSysColor(COLOR_WINDOW);
  })) << std::hex
      << PixelAt(progress, 0.3) << " " << PixelAt(progress, 0.8);

  SendMessageW(progress, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(progress));
  copy_progress::Close(progress);
  EXPECT_FALSE(IsWindow(progress));
  DestroyWindow(owner);
}
