// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "GalleryFixture.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class GalleryFilter : public GalleryPage
{
protected:
    void SetUp() override
    {
        GalleryPage::SetUp();
        for (const QString &name : {u"Cat1.jpg"_s, u"cat2.png"_s, u"bobcat.png"_s, u"dog.jpg"_s})
            Picture(name, 20, 14);
    }
    QLineEdit &Box() const { return *FForm->findChild<QLineEdit *>(u"EdFilter"_s); }
    QLabel &CountLabel() const { return *FForm->findChild<QLabel *>(u"LFilterCount"_s); }
    // Types into the box, which has the focus, and waits for the grid to
    // follow (it filters after a short pause in typing).
    void Type(const QString &text)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        ASSERT_EQ(QApplication::focusWidget(), &Box());
        ASSERT_TRUE(EventWait::Until([&] { return Grid().NameFilter() == Box().text().trimmed(); }, 2000));
    }
    QString CurrentName() const
    {
        const TThumb *t = Grid().CurrentThumb();
        return t ? t->FileName : QString();
    }
};

TEST_F(GalleryFilter, TypingNarrowsTheGridAndEscapeBringsEverythingBack)
{
    Start(Photos());
    ASSERT_EQ(Grid().Count(), 8);
    EXPECT_TRUE(CountLabel().isHidden());
    Focus(Grid());
    QTest::keyClick(&Grid(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), &Box()) << "Ctrl+F goes to the box";
    QAccessibleInterface *named = QAccessible::queryAccessibleInterface(&Box());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->text(QAccessible::Name), u"Filter:"_s) << "named by its label";

    Type(u"CAT"_s);
    EXPECT_EQ(Names(), (QStringList{u"bobcat.png"_s, u"Cat1.jpg"_s, u"cat2.png"_s}));
    EXPECT_TRUE(CountLabel().isVisible());
    EXPECT_EQ(CountLabel().text(), u"3 von 8"_s);

    // The cells are the shown entries: a click selects what it is on.
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(2).center());
    EXPECT_EQ(CurrentName(), u"cat2.png"_s);
    EXPECT_EQ(Grid().SelectedPaths(), QStringList{Photos() + u"/cat2.png"_s});
    // Select all and copy take the shown entries only.
    QTest::keyClick(&Grid(), Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&Grid(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_NE(QGuiApplication::clipboard()->mimeData(), nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls().size(), 3);
    // Arrows stop at the last shown entry.
    QTest::keyClick(&Grid(), Qt::Key_End);
    QTest::keyClick(&Grid(), Qt::Key_Right);
    EXPECT_EQ(CurrentName(), u"cat2.png"_s);

    // Narrowed further the current entry stays, hidden entries leave the selection.
    QTest::keyClick(&Grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Box().selectedText(), u"CAT"_s) << "Ctrl+F again selects the text to type over";
    QTest::keyClick(&Box(), Qt::Key_End);
    Type(u"2"_s);
    EXPECT_EQ(Names(), QStringList{u"cat2.png"_s});
    EXPECT_EQ(Grid().CurrentIndex(), 0);
    EXPECT_EQ(Grid().SelectedCount(), 1);
    EXPECT_EQ(CountLabel().text(), u"1 von 8"_s);

    // Nothing passes: the grid says so where the cells would be.
    const QImage before = Grid().viewport()->grab().toImage();
    Type(u"x"_s);
    EXPECT_EQ(Grid().Count(), 0);
    EXPECT_EQ(Grid().CurrentIndex(), -1);
    const QImage empty = Grid().viewport()->grab().toImage();
    QImage blank(empty.size(), empty.format());
    blank.setDevicePixelRatio(empty.devicePixelRatio());
    blank.fill(Grid().palette().color(QPalette::Base));
    EXPECT_NE(empty, blank) << "a text in the empty grid";
    EXPECT_NE(empty, before);

    QTest::keyClick(&Box(), Qt::Key_Escape);
    EXPECT_TRUE(Box().text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
    EXPECT_EQ(Grid().Count(), 8) << "at once, without the typing pause";
    EXPECT_TRUE(CountLabel().isHidden());
    EXPECT_EQ(Grid().SelectedCount(), 0) << "what the filter hid came back unselected";
}

TEST_F(GalleryFilter, EnterOpensTheFirstFoundPictureAndTheViewerStaysWithinTheFilter)
{
    Start(Photos());
    Focus(Grid());
    Grid().SelectOnly(Grid().IndexOfFile(u"dog.jpg"_s));
    QTest::keyClick(&Grid(), Qt::Key_F, Qt::ControlModifier);
    Type(u"cat"_s);
    EXPECT_EQ(Grid().CurrentIndex(), -1) << "the current entry was filtered out";

    QTest::keyClick(&Box(), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), &Grid());
    EXPECT_EQ(CurrentName(), u"bobcat.png"_s) << "the first name found";
    QTest::keyClick(&Grid(), Qt::Key_Right);
    QTest::keyClick(&Grid(), Qt::Key_Return);
    ASSERT_TRUE(Viewer().isVisible());
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/Cat1.jpg"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/cat2.png"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/cat2.png"_s) << "dog.jpg is not next";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/bobcat.png"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(CurrentName(), u"bobcat.png"_s);
    EXPECT_EQ(Grid().CurrentIndex(), 0);

    // Typing while the viewer has the grid's place brings the grid back.
    QTest::keyClick(&Grid(), Qt::Key_Return);
    ASSERT_TRUE(Viewer().isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), &Box()) << "Ctrl+F from the viewer";
    Type(u"bob"_s);
    EXPECT_TRUE(Grid().isVisible());
    EXPECT_EQ(Names(), QStringList{u"bobcat.png"_s});
}

TEST_F(GalleryFilter, AnotherFolderStartsUnfiltered)
{
    Start(Photos());
    Focus(Grid());
    QTest::keyClick(&Grid(), Qt::Key_F, Qt::ControlModifier);
    Type(u"dog"_s);
    ASSERT_EQ(Grid().Count(), 1);
    ASSERT_TRUE(Tree().SetPath(Other()));
    EXPECT_TRUE(Box().text().isEmpty());
    EXPECT_TRUE(Grid().NameFilter().isEmpty());
    ASSERT_TRUE(Tree().SetPath(Photos()));
    Finish();
    EXPECT_EQ(Grid().Count(), 8);
}

} // namespace
