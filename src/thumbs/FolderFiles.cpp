// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/FolderFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>

std::vector<TFileInfo> ListFolderFiles(const QString &directory, bool withFacts, const std::function<bool()> &stop)
{
    std::vector<TFileInfo> files;
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return files;
    const int fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (stop && stop())
            break;
        if (e->d_name[0] == '.')
            continue;
        const bool mayBeFile = e->d_type == DT_REG || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        if (!mayBeFile)
            continue;
        TFileInfo file;
        // The type alone tells a regular file; links and unknown types, and
        // the facts, need a look at the inode.
        if (withFacts || e->d_type != DT_REG) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            file.Size = st.st_size;
            file.LastWrite = QDateTime::fromMSecsSinceEpoch(
                qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
        }
        file.Name = QFile::decodeName(e->d_name);
        files.push_back(std::move(file));
    }
    ::closedir(dir);
    return files;
}

QString WithSlash(const QString &directory)
{
    return directory.endsWith(u'/') ? directory : directory + u'/';
}
