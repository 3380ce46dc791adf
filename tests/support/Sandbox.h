// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// A fixture with a folder of its own for the files a test writes.
class TSandbox : public testing::Test
{
protected:
    QString Put(const QString &name, const QByteArray &data)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    QTemporaryDir FDir;
};
