// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "scan/PageTree.h"
#include "scan/UrlUtils.h"

using namespace Qt::Literals::StringLiterals;

TEST(PageTreeModel, RowsHangUnderTheirPagesAndFollowTheirLinks)
{
    TPageTreeModel tree;
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy expand(&tree, &TPageTreeModel::ExpandRequested);
    QSignalSpy select(&tree, &TPageTreeModel::SelectRequested);

    TLinkList links;
    auto add = [&](const char *url) { return AddUniqueLink(&links, url, 0); };
    TLinkRec *a = add("http://host/a.html");
    TLinkRec *b = add("HTTPS://host/b.html");
    TLinkRec *a1 = add("http://host/a1.html");
    TLinkRec *a2 = add("http://host/a2.html");
    TLinkRec *a11 = add("http://host/a11.html");
    tree.AddRow(TPageTreeModel::kNoNode, *a);
    tree.AddRow(TPageTreeModel::kNoNode, *b);
    tree.AddRow(a->Node, *a1);
    tree.AddRow(a->Node, *a2);
    tree.AddRow(a1->Node, *a11);

    EXPECT_EQ(tree.rowCount(), 2);
    EXPECT_EQ(tree.rowCount(tree.IndexOf(a->Node)), 2);
    EXPECT_EQ(tree.ParentOf(a11->Node), a1->Node);
    EXPECT_EQ(tree.ParentOf(a->Node), TPageTreeModel::kNoNode);
    const QModelIndex second = tree.index(1, 0, tree.IndexOf(a->Node));
    EXPECT_EQ(tree.Link(second), a2);
    EXPECT_EQ(tree.parent(second), tree.IndexOf(a->Node));

    // Texts: scheme cut off, the title once fetched, "ok" when done.
    EXPECT_EQ(tree.data(tree.IndexOf(b->Node, TPageTreeModel::ColUrl)), u"host/b.html"_s);
    b->Title = "B \xc3\xa4";
    b->Done = true;
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
    tree.RepaintRow(b->Node);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(tree.data(tree.IndexOf(b->Node, TPageTreeModel::ColTitle)), u"B ä"_s);
    EXPECT_EQ(tree.data(tree.IndexOf(b->Node, TPageTreeModel::ColStatus)), u"ok"_s);
    EXPECT_EQ(tree.data(tree.IndexOf(a->Node, TPageTreeModel::ColStatus)), QString());

    tree.Expand(a->Node);
    tree.Select(a1->Node);
    EXPECT_TRUE(tree.IsExpanded(a->Node));
    EXPECT_EQ(tree.Selected(), a1->Node);
    EXPECT_EQ(expand.size(), 1);
    EXPECT_EQ(select.size(), 1);
    tree.Expand(99); // no such row: ignored
    EXPECT_EQ(expand.size(), 1);

    tree.ShowTransientText(u"Error 500"_s);
    tree.Clear();
    EXPECT_EQ(tree.rowCount(), 0);
    EXPECT_EQ(tree.Selected(), TPageTreeModel::kNoNode);
    EXPECT_TRUE(tree.TransientText().isEmpty());
    EXPECT_EQ(tree.Link(a->Node), nullptr);
}

TEST(PageTreeModel, HeaderCaptionsCanBeTranslated)
{
    TPageTreeModel tree;
    EXPECT_EQ(tree.headerData(1, Qt::Horizontal), u"Seitentitel"_s);
    EXPECT_TRUE(tree.setHeaderData(1, Qt::Horizontal, u"Seitentitel"_s));
    EXPECT_EQ(tree.headerData(1, Qt::Horizontal), u"Seitentitel"_s);
    EXPECT_FALSE(tree.setHeaderData(3, Qt::Horizontal, u"x"_s));
}
