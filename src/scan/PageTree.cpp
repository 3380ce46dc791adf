// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageTree.h"

#include "lang/Babylon.h"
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
    if (link.RobotsSkipped)
        return GetText(u"SkippedRobots"_s, u"übersprungen: robots.txt verbietet es"_s);
    return link.Done ? u"ok"_s : QString();
}

TPageTreeModel::TPageTreeModel(QObject *parent)
    : QAbstractItemModel(parent), FHeaders{u"Url"_s, u"Seitentitel"_s, u"Status"_s}
{
}

TPageTreeModel::~TPageTreeModel() = default;

void TPageTreeModel::Clear()
{
    beginResetModel();
    FNodes.clear();
    FTopLevel.clear();
    FSelected = kNoNode;
    endResetModel();
    if (!FTransientText.isEmpty()) {
        FTransientText.clear();
        Q_EMIT TransientTextChanged(FTransientText);
    }
}

TPageTreeModel::TNode TPageTreeModel::AddRow(TNode parent, TLinkRec &link)
{
    if (!Valid(parent))
        parent = kNoNode;
    std::vector<TNode> &siblings = parent == kNoNode ? FTopLevel : FNodes[std::size_t(parent)].Children;
    const int row = int(siblings.size());
    const TNode node = NodeCount();
    beginInsertRows(parent == kNoNode ? QModelIndex() : IndexOf(parent), row, row);
    FNodes.push_back(TNodeRec{&link, parent, row, false, {}});
    // FNodes may have moved; look the siblings up again.
    (parent == kNoNode ? FTopLevel : FNodes[std::size_t(parent)].Children).push_back(node);
    endInsertRows();
    link.Node = node;
    return node;
}

void TPageTreeModel::RepaintRow(TNode node)
{
    if (Valid(node))
        Q_EMIT dataChanged(IndexOf(node, ColUrl), IndexOf(node, ColStatus));
}

void TPageTreeModel::Expand(TNode node)
{
    if (!Valid(node))
        return;
    FNodes[std::size_t(node)].Expanded = true;
    Q_EMIT ExpandRequested(IndexOf(node));
}

void TPageTreeModel::Collapse(TNode node)
{
    if (!Valid(node))
        return;
    FNodes[std::size_t(node)].Expanded = false;
    Q_EMIT CollapseRequested(IndexOf(node));
}

void TPageTreeModel::Select(TNode node)
{
    if (!Valid(node))
        return;
    FSelected = node;
    Q_EMIT SelectRequested(IndexOf(node));
}

void TPageTreeModel::ScrollIntoView(TNode node)
{
    if (Valid(node))
        Q_EMIT ScrollToRequested(IndexOf(node));
}

void TPageTreeModel::ShowTransientText(const QString &text)
{
    FTransientText = text;
    Q_EMIT TransientTextChanged(text);
}

const TLinkRec *TPageTreeModel::Link(TNode node) const
{
    return Valid(node) ? FNodes[std::size_t(node)].Link : nullptr;
}

TPageTreeModel::TNode TPageTreeModel::ParentOf(TNode node) const
{
    return Valid(node) ? FNodes[std::size_t(node)].Parent : kNoNode;
}

TPageTreeModel::TNode TPageTreeModel::NodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return kNoNode;
    const auto node = TNode(index.internalId());
    return Valid(node) ? node : kNoNode;
}

QModelIndex TPageTreeModel::IndexOf(TNode node, int column) const
{
    if (!Valid(node))
        return {};
    return createIndex(FNodes[std::size_t(node)].Row, column, quintptr(node));
}

bool TPageTreeModel::IsExpanded(TNode node) const
{
    return Valid(node) && FNodes[std::size_t(node)].Expanded;
}

QModelIndex TPageTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    const TNode parentNode = NodeOf(parent);
    if (parent.isValid() && parentNode == kNoNode)
        return {};
    const std::vector<TNode> &siblings = parentNode == kNoNode ? FTopLevel : FNodes[std::size_t(parentNode)].Children;
    if (row >= int(siblings.size()))
        return {};
    return createIndex(row, column, quintptr(siblings[std::size_t(row)]));
}

QModelIndex TPageTreeModel::parent(const QModelIndex &child) const
{
    return IndexOf(ParentOf(NodeOf(child)));
}

int TPageTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FTopLevel.size());
    if (parent.column() != 0)
        return 0;
    const TNode node = NodeOf(parent);
    return node == kNoNode ? 0 : int(FNodes[std::size_t(node)].Children.size());
}

int TPageTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant TPageTreeModel::data(const QModelIndex &index, int role) const
{
    const TLinkRec *link = Link(index);
    if (!link)
        return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColUrl:
            return PageTreeUrlText(link->Url);
        case ColTitle:
            return PageTreeTitleText(*link);
        case ColStatus:
            return PageTreeStatusText(*link);
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == ColStatus)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TPageTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return FHeaders.at(section);
    if (role == Qt::TextAlignmentRole && section == ColStatus)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool TPageTreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    FHeaders[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}
