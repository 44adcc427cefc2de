#include "SingleInstance.h"

#include "Environment.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace testing_support;

TEST(SingleInstance, OnePerUserAndInstallationWhateverTheTemporaryFolder) {
  TempDir runtime, tmpA, tmpB;
  TScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.Path().string());
  TScopedVariable tmpVariable("TMPDIR", tmpA.Path().string());
  TSingleInstance first(QStringLiteral("/opt/norvane/"));
  QSignalSpy asked(&first, &TSingleInstance::ActivationRequested);
  ASSERT_TRUE(first.Claim());

  tmpVariable.Set(tmpB.Path().string()); // a second launch from another environment
  TSingleInstance second(QStringLiteral("/opt/norvane"));
  EXPECT_FALSE(second.Claim());
  // The first hears of it through its socket.
  if (asked.isEmpty())
    asked.wait(10000);
  EXPECT_EQ(asked.count(), 1); // the first was asked to come to the front

  TSingleInstance test(QStringLiteral("/opt/norvane-test")); // another installation runs too
  EXPECT_TRUE(test.Claim());

  // Without XDG_RUNTIME_DIR: a private folder of the user's, not the temporary folder.
  runtimeVariable.Remove();
  const QString fallback = TSingleInstance::RuntimeFolder();
  tmpVariable.Set(tmpA.Path().string());
  EXPECT_EQ(TSingleInstance::RuntimeFolder(), fallback);
  EXPECT_FALSE(fallback.startsWith(QString::fromStdString(tmpA.Path().string())));
  EXPECT_FALSE(fallback.startsWith(QString::fromStdString(tmpB.Path().string())));
}
