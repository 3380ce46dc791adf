// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbDrag.h"

#include <algorithm>

#include <QMimeData>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

std::unique_ptr<QMimeData> ThumbDragData(const QStringList &paths, bool forOtherPrograms)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kThumbDragMimeType), paths.join(u'\n').toUtf8());
    if (forOtherPrograms) {
        QList<QUrl> urls;
        urls.reserve(paths.size());
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
    }
    return data;
}

QStringList ThumbDragPaths(const QMimeData &data)
{
    const QString type = QString::fromLatin1(kThumbDragMimeType);
    if (!data.hasFormat(type))
        return {};
    const QString text = QString::fromUtf8(data.data(type));
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

bool CustomDropAllowed(int drop, int current)
{
    return drop >= 0 && !(current <= drop && drop <= current + 1);
}

std::vector<int> MovedOrder(const std::vector<bool> &selected, int drop)
{
    const int n = int(selected.size());
    drop = std::clamp(drop, 0, n);
    // The new sequence: others in front of the drop point, the block, the rest.
    std::vector<int> sequence;
    sequence.reserve(selected.size());
    for (int i = 0; i < drop; ++i)
        if (!selected[i])
            sequence.push_back(i);
    for (int i = 0; i < n; ++i)
        if (selected[i])
            sequence.push_back(i);
    for (int i = drop; i < n; ++i)
        if (!selected[i])
            sequence.push_back(i);
    std::vector<int> position(selected.size());
    for (int p = 0; p < n; ++p)
        position[sequence[p]] = p;
    return position;
}

std::unique_ptr<QMimeData> FileClipboardData(const QStringList &paths, bool cut)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        urls.append(url);
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    data->setData(u"x-special/gnome-copied-files"_s, gnome);
    data->setData(u"application/x-kde-cutselection"_s, cut ? "1" : "0");
    // Text editors and terminals get the paths.
    data->setText(paths.join(u'\n'));
    return data;
}
