// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include "../support/ScriptedPrompter.h"
#include "dialogs/RenameForm.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct RenameFormTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        for (const char *name : {"a.jpg", "b.png", "c.jpg", "Image 002.png"})
            ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name))));
    }

    QStringList Files() const
    {
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        files.removeAll(u"Thumbs.Lib"_s);
        return files;
    }
    // The entries as the callback left them, sorted.
    QStringList Names() const
    {
        QStringList names = {u"a.jpg"_s, u"b.png"_s, u"c.jpg"_s, u"Image 002.png"_s};
        for (const QString &old : selected)
            names.removeAll(old);
        names += entries;
        names.sort();
        return names;
    }
    // The form on `names`; the callback renames the matching entries.
    void Use(TRenameForm &form, const QStringList &names)
    {
        selected = names;
        entries = names;
        form.SetFiles(dir.path() + u'/', names, [this](int index, const QString &newName) {
            entries[index] = newName;
        });
        form.FormActivate();
    }

    QTemporaryDir dir;
    QStringList selected;
    QStringList entries;
    TScriptedPrompter prompter;
};

} // namespace

// A series rename: a taken name uses up its number, the entries
// follow the files, extensions stay.
TEST_F(RenameFormTest, RenamesTheSelectionAndTheEntries)
{
    TRenameForm form(nullptr, prompter);
    Use(form, {u"a.jpg"_s, u"b.png"_s, u"c.jpg"_s});
    form.RenameBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QStringList expected = {u"Image 001.jpg"_s, u"Image 002.png"_s, u"Image 003.png"_s, u"Image 004.jpg"_s};
    EXPECT_EQ(Files().join(u'|').toStdString(), expected.join(u'|').toStdString());
    EXPECT_EQ(Names().join(u'|').toStdString(), expected.join(u'|').toStdString());
    EXPECT_TRUE(prompter.Calls().empty());
}

// A pattern that lost its counter gets it back before anything is renamed;
// a start number that is no number, and a pattern with a folder in it,
// rename nothing.
TEST_F(RenameFormTest, WrongInputRenamesNothing)
{
    TRenameForm form(nullptr, prompter);
    Use(form, {u"a.jpg"_s, u"c.jpg"_s});
    auto *pattern = form.findChild<QLineEdit *>(u"NamePattern"_s);
    auto *start = form.findChild<QLineEdit *>(u"StartNumber"_s);

    pattern->setText(u"Trip"_s);
    form.RenameBtnClick();
    EXPECT_EQ(pattern->text(), u"Trip%n"_s);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().at(0).icon, IPrompter::Icon::Warning);

    start->setText(u"1a"_s);
    form.RenameBtnClick();
    pattern->setText(u"../x %n"_s);
    start->setText(u"1"_s);
    form.RenameBtnClick();
    EXPECT_EQ(prompter.Calls().size(), 3u);
    EXPECT_EQ(Files(), (QStringList{u"Image 002.png"_s, u"a.jpg"_s, u"b.png"_s, u"c.jpg"_s}));

    pattern->setText(u"Trip %n"_s);
    form.RenameBtnClick();
    EXPECT_EQ(Files(), (QStringList{u"Image 002.png"_s, u"Trip 1.jpg"_s, u"Trip 2.jpg"_s, u"b.png"_s}));
}
