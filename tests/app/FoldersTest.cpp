// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/Folders.h"
#include "app/HintMessage.h"
#include "support/ScriptedPrompter.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

TEST(Folders, AddTrailingSeparator)
{
    const std::pair<QString, QString> cases[] = {
        {u""_s, u"/"_s},
        {u"/"_s, u"/"_s},
        {u"/home/u"_s, u"/home/u/"_s},
        {u"/home/u/"_s, u"/home/u/"_s},
        {u"rel"_s, u"rel/"_s},
        {u"C:\\x\\"_s, u"C:\\x\\/"_s},
    };
    for (const auto &[in, out] : cases) {
        QString path = in;
        AddTrailingSeparator(path);
        EXPECT_EQ(path, out) << in.toStdString();
    }
}

TEST(Folders, SpecialFoldersEndWithSeparator)
{
    for (TSpecialFolder f : {TSpecialFolder::Documents, TSpecialFolder::Pictures}) {
        const QString path = GetSpecialFolder(f);
        EXPECT_TRUE(path.endsWith(u'/')) << path.toStdString();
        EXPECT_TRUE(path.startsWith(u'/')) << path.toStdString();
    }
}

TEST(Folders, FileSizeIsZeroWhenUnreadable)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"f.bin"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    file.close();

    EXPECT_EQ(GetFileSizeOf(file.fileName()), 1234);
    EXPECT_EQ(GetFileSizeOf(dir.filePath(u"missing"_s)), 0);
    EXPECT_EQ(GetFileSizeOf(dir.path()), 0);
    EXPECT_EQ(GetFileSizeOf(QString()), 0);
}

TEST(HintMessage, InformationBoxCaptionedByTheLookup)
{
    TScriptedPrompter prompter;
    ShowHintMessage(prompter, u"Text\nzwei"_s);

    QTemporaryDir dir;
    QFile lng(dir.filePath(u"english.lng"_s));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    lng.write("[Babylon]\r\nLanguage=English\r\nHint_X=Hint\r\n");
    lng.close();
    InitLanguage(dir.path());
    ShowHintMessage(prompter, u"Text"_s);
    DoneLanguage();

    ASSERT_EQ(prompter.Calls().size(), 2u);
    const auto &german = prompter.Calls()[0];
    EXPECT_EQ(german.kind, TScriptedPrompter::Call::Kind::Message);
    EXPECT_EQ(german.caption, u"Hinweis"_s);
    EXPECT_EQ(german.text, u"Text\nzwei"_s);
    EXPECT_EQ(german.icon, IPrompter::Icon::Information);
    EXPECT_EQ(german.buttons, IPrompter::Buttons::Ok);
    EXPECT_EQ(prompter.Calls()[1].caption, u"Hint"_s);
}
