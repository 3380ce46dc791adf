// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>

#include "thumbs/FileIcon.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keeps settings and caches written by code under test out of the user's home.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    InitIconTheme();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
