// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyleFactory>

#include "app/SettingsStore.h"
#include "dialogs/DesktopPrompter.h"
#include "dialogs/PasswordForm.h"
#include "download/DownloadQueue.h"
#include "download/RunControl.h"
#include "gui/LgsMain.h"
#include "gui/SingleInstance.h"
#include "lang/Babylon.h"
#include "scan/UrlScan.h"
#include "thumbs/FileIcon.h"
#include "widgets/Pictures.h"
#include "widgets/TranslateForm.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Written by the signal handler, read on the event loop.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte: write is async-signal-safe and Qt calls are
// not. The event loop picks the byte up through the notifier. The result is ignored because a byte
// already waiting in a full buffer wakes the loop just as well.
void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP close the window as the user would, so that
// unfinished downloads keep their parts for the next run; a second signal ends
// the program at once.
std::unique_ptr<QSocketNotifier> CloseOnStopSignals(QWidget &window)
{
    // CLOEXEC keeps both ends out of any child process the program starts. If the pair cannot be
    // made, no handler is installed, and the three signals keep their default action of ending the
    // program at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    // Runs on the GUI thread. It drains the byte so the notifier does not fire again, then closes
    // the window exactly as a user close would.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts a signal back to its default action once it has been delivered, so the
    // same signal sent a second time ends the program instead of waiting for the window.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    // The caller must keep the notifier for as long as the event loop runs; main holds it in
    // stopSignals.
    return notifier;
}

void UseDarkPalette()
{
    // Fusion draws with the application palette, so the colours below take effect whatever the
    // desktop style would be.
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QPalette palette;
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(128, 128, 128);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Light, QColor(70, 70, 74));
    palette.setColor(QPalette::Midlight, QColor(58, 58, 62));
    palette.setColor(QPalette::Mid, QColor(38, 38, 40));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Link, QColor(100, 160, 255));
    palette.setColor(QPalette::Highlight, QColor(42, 110, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, disabled);
    // Text in disabled controls is greyed so that inactive controls still look different from
    // active ones on the dark background.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(palette);
}

} // namespace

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

    QCommandLineParser options;
    options.setApplicationDescription(
        u"Harvests pictures and other media from web sites and shows them in a gallery."_s);
    options.addHelpOption();
    options.addVersionOption();
    // For desktops that do not hand their colours to Qt programs.
    const QCommandLineOption dark(u"dark"_s, u"Use dark colours."_s);
    options.addOption(dark);
    // File managers pass the folder or picture chosen with "Open with".
    options.addPositionalArgument(u"path"_s, u"Folder (or a file in it) to show in the gallery."_s, u"[path]"_s);
    // process() handles --help and --version itself and exits, and it also exits on an unknown
    // option.
    options.process(app);
    if (options.isSet(dark))
        UseDarkPalette();

    // No window exists until the guard has passed.
    TSingleInstance instance(TSingleInstance::DefaultFolder());
    // When another instance holds the guard, it is asked to come forward. The program exits with 0
    // when it does, and with 1 after the message otherwise.
    if (!instance.Acquire()) {
        if (instance.AskRunningToShow())
            return 0;
        QMessageBox box(
            QMessageBox::Critical, u"Notification"_s,
            u"Due to possible conflicts with another running application\nthis program cannot be launched"_s,
            QMessageBox::Ok);
        // Plain text, so the message is never read as rich text; the "\n" stays an ordinary line
        // break.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }

    // Until InitLanguage has run, Babylon() is null and GetText gives only the built-in German
    // defaults, so this must come before any window or text is built.
    InitLanguage();
    InstallFormTranslator();
    InstallQtTranslations();
    TSettingsStore store;
    const QStringList paths = options.positionalArguments();
    // With no argument the QFileInfo is built on an empty path, which never exists, so both
    // branches that depend on chosen are skipped.
    const QFileInfo chosen(paths.isEmpty() ? QString() : paths.constFirst());
    // For a file, its folder is stored. For example "/pics/a.jpg" stores "/pics".
    if (chosen.exists()) {
        // The window opens the remembered gallery folder, so the chosen one
        // becomes that before the window reads the settings.
        store.WriteString(u"General"_s, u"LastDir"_s, chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath());
    }
    // The run's objects outlive the window: a run still on its way when the
    // window goes ends against them.
    TPasswordForm passwordForm;
    TranslateForm(passwordForm, true);
    // The prompter starts without a parent window; it gets the main form once that exists.
    TDesktopPrompter prompter(nullptr, passwordForm);
    TFrUrlScan scan;
    TDownloadQueue queue;
    // Locals are destroyed in reverse order, so form goes first, then run, while scan, queue and
    // prompter, declared earlier, are still alive for run's teardown.
    TRunControl run(&scan, &queue, &prompter);
    TMainForm form(store, run, scan, queue, prompter);
    prompter.SetParentWindow(&form);
    QObject::connect(&instance, &TSingleInstance::ShowRequested, &form, &TMainForm::ShowFromOtherInstance);
    // Queued, so quit happens only after every handler of Finished has returned.
    QObject::connect(&form, &TMainForm::Finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    const auto showNotice = [&form](const QString &, const QString &text) {
        // The title argument is ignored; the text stays in the status bar for 15000 ms, that is 15
        // seconds.
        form.statusBar()->showMessage(text, 15000);
    };
    QObject::connect(&queue, &TDownloadQueue::Notice, &form, showNotice);
    QObject::connect(&run, &TRunControl::Notice, &form, showNotice);
    const std::unique_ptr<QSocketNotifier> stopSignals = CloseOnStopSignals(form);
    form.show();
    if (chosen.exists()) {
        // The gallery is opened only for a path that exists and only if the form has an action
        // with that object name; otherwise nothing happens.
        if (auto *gallery = form.findChild<QAction *>(u"AcGalleryView"_s))
            gallery->trigger();
    }
    return QApplication::exec();
}
