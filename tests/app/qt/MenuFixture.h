#pragma once
#include "FakeLauncher.h"
#include "MainThread.h"
#include "QtMainThread.h"
#include "TempDir.h"
#include "Unit1.h"

#include <gtest/gtest.h>
#include <memory>

// The Qt menu window over a central and a local folder, its completions on the Qt main thread.
struct MenuFixture : ::testing::Test, testing_support::FakeLauncher {
  testing_support::TempDir Central, Local;
  std::unique_ptr<TFrmMenu> Window;

  void SetUp() override { platform::SetMainThread(std::make_shared<TQtMainThread>()); }
  void TearDown() override {
    Window.reset();
    platform::SetMainThread(nullptr);
  }

  void Configure(const std::string& ini) { Local.Write("Norvane.ini", ini); }
  void UseCentralFolder() { Configure("[Servidor]\nLocal Exe=" + Central.Path().string() + "\n"); }

  // A test that configures nothing gets the central folder: an unconfigured launcher says so in
  // a dialog at start.
  TFrmMenu& Open() {
    if (!std::filesystem::exists(Local / "Norvane.ini"))
      UseCentralFolder();
    Window = std::make_unique<TFrmMenu>(Environment(Local.Folder()));
    return *Window;
  }
};
