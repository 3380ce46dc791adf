// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef LUMIGRAB_TEST_SCALE_FACTOR
    // Windows at that scale whatever the caller's environment says.
    qputenv("QT_SCALE_FACTOR", LUMIGRAB_TEST_SCALE_FACTOR);
#endif
    QStandardPaths::setTestModeEnabled(true);
    // The desktop's thumbnail cache of the machine stays untouched.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
