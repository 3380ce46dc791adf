// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageTree.h"

#include "scan/UrlUtils.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

QString PageTreeUrlText(const QByteArray &url)
{
    QByteArray text = url;
    if (text.left(4).toLower() == "http") {
        const qsizetype slashes = text.indexOf("//");
        if (slashes >= 0)
            text = text.mid(slashes + 2);
    }
    return DecodeUtf8OrCp1252(text);
}

QString PageTreeTitleText(const TLinkRec &link)
{
    return DecodeUtf8OrCp1252(link.Title);
}

QString PageTreeStatusText(const TLinkRec &link)
{
    return link.Done ? u"ok"_s : QString();
}

void TPageTreeModel::Clear()
{
    FSelected = nullptr;
    FRows.clear();
    FTransientText.clear();
}

IPageTree::TRow TPageTreeModel::AddRow(TRow parent, TLinkRec &link)
{
    auto row = std::make_unique<TRowRec>();
    row->Link = &link;
    row->Parent = static_cast<TRowRec *>(parent);
    FRows.push_back(std::move(row));
    return FRows.back().get();
}

void TPageTreeModel::Expand(TRow row)
{
    if (row)
        static_cast<TRowRec *>(row)->Expanded = true;
}

void TPageTreeModel::Collapse(TRow row)
{
    if (row)
        static_cast<TRowRec *>(row)->Expanded = false;
}
