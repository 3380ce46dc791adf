// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTranslator>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include "widgets/NavBar.h"
#include "widgets/TranslateForm.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename T> T *Add(QWidget &parent, const char *name, int tag = 0)
{
    auto *widget = new T(&parent);
    widget->setObjectName(QString::fromLatin1(name));
    if (tag)
        widget->setProperty("tag", tag);
    if (parent.layout())
        parent.layout()->addWidget(widget);
    return widget;
}

// A window with one control of every kind the translation knows.
struct TTestForm {
    QDialog Form;
    QLabel *LName, *LTagged;
    QPushButton *BtnGo;
    QCheckBox *ChkOne;
    QRadioButton *RBOne;
    QGroupBox *GBBox;
    QLineEdit *EName;
    QSpinBox *UDDepth;
    QComboBox *CBChoice;
    QListWidget *LBList;
    QTreeView *VT;
    QStandardItemModel Model{0, 2};
    QTabWidget *PageControl;
    QMenu *MenFile, *Popup;
    QAction *MenFileExit, *MenPopOpen;
    TNavBarGroup *NavBarGroup1;
    TNavBarItem *NavItemOne;
    QWidget *FrInner;
    QPushButton *BtnInner;

    TTestForm()
    {
        Form.setObjectName(u"TestForm"_s);
        Form.setWindowTitle(u"Prüfung"_s);
        new QVBoxLayout(&Form);
        auto *bar = Add<QMenuBar>(Form, "ToolbarMenu");
        MenFile = bar->addMenu(u"&Datei"_s);
        MenFile->setObjectName(u"MenFile"_s);
        MenFileExit = MenFile->addAction(u"&Beenden"_s);
        MenFileExit->setObjectName(u"MenFileExit"_s);
        LName = Add<QLabel>(Form, "LName");
        LName->setText(u"Name:"_s);
        LTagged = Add<QLabel>(Form, "LTagged", 1);
        LTagged->setText(u"bleibt"_s);
        BtnGo = Add<QPushButton>(Form, "BtnGo");
        BtnGo->setText(u"Los"_s);
        ChkOne = Add<QCheckBox>(Form, "ChkOne");
        ChkOne->setText(u"Eins"_s);
        RBOne = Add<QRadioButton>(Form, "RBOne");
        RBOne->setText(u"Wahl"_s);
        GBBox = Add<QGroupBox>(Form, "GBBox");
        GBBox->setTitle(u"Gruppe"_s);
        EName = Add<QLineEdit>(Form, "EName");
        UDDepth = Add<QSpinBox>(Form, "UDDepth");
        CBChoice = Add<QComboBox>(Form, "CBChoice");
        CBChoice->addItems({u"rot"_s, u"grün"_s});
        CBChoice->setCurrentIndex(1);
        LBList = Add<QListWidget>(Form, "LBList");
        LBList->addItems({u"a"_s, u"b"_s});
        VT = Add<QTreeView>(Form, "VT");
        Model.setHorizontalHeaderLabels({u"Adresse"_s, u"Titel"_s});
        VT->setModel(&Model);
        PageControl = Add<QTabWidget>(Form, "PageControl");
        auto *tabScan = new QWidget;
        tabScan->setObjectName(u"TabScan"_s);
        tabScan->setProperty("tag", 1);
        PageControl->addTab(tabScan, u"Scan"_s);
        Popup = new QMenu(&Form);
        Popup->setObjectName(u"Popup"_s);
        MenPopOpen = Popup->addAction(u"Öffnen"_s);
        MenPopOpen->setObjectName(u"MenPopOpen"_s);
        auto *nav = Add<TNavBar>(Form, "NavBar");
        NavBarGroup1 = nav->AddGroup(u"NavBarGroup1"_s, u"Ansicht"_s);
        NavItemOne = NavBarGroup1->AddItem(u"NavItemOne"_s, u"Eins"_s);
        FrInner = Add<QWidget>(Form, "FrInner");
        MarkAsFrame(*FrInner);
        BtnInner = Add<QPushButton>(*FrInner, "BtnInner");
        BtnInner->setText(u"innen"_s);
    }
};

class TranslateFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(u"english.lng"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Babylon]\r\nLanguage=English\r\n"
                   "[TestForm]\r\n"
                   "TestForm_Text_X=Check\r\nLName_Text_X=Name (en):\r\nLName_Hint_X=Your name\r\n"
                   "LTagged_Text_X=changed\r\nBtnGo_Text_X=Go\r\nChkOne_Text_X=One\r\nRBOne_Text_X=Choice\r\n"
                   "GBBox_Text_X=Group\r\nEName_Hint_X=Type a name\r\nUDDepth_Hint_X=Levels\r\n"
                   "CBChoice_Item0_X=red\r\nCBChoice_Item1_X=green\r\nLBList_Item1_X=B\r\n"
                   "VT_Header0_X=Address\r\nPageControl_TabScan_X=Scan (en)\r\n"
                   "MenFile_Caption_X=&File\r\nMenFileExit_Caption_X=E&xit\r\nMenPopOpen_Text_X=Open\r\n"
                   "NavBarGroup1_Caption_X=View\r\nNavItemOne_Caption_X=One\r\nBtnInner_Text_X=inner\r\n"
                   "[FrInner]\r\nBtnInner_Text_X=inner\r\n");
        file.close();
        InitLanguage(dir.path());
    }
    void TearDown() override { DoneLanguage(); }

    QTemporaryDir dir;
};

TEST_F(TranslateFormTest, EveryKindOfControlTakesItsText)
{
    TTestForm t;
    TranslateForm(t.Form, true);

    EXPECT_EQ(t.Form.windowTitle(), u"Check"_s);
    EXPECT_EQ(t.LName->text(), u"Name (en):"_s);
    EXPECT_EQ(t.LName->toolTip(), u"Your name"_s);
    EXPECT_EQ(t.LTagged->text(), u"bleibt"_s) << "a label with a tag keeps its text";
    EXPECT_EQ(t.BtnGo->text(), u"Go"_s);
    EXPECT_EQ(t.ChkOne->text(), u"One"_s);
    EXPECT_EQ(t.RBOne->text(), u"Choice"_s);
    EXPECT_EQ(t.GBBox->title(), u"Group"_s);
    EXPECT_EQ(t.EName->toolTip(), u"Type a name"_s);
    EXPECT_EQ(t.UDDepth->toolTip(), u"Levels"_s);
    EXPECT_EQ(t.CBChoice->itemText(0), u"red"_s);
    EXPECT_EQ(t.CBChoice->currentIndex(), 1);
    EXPECT_EQ(t.LBList->item(0)->text(), u"a"_s);
    EXPECT_EQ(t.LBList->item(1)->text(), u"B"_s);
    EXPECT_EQ(t.Model.headerData(0, Qt::Horizontal).toString(), u"Address"_s);
    EXPECT_EQ(t.Model.headerData(1, Qt::Horizontal).toString(), u"Titel"_s);
    EXPECT_EQ(t.PageControl->tabText(0), u"Scan (en)"_s);
    EXPECT_EQ(t.MenFile->title(), u"&File"_s);
    EXPECT_EQ(t.MenFileExit->text(), u"E&xit"_s) << "menu bar items are captions";
    EXPECT_EQ(t.MenPopOpen->text(), u"Open"_s) << "popup items are texts";
    EXPECT_EQ(t.NavBarGroup1->Caption(), u"View"_s);
    EXPECT_EQ(t.NavItemOne->Caption(), u"One"_s);
    EXPECT_EQ(t.BtnInner->text(), u"innen"_s) << "frames translate themselves";
    EXPECT_EQ(t.MenPopOpen->toolTip(), u"Open"_s) << "an untranslated hint keeps following the text";

    TranslateForm(*t.FrInner, true);
    EXPECT_EQ(t.BtnInner->text(), u"inner"_s);
    EXPECT_TRUE(Babylon()->RememberedFormNames().contains(u"TestForm"_s));
}

TEST_F(TranslateFormTest, KeysFollowTheNamesAndSkipFrames)
{
    TTestForm t;
    const QStringList keys = TranslationKeys(t.Form);
    for (const QString &key :
         {u"TestForm_Text"_s, u"LName_Hint"_s, u"VT_Header1"_s, u"PageControl_TabScan"_s, u"MenFileExit_Caption"_s,
          u"MenPopOpen_Hint"_s, u"CBChoice_Item1"_s, u"NavItemOne_Caption"_s})
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    for (const QString &key : {u"LTagged_Text"_s, u"BtnInner_Text"_s, u"TabScan_Caption"_s})
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
}

TEST(TranslateFormGerman, WithoutLanguageFileNothingChanges)
{
    InitLanguage(u"/nonexistent-folder"_s);
    TTestForm t;
    TranslateForm(t.Form, true);
    EXPECT_EQ(t.BtnGo->text(), u"Los"_s);
    EXPECT_EQ(t.MenFileExit->text(), u"&Beenden"_s);
    DoneLanguage();
}

} // namespace

// Qt's own buttons and dialogs speak German in the German window.
TEST(QtTranslations, GermanWindowGetsQtsGermanTexts)
{
    ASSERT_FALSE(EnglishLanguage());
    QTranslator *translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n missing (scripts/install-deps)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Abbrechen"_s);
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
