// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QAbstractItemModel>
#include <QByteArray>
#include <QString>
#include <QStringList>

struct TLinkRec;

// Row texts of the three columns "Url", "Seitentitel" ("Page Title") and "Status".
QString PageTreeUrlText(const QByteArray &url);
QString PageTreeTitleText(const TLinkRec &link);
QString PageTreeStatusText(const TLinkRec &link);

// The crawler's page tree: one row per accepted page link, under the row of
// the page it was first found on (links of the start page are top-level
// rows). The window's tree view shows it; the command-line report reads it.
//
// A row is named by its node number, kept in TLinkRec::Node; the linked
// records must stay in place until Clear. The crawler also asks for rows to
// be expanded, collapsed, selected and scrolled to; the model keeps that state
// and passes each request on to any view through a signal.
class TPageTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageTreeModel)

public:
    using TNode = int;
    static constexpr TNode kNoNode = -1;
    enum TColumn { ColUrl = 0, ColTitle = 1, ColStatus = 2, ColumnCount = 3 };

    explicit TPageTreeModel(QObject *parent = nullptr);
    ~TPageTreeModel() override;

    void Clear();
    // Appends a row for `link` under `parent` (kNoNode: top level); the
    // link's Node becomes the new row's number, which is returned.
    TNode AddRow(TNode parent, TLinkRec &link);
    // The link's Done or Title changed.
    void RepaintRow(TNode node);
    void Expand(TNode node);
    void Collapse(TNode node);
    void Select(TNode node);
    void ScrollIntoView(TNode node); // centred
    // A text shown over the tree until the next crawl ("Error 500").
    void ShowTransientText(const QString &text);

    int NodeCount() const { return int(FNodes.size()); }
    const TLinkRec *Link(TNode node) const;
    const TLinkRec *Link(const QModelIndex &index) const { return Link(NodeOf(index)); }
    TNode ParentOf(TNode node) const;
    TNode NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(TNode node, int column = ColUrl) const;
    bool IsExpanded(TNode node) const;
    TNode Selected() const { return FSelected; }
    const QString &TransientText() const { return FTransientText; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Header captions are translated with the window.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

Q_SIGNALS:
    void ExpandRequested(const QModelIndex &index);
    void CollapseRequested(const QModelIndex &index);
    void SelectRequested(const QModelIndex &index);
    void ScrollToRequested(const QModelIndex &index);
    void TransientTextChanged(const QString &text);

private:
    struct TNodeRec {
        TLinkRec *Link = nullptr;
        TNode Parent = kNoNode;
        int Row = 0; // among its siblings
        bool Expanded = false;
        std::vector<TNode> Children;
    };

    bool Valid(TNode node) const { return node >= 0 && node < NodeCount(); }

    std::vector<TNodeRec> FNodes;
    std::vector<TNode> FTopLevel;
    TNode FSelected = kNoNode;
    QString FTransientText;
    QStringList FHeaders;
};
