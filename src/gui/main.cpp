// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QMessageBox>

#include "app/SettingsStore.h"
#include "gui/LgsMain.h"
#include "gui/Pictures.h"
#include "gui/SingleInstance.h"
#include "gui/TranslateForm.h"
#include "lang/Babylon.h"
#include "thumbs/FileIcon.h"

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Lumigrab"_s);
    QApplication::setApplicationDisplayName(u"Lumigrab"_s);
    QApplication::setApplicationVersion(QString::fromLatin1(TMainForm::kVersion));
    QApplication::setDesktopFileName(u"lumigrab"_s);
    InitPictures();
    InitIconTheme();
    QApplication::setWindowIcon(AppIcon());

    // No window exists until the guard has passed.
    TSingleInstance instance(TSingleInstance::DefaultFolder());
    if (!instance.Acquire()) {
        if (instance.AskRunningToShow())
            return 0;
        QMessageBox box(QMessageBox::Critical, u"Notification"_s,
                        u"Due to possible conflicts with another running application\nthis program cannot be launched"_s,
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }

    InitLanguage();
    InstallFormTranslator();
    TSettingsStore store;
    TMainForm form(store);
    QObject::connect(&instance, &TSingleInstance::ShowRequested, &form, &TMainForm::ShowFromOtherInstance);
    QObject::connect(&form, &TMainForm::Finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return QApplication::exec();
}
