// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class IPrompter;
class QAction;
class THelpBrowser;

// Help contexts: the start page, and the page of each view (the main window
// keeps the one of its active view for F1).
inline constexpr int kHelpContextStart = 1;
inline constexpr int kHelpContextScan = 100;
inline constexpr int kHelpContextGallery = 200;

// The help pages are plain HTML files in "help/de/" and "help/en/" of a data
// folder (util/DataFiles.h); pages link to each other by relative names.
inline constexpr char16_t kHelpIndexPage[] = u"index.html";

// The page of a help context; unknown contexts give the start page.
QString HelpPageForContext(int context);
// The help folder, relative to a data folder: German without a language
// file or with one that declares a language starting with "D" (Deutsch),
// English otherwise (the only other language the help is written in).
QString HelpFolder(bool englishLanguage, const QString &languageName);

// What a click on a link in the help does. Only local files inside the help
// folder are shown; web and mail addresses go to the desktop; anything else
// is ignored.
enum class THelpLink { Show, OpenExternally, Ignore };
THelpLink ClassifyHelpLink(const QUrl &url, const QString &helpRoot);

// A non-modal window showing the help pages, with back, forward, start page
// and index. Language and data folders are read from the program-wide values
// (lang/Babylon.h) each time a page is asked for.
class THelpWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THelpWindow)

public:
    explicit THelpWindow(IPrompter &prompter, QWidget *parent = nullptr);
    ~THelpWindow() override;

    // Shows the window with the page of `context` (kHelpContext...). When the
    // page cannot be found the user is told where it was looked for, and the
    // result is false.
    bool ShowHelpContext(int context);
    // Shows the window with the contents and keyword index.
    bool ShowHelpIndex();

    // The page shown, as a file URL (with a fragment after a jump to an anchor).
    QUrl Source() const;

private:
    bool ShowPage(const QString &page);
    void LinkClicked(const QUrl &url);
    void UpdateTitle();

    IPrompter &FPrompter;
    THelpBrowser *FBrowser;
    QAction *FAcBack;
    QAction *FAcForward;
    QAction *FAcHome;
    QAction *FAcIndex;
};
