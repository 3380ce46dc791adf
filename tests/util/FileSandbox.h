// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A folder of the test's own, with the trash and config places of the
// desktop pointed into it, and tmpfs mounts for crossing file systems where
// the test may mount (root; in a mount namespace of its own, so nothing
// outlives the process).
class TFileSandbox : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.path();
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        FOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path(QStringLiteral("config"))));
    }

    void TearDown() override
    {
        for (auto it = FMounts.rbegin(); it != FMounts.rend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        Restore("XDG_DATA_HOME", FOldDataHome);
        Restore("XDG_CONFIG_HOME", FOldConfigHome);
    }

    QString Path(const QString &relative) const { return FRoot + u'/' + relative; }

    QString Put(const QString &relative, const QByteArray &data = "data")
    {
        const QString path = Path(relative);
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(data);
        return path;
    }

    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    bool Exists(const QString &relative) const
    {
        struct stat st;
        return ::lstat(QFile::encodeName(Path(relative)).constData(), &st) == 0;
    }

    QStringList Names(const QString &relative = {}) const
    {
        return QDir(relative.isEmpty() ? FRoot : Path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A tmpfs of `size` at `relative`; false when this test may not mount.
    bool MountTmpfs(const QString &relative, const QByteArray &options = "size=4m")
    {
        if (::geteuid() != 0)
            return false;
        if (!FPrivateMounts) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return false;
            FPrivateMounts = true;
        }
        const QString path = Path(relative);
        QDir().mkpath(path);
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0)
            return false;
        FMounts.append(path);
        return true;
    }

    // `relative` shows the folder `source` (a bind mount); false when this test may not mount.
    bool BindMount(const QString &source, const QString &relative)
    {
        if (!FPrivateMounts && !MountTmpfs(QStringLiteral("private-mounts")))
            return false;
        const QString path = Path(relative);
        QDir().mkpath(path);
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            return false;
        FMounts.append(path);
        return true;
    }

    bool RemountReadOnly(const QString &relative)
    {
        return ::mount(nullptr, QFile::encodeName(Path(relative)).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

    QTemporaryDir FDir;
    QString FRoot;

private:
    static void Restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QByteArray FOldDataHome;
    QByteArray FOldConfigHome;
    QStringList FMounts;
    bool FPrivateMounts = false;
};
