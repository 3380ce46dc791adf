// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/SettingsStore.h"
#include "dialogs/SelDownForm.h"
#include "widgets/FolderTree.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class SelDownFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkpath(u"gallery"_s));
        ASSERT_TRUE(QDir(FDir.path()).mkpath(u"down"_s));
        ASSERT_TRUE(QDir(FDir.path()).mkpath(u"other"_s));
    }

    QString Folder(const QString &name) const { return QDir(FDir.path()).absoluteFilePath(name); }

    TFolderTree &Tree(TSelDownForm &form) { return *form.findChild<TFolderTree *>(u"SysTree"_s); }
    QCheckBox &UseGallery(TSelDownForm &form) { return *form.findChild<QCheckBox *>(u"ChkUseGalleryPath"_s); }
    QPushButton &Ok(TSelDownForm &form) { return *form.findChild<QPushButton *>(u"BtnOK"_s); }
    QPushButton &Cancel(TSelDownForm &form) { return *form.findChild<QPushButton *>(u"BtnCancel"_s); }

    QTemporaryDir FDir;
    TSettingsStore FStore{FDir.filePath(u"settings.ini"_s)};
};

} // namespace

TEST_F(SelDownFormTest, WithoutDownloadFolderTheGalleryFolderIsUsed)
{
    TSelDownForm form(nullptr, FStore);
    form.SetGalleryPath(Folder(u"gallery"_s));
    form.SetDownloadDir({});
    form.show();
    EXPECT_TRUE(UseGallery(form).isChecked());
    EXPECT_EQ(Tree(form).CurrentPath(), Folder(u"gallery"_s));
    EXPECT_TRUE(Ok(form).isEnabled());
    QTest::mouseClick(&Ok(form), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.DownloadDir(), u""_s);
}

TEST_F(SelDownFormTest, AChosenFolderIsShownAndCanBeChanged)
{
    TSelDownForm form(nullptr, FStore);
    form.SetGalleryPath(Folder(u"gallery"_s));
    form.SetDownloadDir(Folder(u"down"_s));
    form.show();
    EXPECT_FALSE(UseGallery(form).isChecked());
    EXPECT_EQ(Tree(form).CurrentPath(), Folder(u"down"_s));

    Tree(form).SetPath(Folder(u"other"_s));
    QTest::mouseClick(&Cancel(form), Qt::LeftButton);
    EXPECT_EQ(form.DownloadDir(), Folder(u"down"_s)) << "Cancel changes nothing";

    form.show();
    EXPECT_EQ(Tree(form).CurrentPath(), Folder(u"down"_s)) << "shown again from the setting";
    Tree(form).SetPath(Folder(u"other"_s));
    QTest::mouseClick(&Ok(form), Qt::LeftButton);
    EXPECT_EQ(form.DownloadDir(), Folder(u"other"_s));

    form.show();
    QTest::mouseClick(&UseGallery(form), Qt::LeftButton);
    QTest::mouseClick(&Ok(form), Qt::LeftButton);
    EXPECT_EQ(form.DownloadDir(), u""_s) << "the check box wins over the selection";
}

TEST_F(SelDownFormTest, OkNeedsAFolderWhenTheGalleryIsNotUsed)
{
    TSelDownForm form(nullptr, FStore);
    form.SetDownloadDir(Folder(u"gone"_s)); // deleted since it was chosen
    form.show();
    EXPECT_FALSE(UseGallery(form).isChecked());
    EXPECT_TRUE(Tree(form).CurrentPath().isEmpty());
    EXPECT_FALSE(Ok(form).isEnabled());
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible()) << "Enter does not take an empty folder";

    QTest::mouseClick(&UseGallery(form), Qt::LeftButton);
    EXPECT_TRUE(Ok(form).isEnabled());
    QTest::mouseClick(&UseGallery(form), Qt::LeftButton);
    EXPECT_FALSE(Ok(form).isEnabled());
    Tree(form).SetPath(Folder(u"down"_s));
    EXPECT_TRUE(Ok(form).isEnabled());
    QTest::mouseClick(&Ok(form), Qt::LeftButton);
    EXPECT_EQ(form.DownloadDir(), Folder(u"down"_s));
}

TEST_F(SelDownFormTest, BoundsAreSavedAtEveryCloseAndRestoredWhenMade)
{
    {
        TSelDownForm form(nullptr, FStore);
        form.show();
        form.resize(500, 420);
        QTest::mouseClick(&Cancel(form), Qt::LeftButton);
    }
    EXPECT_EQ(FStore.ReadInt(u"Positions"_s, u"SelDownForm_W"_s, 0), 500);
    EXPECT_EQ(FStore.ReadInt(u"Positions"_s, u"SelDownForm_H"_s, 0), 420);

    TSelDownForm form(nullptr, FStore);
    EXPECT_EQ(form.size(), QSize(500, 420));
    form.show();
    form.resize(520, 430);
    form.close(); // the close box
    EXPECT_EQ(FStore.ReadInt(u"Positions"_s, u"SelDownForm_W"_s, 0), 520);
}
