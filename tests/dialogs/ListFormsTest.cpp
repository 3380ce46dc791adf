// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/ListEntries.h"
#include "dialogs/ExclLinksForm.h"
#include "dialogs/FileTypesForm.h"
#include "support/ScriptedPrompter.h"

using namespace Qt::Literals::StringLiterals;
using Kind = TScriptedPrompter::Call::Kind;

namespace {

QListWidget &List(QWidget &form, const QString &name)
{
    return *form.findChild<QListWidget *>(name);
}

void Click(QWidget &form, const QString &button)
{
    QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
}

QStringList Ticked(QListWidget &list)
{
    QStringList ticked;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->checkState() == Qt::Checked)
            ticked.append(list.item(row)->text());
    }
    return ticked;
}

TScriptedPrompter::Reply Typed(const QString &text)
{
    return {true, IPrompter::Answer::Ok, text, {}};
}

} // namespace

TEST(FileTypesForm, ReadsAndWritesTheStoredLists)
{
    const struct {
        QString fileTypes, checked;
        QString fileTypesOut, checkedOut;
    } cases[] = {
        {u";jpg;jpeg;png;"_s, u";jpg;PNG;ico;"_s, u";jpg;jpeg;png;"_s, u";jpg;png;"_s}, // ico has no line
        {u";a;b;"_s, u";b;a;"_s, u";a;b;"_s, u";a;b;"_s},                               // ticks in list order
        {u";JPG;gif;"_s, u""_s, u";JPG;gif;"_s, u""_s},                                 // letter case kept
        {u";jpg;;gif;"_s, u";gif;"_s, u";jpg;"_s, u""_s},                               // empty token ends it
        {u"jpg;gif"_s, u"gif"_s, u";jpg;gif;"_s, u";gif;"_s},
        {u""_s, u";jpg;"_s, u""_s, u""_s},
    };
    TScriptedPrompter prompter;
    TFileTypesForm form(nullptr, prompter);
    for (const auto &c : cases) {
        form.SetFileTypes(c.fileTypes);
        form.SetCheckedFileTypes(c.checked);
        EXPECT_EQ(form.FileTypes(), c.fileTypesOut) << c.fileTypes.toStdString();
        EXPECT_EQ(form.CheckedFileTypes(), c.checkedOut) << c.fileTypes.toStdString();
    }
    // A new FileTypes clears the ticks.
    form.SetFileTypes(u";jpg;"_s);
    form.SetCheckedFileTypes(u";jpg;"_s);
    form.SetFileTypes(u";jpg;"_s);
    EXPECT_EQ(form.CheckedFileTypes(), u""_s);
}

TEST(FileTypesForm, AddEditDeleteThroughThePrompter)
{
    TScriptedPrompter prompter;
    TFileTypesForm form(nullptr, prompter);
    QListWidget &clb = List(form, u"CLB"_s);
    form.SetFileTypes(u";jpg;gif;"_s);
    form.SetCheckedFileTypes(u";gif;"_s);

    prompter.Push(Typed(u"PNG"_s));
    Click(form, u"BtnAdd"_s);
    EXPECT_EQ(form.FileTypes(), u";jpg;gif;png;"_s);
    EXPECT_EQ(clb.currentItem()->text(), u"png"_s);
    EXPECT_EQ(clb.currentItem()->checkState(), Qt::Unchecked);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].caption, u"Extension"_s);
    EXPECT_EQ(prompter.Calls()[0].text, u"Neue Extension (ohne Punkt):"_s);

    // Refused entries change nothing, and the user is told why.
    prompter.ClearCalls();
    prompter.Push(Typed(u"JPG"_s));
    prompter.PushAnswer(IPrompter::Answer::Ok);
    prompter.Push(Typed(u""_s));
    prompter.PushAnswer(IPrompter::Answer::Ok);
    Click(form, u"BtnAdd"_s);
    EXPECT_EQ(form.FileTypes(), u";jpg;gif;png;"_s);
    ASSERT_EQ(prompter.Calls().size(), 5u);
    EXPECT_EQ(prompter.Calls()[1].text, EntryProblemText(TEntryProblem::Duplicate, u"jpg"_s));
    EXPECT_EQ(prompter.Calls()[3].text, EntryProblemText(TEntryProblem::Empty, u""_s));

    // Edit (also by double-click) keeps the tick and lower-cases.
    prompter.ClearCalls();
    clb.setCurrentRow(1);
    prompter.Push(Typed(u"TIFF"_s));
    Q_EMIT clb.itemDoubleClicked(clb.currentItem());
    EXPECT_EQ(form.FileTypes(), u";jpg;tiff;png;"_s);
    EXPECT_EQ(form.CheckedFileTypes(), u";tiff;"_s);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].text, u"Extension:"_s);

    // Delete removes the selected line without asking; the next one is selected.
    prompter.ClearCalls();
    clb.setCurrentRow(0);
    Click(form, u"BtnDelete"_s);
    EXPECT_EQ(form.FileTypes(), u";tiff;png;"_s);
    EXPECT_EQ(clb.currentItem()->text(), u"tiff"_s);
    Click(form, u"BtnDelete"_s);
    Click(form, u"BtnDelete"_s);
    EXPECT_EQ(form.FileTypes(), u""_s);
    EXPECT_EQ(form.CheckedFileTypes(), u""_s);
    Click(form, u"BtnEdit"_s);
    Click(form, u"BtnDelete"_s);
    EXPECT_TRUE(prompter.Calls().empty()) << "nothing selected, nothing asked";
}

