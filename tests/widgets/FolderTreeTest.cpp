// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QDragMoveEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "widgets/FolderTree.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 10000;

class FolderTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        QDir root(FDir.path());
        ASSERT_TRUE(root.mkpath(u"a/b/c"_s));
        ASSERT_TRUE(root.mkpath(u".hidden/inside"_s));
        QFile file(root.filePath(u"file.txt"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString Path(const QString &relative) const { return QDir(FDir.path()).absoluteFilePath(relative); }

    // Waits until the model has read the folder.
    bool WaitLoaded(TFolderTree &tree, const QString &folder)
    {
        QSignalSpy loaded(&tree.Model(), &QFileSystemModel::directoryLoaded);
        const QModelIndex index = tree.Model().index(folder);
        if (tree.Model().canFetchMore(index))
            tree.Model().fetchMore(index);
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &args : loaded) {
                    if (args.at(0).toString() == folder)
                        return true;
                }
                return false;
            },
            kWaitMs);
    }

    QStringList Children(TFolderTree &tree, const QString &folder)
    {
        QStringList names;
        const QModelIndex parent = tree.Model().index(folder);
        for (int row = 0; row < tree.Model().rowCount(parent); ++row)
            names.append(tree.Model().index(row, 0, parent).data().toString());
        names.sort();
        return names;
    }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(FolderTreeTest, SetPathSelectsAndOpensTheWayThere)
{
    TFolderTree tree;
    QSignalSpy changed(&tree, &TFolderTree::CurrentPathChanged);
    ASSERT_TRUE(tree.SetPath(Path(u"a/b"_s) + u'/'));
    EXPECT_EQ(tree.CurrentPath(), Path(u"a/b"_s));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.front().front().toString(), Path(u"a/b"_s));
    EXPECT_TRUE(tree.isExpanded(tree.Model().index(Path(u"a"_s))));
    EXPECT_TRUE(tree.isExpanded(tree.Model().index(FDir.path())));

    const struct {
        const char *what;
        QString path;
    } refused[] = {
        {"a file", Path(u"file.txt"_s)},
        {"a missing folder", Path(u"gone"_s)},
        {"nothing", u""_s},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(tree.SetPath(c.path)) << c.what;
        EXPECT_EQ(tree.CurrentPath(), u""_s) << c.what;
    }
}

TEST_F(FolderTreeTest, ShowsFoldersOnlyWithoutHiddenOnes)
{
    TFolderTree tree;
    ASSERT_TRUE(tree.SetPath(Path(u"a"_s)));
    ASSERT_TRUE(WaitLoaded(tree, FDir.path()));
    EXPECT_EQ(Children(tree, FDir.path()), QStringList{u"a"_s});
    EXPECT_FALSE(tree.SetPath(Path(u".hidden/inside"_s)));
}

TEST_F(FolderTreeTest, AnEditedNameIsHandedOnNotApplied)
{
    TFolderTree tree;
    ASSERT_TRUE(tree.SetPath(Path(u"a"_s)));
    const QModelIndex index = tree.currentIndex();
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers) << "only the owner starts editing";
    QStringList requested;
    QObject::connect(&tree, &TFolderTree::RenameRequested,
                     [&](const QString &folder, const QString &name) { requested << folder << name; });
    EXPECT_FALSE(tree.Model().setData(index, u"renamed"_s));
    EXPECT_TRUE(requested.isEmpty()) << "queued until the editor has closed";
    QCoreApplication::processEvents();
    EXPECT_EQ(requested, (QStringList{Path(u"a"_s), u"renamed"_s}));
    EXPECT_TRUE(QDir(Path(u"a"_s)).exists());
    EXPECT_FALSE(QDir(Path(u"renamed"_s)).exists());
}

TEST_F(FolderTreeTest, KeepsTheFolderInViewWhileFoldersLoadAndSelectsOnRightClick)
{
    QDir root(FDir.path());
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(root.mkdir(u"f%1"_s.arg(i, 2, 10, QChar(u'0'))));
    TFolderTree tree;
    tree.resize(300, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    ASSERT_TRUE(tree.SetPath(Path(u"f55"_s)));
    ASSERT_TRUE(WaitLoaded(tree, FDir.path()));
    QTest::qWait(50);
    const QModelIndex chosen = tree.Model().index(Path(u"f55"_s));
    EXPECT_TRUE(tree.viewport()->rect().intersects(tree.visualRect(chosen)));

    const QModelIndex other = tree.Model().index(Path(u"f54"_s));
    const QRect rect = tree.visualRect(other);
    ASSERT_TRUE(tree.viewport()->rect().contains(rect.center()));
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, rect.center());
    EXPECT_EQ(tree.CurrentPath(), Path(u"f54"_s));
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, rect.center());
}

TEST_F(FolderTreeTest, DropsGoToTheOwnerOnlyWhereItsCheckAllows)
{
    ASSERT_TRUE(QDir(FDir.path()).mkdir(u"d"_s));
    TFolderTree tree;
    tree.resize(300, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    ASSERT_TRUE(tree.SetPath(Path(u"a"_s)));
    ASSERT_TRUE(WaitLoaded(tree, FDir.path()));
    QTest::qWait(50);
    const QString type = u"application/x-test"_s;
    QStringList dropped;
    tree.SetDropHandlers([&](const QMimeData &data, const QObject *,
                             const QString &folder) { return data.hasFormat(type) && folder != Path(u"a"_s); },
                         [&](const QString &folder) { dropped << folder; });
    QMimeData ours;
    ours.setData(type, "x");
    QMimeData text;
    text.setText(u"x"_s);
    auto at = [&](const QString &folder) { return tree.visualRect(tree.Model().index(Path(folder))).center(); };
    const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;

    QDragEnterEvent enterText(at(u"d"_s), actions, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree.viewport(), &enterText);
    EXPECT_FALSE(enterText.isAccepted());
    QDragEnterEvent enter(at(u"d"_s), actions, &ours, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());

    QDragMoveEvent overA(at(u"a"_s), actions, &ours, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree.viewport(), &overA);
    EXPECT_FALSE(overA.isAccepted());
    EXPECT_EQ(tree.DropTargetPath(), QString());
    QDragMoveEvent overD(at(u"d"_s), actions, &ours, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree.viewport(), &overD);
    EXPECT_TRUE(overD.isAccepted());
    EXPECT_EQ(overD.dropAction(), Qt::MoveAction);
    EXPECT_EQ(tree.DropTargetPath(), Path(u"d"_s));

    QDropEvent drop(QPointF(at(u"d"_s)), actions, &ours, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(tree.DropTargetPath(), QString());
    EXPECT_TRUE(dropped.isEmpty()) << "the work follows the drag's end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dropped.isEmpty(); }, kWaitMs));
    EXPECT_EQ(dropped, QStringList{Path(u"d"_s)});
}
