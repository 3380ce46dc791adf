// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/HelpWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/Prompter.h"
#include "lang/Babylon.h"
#include "util/DataFiles.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Looked up on each call, so the caption follows the language active at that moment; it serves as
// window title, accessible name and message caption.
QString HelpCaption()
{
    return GetText(u"HelpCaption"_s, u"Lumigrab-Hilfe"_s);
}

// Makes "help" and "help/" the same prefix, so that a root of "/data/help" does not match
// "/data/helpers/x.html" in ClassifyHelpLink.
QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

// A browser that loads nothing but the help folder's own files and the
// program's built-in pictures.
class THelpBrowser final : public QTextBrowser
{
public:
    explicit THelpBrowser(QWidget *parent) : QTextBrowser(parent) {}

    void SetRoot(const QString &root) { FRoot = root; }
    const QString &Root() const { return FRoot; }

    // Every resource the document asks for, such as pictures and style sheets, passes the same
    // check as a clicked link; anything outside the root yields an empty QVariant, so nothing is
    // shown for it.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (name.scheme() == u"qrc"_s)
            return LoadBuiltInPicture(type, name);
        // Relative names are resolved against the page shown, just as LinkClicked resolves them.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (ClassifyHelpLink(url, FRoot) == THelpLink::Show)
            return QTextBrowser::loadResource(type, url);
        return {};
    }

protected:
    // Runs on every page load, including history steps through backward and forward.
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override
    {
        QTextBrowser::doSetSource(name, type);
        // Loading a page resets the document; keep the text off the frame.
        document()->setDocumentMargin(kPageMargin);
    }

private:
    // The document asks for the named picture only; on a dense screen the
    // "@2x" version is handed over in its place.
    QVariant LoadBuiltInPicture(int type, const QUrl &name)
    {
        // A name of "qrc:/icons/x.png" has the path "/icons/x.png", which becomes the resource
        // path ":/icons/x.png".
        const QString path = u':' + name.path();
        if (type == QTextDocument::ImageResource && devicePixelRatioF() > 1.0 && path.endsWith(u".png"_s)) {
            QImage dense(path.chopped(4) + u"@2x.png"_s);
            if (!dense.isNull()) {
                // A ratio of 2 lays the dense picture out at the size of the plain one.
                dense.setDevicePixelRatio(2.0);
                return dense;
            }
        }
        // Reached when the screen is not dense, the resource is not a PNG picture, or no "@2x"
        // file exists.
        return QTextBrowser::loadResource(type, name);
    }

    static constexpr int kPageMargin = 12;
    // Holds a trailing slash as set by ShowPage; it stays empty until a page is found, and while
    // empty every file link is ignored.
    QString FRoot;
};

QString HelpPageForContext(int context)
{
    switch (context) {
    case kHelpContextScan:
        return u"scan.html"_s;
    case kHelpContextGallery:
        return u"gallery.html"_s;
    default:
        return u"start.html"_s;
    }
}

// English is chosen only when an English language is active and its name does not start with "D":
// (false, "English") gives "help/de/", (true, "Deutsch") gives "help/de/", (true, "") gives
// "help/en/".
QString HelpFolder(bool englishLanguage, const QString &languageName)
{
    const bool german = !englishLanguage || languageName.startsWith(u'D', Qt::CaseInsensitive);
    return german ? u"help/de/"_s : u"help/en/"_s;
}

THelpLink ClassifyHelpLink(const QUrl &url, const QString &helpRoot)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s || scheme == u"mailto"_s)
        return url.host().isEmpty() && scheme != u"mailto"_s ? THelpLink::Ignore : THelpLink::OpenExternally;
    // Only file URLs with an empty host go on; an empty root refuses all of them.
    if (scheme != u"file"_s || helpRoot.isEmpty() || !url.host().isEmpty())
        return THelpLink::Ignore;
    // cleanPath removes "..", so a path like "root/de/../../x" is compared as "x" and fails the
    // prefix test.
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QString root = WithSeparator(QDir::cleanPath(helpRoot));
    // The target must exist as a regular file, so folders and missing pages are ignored.
    if (!path.startsWith(root) || !QFileInfo(path).isFile())
        return THelpLink::Ignore;
    return THelpLink::Show;
}