TEST(FileTypesForm, SpaceTicksTheCurrentLine)
{
    TScriptedPrompter prompter;
    TFileTypesForm form(nullptr, prompter);
    form.SetFileTypes(u";jpg;gif;"_s);
    QListWidget &clb = List(form, u"CLB"_s);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    clb.setFocus();
    clb.setCurrentRow(1);
    QTest::keyClick(&clb, Qt::Key_Space);
    EXPECT_EQ(Ticked(clb), QStringList{u"gif"_s});
    EXPECT_EQ(form.CheckedFileTypes(), u";gif;"_s);
}

TEST(ExclLinksForm, AddEditDeleteThroughThePrompter)
{
    TScriptedPrompter prompter;
    TExclLinksForm form(nullptr, prompter);
    QListWidget &list = List(form, u"LBLinks"_s);
    form.SetLinks({u"ads.example.com"_s, u"www.example.org/Banner/"_s});

    prompter.Push(Typed(u"www.example.org/banner/"_s)); // same text, other case
    prompter.PushAnswer(IPrompter::Answer::Ok);
    prompter.Push(Typed(u"tracker.example.net/a b"_s));
    prompter.PushAnswer(IPrompter::Answer::Ok);
    prompter.Push(Typed(u"Tracker.example.net/Pixel"_s));
    Click(form, u"BtnAdd"_s);
    EXPECT_EQ(form.Links(),
              (QStringList{u"ads.example.com"_s, u"www.example.org/Banner/"_s, u"Tracker.example.net/Pixel"_s}));
    EXPECT_EQ(list.currentRow(), 2);
    ASSERT_EQ(prompter.Calls().size(), 5u);
    EXPECT_EQ(prompter.Calls()[0].caption, u"Link"_s);
    EXPECT_EQ(prompter.Calls()[0].text, u"Neuer Link (ohne \"http://\"):"_s);
    EXPECT_EQ(prompter.Calls()[1].kind, Kind::Message);
    EXPECT_EQ(prompter.Calls()[3].text, EntryProblemText(TEntryProblem::Whitespace, u"tracker.example.net/a b"_s));

    prompter.ClearCalls();
    list.setCurrentRow(0);
    prompter.Push(Typed(u"ads.example.com/"_s));
    Click(form, u"BtnEdit"_s);
    EXPECT_EQ(form.Links().front(), u"ads.example.com/"_s);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].text, u"Nicht mehr verwenden:"_s);

    Click(form, u"BtnDelete"_s);
    EXPECT_EQ(form.Links(), (QStringList{u"www.example.org/Banner/"_s, u"Tracker.example.net/Pixel"_s}));

    // Close and Esc both end the dialog; there is no Cancel.
    form.show();
    Click(form, u"BtnClose"_s);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.findChild<QPushButton *>(u"BtnCancel"_s), nullptr);
}
