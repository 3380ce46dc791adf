// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QTemporaryDir>

#include "app/SettingsStore.h"
#include "dialogs/ExclLinksForm.h"
#include "dialogs/FileTypesForm.h"
#include "dialogs/InfoForm.h"
#include "dialogs/OptionsForm.h"
#include "dialogs/PasswordForm.h"
#include "dialogs/SelDownForm.h"
#include "support/ScriptedPrompter.h"

using namespace Qt::Literals::StringLiterals;

// Screen readers name a control by its accessible name, its text or the label
// whose buddy it is; every control the keyboard reaches needs one of them.
TEST(Dialogs, EveryControlTheKeyboardReachesHasAName)
{
    TScriptedPrompter prompter;
    QTemporaryDir dir;
    TSettingsStore store(dir.filePath(u"s.ini"_s));
    TOptionsForm options;
    TPasswordForm password;
    TFileTypesForm fileTypes(nullptr, prompter);
    TExclLinksForm exclLinks(nullptr, prompter);
    TSelDownForm selDown(nullptr, store);
    TInfoForm info(nullptr, prompter);
    for (QDialog *dialog :
         std::initializer_list<QDialog *>{&options, &password, &fileTypes, &exclLinks, &selDown, &info}) {
        int reached = 0;
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
                continue;
            ++reached;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << dialog->objectName().toStdString() << " " << widget->metaObject()->className() << " "
                << widget->objectName().toStdString();
        }
        EXPECT_GT(reached, 1) << dialog->objectName().toStdString();
    }
}