THelpWindow::THelpWindow(IPrompter &prompter, QWidget *parent)
    : QWidget(parent, Qt::Window), FPrompter(prompter), FBrowser(new THelpBrowser(this)), FAcBack(new QAction(this)),
      FAcForward(new QAction(this)), FAcHome(new QAction(this)), FAcIndex(new QAction(this))
{
    setObjectName(u"HelpWindow"_s);
    setWindowTitle(HelpCaption());
    resize(760, 600);

    // One row per toolbar action; each row's German text is passed as the second argument to
    // GetText, next to its key.
    const struct {
        QAction *action;
        const char16_t *name, *key, *german, *themeIcon;
        QStyle::StandardPixmap fallback;
        QKeySequence shortcut;
    } actions[] = {
        {FAcBack, u"AcHelpBack", u"HelpBack", u"Zurück", u"go-previous", QStyle::SP_ArrowBack, QKeySequence::Back},
        {FAcForward, u"AcHelpForward", u"HelpForward", u"Vorwärts", u"go-next", QStyle::SP_ArrowForward,
         QKeySequence::Forward},
        {FAcHome, u"AcHelpHome", u"HelpHome", u"Startseite", u"go-home", QStyle::SP_DirHomeIcon,
         QKeySequence(Qt::ALT | Qt::Key_Home)},
        {FAcIndex, u"AcHelpIndex", u"HelpIndex", u"Index", u"view-list-bullet", QStyle::SP_FileDialogContentsView,
         QKeySequence(Qt::ALT | Qt::Key_I)},
    };
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(u"HelpToolBar"_s);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setFloatable(false);
    toolBar->setMovable(false);
    for (const auto &a : actions) {
        a.action->setObjectName(QStringView(a.name).toString());
        a.action->setText(GetText(QStringView(a.key).toString(), QStringView(a.german).toString()));
        a.action->setIcon(QIcon::fromTheme(QStringView(a.themeIcon).toString(), style()->standardIcon(a.fallback)));
        a.action->setShortcut(a.shortcut);
        a.action->setToolTip(a.action->text() + u" ("_s + a.shortcut.toString(QKeySequence::NativeText) + u')');
        toolBar->addAction(a.action);
    }
    addActions({FAcBack, FAcForward, FAcHome, FAcIndex});
    // Both stay off until the browser reports history through the connections to backwardAvailable
    // and forwardAvailable.
    FAcBack->setEnabled(false);
    FAcForward->setEnabled(false);

    FBrowser->setObjectName(u"HelpBrowser"_s);
    // The browser never follows links itself; each click arrives at LinkClicked through
    // anchorClicked and is classified there.
    FBrowser->setOpenLinks(false);
    FBrowser->setAccessibleName(HelpCaption());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(FBrowser, 1);

    connect(FAcBack, &QAction::triggered, FBrowser, &QTextBrowser::backward);
    connect(FAcForward, &QAction::triggered, FBrowser, &QTextBrowser::forward);
    connect(FAcHome, &QAction::triggered, this, [this] { ShowHelpContext(kHelpContextStart); });
    connect(FAcIndex, &QAction::triggered, this, [this] { ShowHelpIndex(); });
    connect(FBrowser, &QTextBrowser::backwardAvailable, FAcBack, &QAction::setEnabled);
    connect(FBrowser, &QTextBrowser::forwardAvailable, FAcForward, &QAction::setEnabled);
    connect(FBrowser, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClicked);
    connect(FBrowser, &QTextBrowser::sourceChanged, this, &THelpWindow::UpdateTitle);

    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

THelpWindow::~THelpWindow() = default;

bool THelpWindow::ShowHelpContext(int context)
{
    return ShowPage(HelpPageForContext(context));
}

bool THelpWindow::ShowHelpIndex()
{
    return ShowPage(QStringView(kHelpIndexPage).toString());
}

QUrl THelpWindow::Source() const
{
    return FBrowser->source();
}

bool THelpWindow::ShowPage(const QString &page)
{
    const TBabylon *babylon = Babylon();
    // With no Babylon the language name is empty, so HelpFolder decides on EnglishLanguage alone.
    const QString relative = HelpFolder(EnglishLanguage(), babylon ? babylon->LanguageName() : QString()) + page;
    const QStringList folders = ProgramDataFolders();
    const QString path = FindDataFile(relative, folders);
    if (path.isEmpty()) {
        // Each data folder is joined with the relative name, so the message lists every full path
        // that was tried, one per line, in place of "%s".
        QStringList searched;
        for (const QString &folder : folders)
            searched.append(WithSeparator(folder) + relative);
        const QString text =
            FillPlaceholders(GetText(u"HelpMissing"_s, u"Die Hilfe wurde nicht gefunden. Gesucht wurde:\\n%s"_s), u"%s",
                             {searched.join(u'\n')});
        FPrompter.Message(HelpCaption(), text, IPrompter::Icon::Warning, IPrompter::Buttons::Ok);
        return false;
    }

    // The root is the folder holding both languages, so that a page may link
    // to its translation.
    FBrowser->SetRoot(QFileInfo(path).dir().absolutePath().section(u'/', 0, -2) + u'/');
    // The root is set before the source, so the page's own pictures and links already pass the
    // check in loadResource.
    FBrowser->setSource(QUrl::fromLocalFile(path));
    // A minimized window is restored first, so that raise and activateWindow act on a visible
    // window.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    return true;
}

void THelpWindow::LinkClicked(const QUrl &url)
{
    // For example, a current page of ".../help/de/start.html" and a link of "../en/start.html"
    // give ".../help/en/start.html", which lies inside the root ".../help/" and is shown.
    const QUrl resolved = FBrowser->source().resolved(url);
    switch (ClassifyHelpLink(resolved, FBrowser->Root())) {
    case THelpLink::Show:
        FBrowser->setSource(resolved);
        break;
    case THelpLink::OpenExternally:
        FPrompter.OpenUrl(resolved.toString());
        break;
    case THelpLink::Ignore:
        break;
    }
}

void THelpWindow::UpdateTitle()
{
    // The title comes from the page's title element; a page without one shows the program's help
    // caption.
    const QString title = FBrowser->documentTitle();
    setWindowTitle(title.isEmpty() ? HelpCaption() : title);
}
