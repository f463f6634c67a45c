// One player per user even where the runtime folder is missing or
// unusable: every start falls back to the same place for the lock.
#include "platform/singleinstance.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>

#include <unistd.h>

TEST(SingleInstance, AnUnusableRuntimeFolderFallsBackToOneSharedLock) {
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/qvtunaro-runtime");
    const InstancePaths first = InstancePaths::ForCurrentUser();
    const InstancePaths second = InstancePaths::ForCurrentUser();
    qputenv("XDG_RUNTIME_DIR", old);
    EXPECT_FALSE(first.lockFile.startsWith("/nonexistent"));
    EXPECT_EQ(first.lockFile, second.lockFile);
    EXPECT_EQ(first.socketFile, second.socketFile);

    CSingleInstance owner(first);
    ASSERT_TRUE(owner.TryAcquire());
    CSingleInstance other(second);
    EXPECT_FALSE(other.TryAcquire());  // the second start sees the first
    EXPECT_TRUE(other.HasLockFile());
    EXPECT_EQ(owner.OwnerPid(), ::getpid());
}
