// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FormPositions.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QSplitter>
#include <QWidget>

#include "app/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSection = u"Positions"_s;

// Height of the strip at a window's top that must be on a screen for the user
// to grab and move it.
constexpr int kGrabStrip = 32;
constexpr int kMinSide = 100;

bool PlatformPlacesWindows()
{
    // Wayland compositors ignore positions a client asks for.
    return !QGuiApplication::platformName().startsWith(u"wayland"_s);
}

QRect ReadBounds(const TSettingsStore &store, const QString &key, const QRect &current)
{
    return QRect(store.ReadInt(kSection, key + u"_L"_s, current.left()),
                 store.ReadInt(kSection, key + u"_T"_s, current.top()),
                 store.ReadInt(kSection, key + u"_W"_s, current.width()),
                 store.ReadInt(kSection, key + u"_H"_s, current.height()));
}

void WriteBounds(TSettingsStore &store, const QString &key, const QRect &bounds)
{
    store.WriteInt(kSection, key + u"_L"_s, bounds.left());
    store.WriteInt(kSection, key + u"_T"_s, bounds.top());
    store.WriteInt(kSection, key + u"_W"_s, bounds.width());
    store.WriteInt(kSection, key + u"_H"_s, bounds.height());
}

void SetPaneExtent(QSplitter &splitter, int index, int wanted)
{
    QList<int> sizes = splitter.sizes();
    if (index < 0 || index >= sizes.size())
        return;
    int total = 0;
    for (const int s : sizes)
        total += s;
    const int rest = std::max(0, total - wanted);
    const qsizetype others = sizes.size() - 1;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        sizes[i] = i == index ? wanted : (others > 0 ? rest / int(others) : 0);
    splitter.setSizes(sizes);
}

// A splitter shares out its panes only once it is laid out on screen, so a
// pane's stored extent is applied right after its first showing.
class TPaneRestorer final : public QObject
{
public:
    TPaneRestorer(QSplitter &splitter, QWidget &pane, int extent) : QObject(&splitter), FPane(&pane), FExtent(extent)
    {
        splitter.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                auto *splitter = static_cast<QSplitter *>(parent());
                if (FPane)
                    SetPaneExtent(*splitter, splitter->indexOf(FPane), FExtent);
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> FPane;
    int FExtent;
};

// Controls in layouts follow the layout; the one size that sticks is a
// splitter pane's extent along the splitter.
void ApplyControlBounds(QWidget &control, const QRect &bounds)
{
    auto *splitter = qobject_cast<QSplitter *>(control.parentWidget());
    if (!splitter) {
        if (!control.parentWidget() || !control.parentWidget()->layout())
            control.setGeometry(bounds);
        return;
    }
    const int extent = std::max(0, splitter->orientation() == Qt::Horizontal ? bounds.width() : bounds.height());
    if (splitter->isVisible())
        SetPaneExtent(*splitter, splitter->indexOf(&control), extent);
    else
        new TPaneRestorer(*splitter, control, extent);
}

// A splitter pane that was never on screen has sizes nobody chose; it is not
// stored. The mark says a pane has been shown since the window was restored.
constexpr char kShownMark[] = "lumigrabPaneShown";

class TShownMarker final : public QObject
{
public:
    explicit TShownMarker(QWidget &pane) : QObject(&pane) { pane.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->setProperty(kShownMark, true);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

bool IsSplitterPane(const QWidget &control)
{
    return qobject_cast<const QSplitter *>(control.parentWidget()) != nullptr;
}

template <typename Visit> void WalkTagged(QWidget &parent, const Visit &visit)
{
    for (QObject *child : parent.children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow())
            continue;
        // A tagged page holds tagged panes of its own (the gallery's tree
        // and grid on their tab).
        if (WidgetTag(*widget) > 0 && !widget->objectName().isEmpty())
            visit(*widget);
        WalkTagged(*widget, visit);
    }
}

} // namespace

int WidgetTag(const QWidget &widget)
{
    return widget.property("tag").toInt();
}

QRect PlaceWindow(std::optional<QPoint> position, QSize size, const QList<QRect> &screens, const QRect &centreArea)
{
    QSize largest(0, 0);
    for (const QRect &screen : screens)
        largest = largest.expandedTo(screen.size());
    if (!largest.isEmpty())
        size = size.boundedTo(largest);
    size = size.expandedTo(QSize(kMinSide, kMinSide));

    if (position) {
        const QRect strip(*position, QSize(size.width(), std::min(kGrabStrip, size.height())));
        for (const QRect &screen : screens) {
            const QRect seen = screen.intersected(strip);
            // Enough of the title bar to grab it.
            if (seen.width() >= std::min(kMinSide, strip.width()) && seen.height() >= strip.height() / 2)
                return QRect(*position, size);
        }
    }
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(centreArea.center());
    return placed;
}

void RestoreFormPositions(QWidget &window, const TSettingsStore &store)
{
    const QString name = window.objectName();
    if (store.SectionExists(kSection)) {
        const QRect current = window.geometry();
        const QRect stored = ReadBounds(store, name, current);
        const bool hasPosition =
            store.ValueExists(kSection, name + u"_L"_s) && store.ValueExists(kSection, name + u"_T"_s);
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        const QWidget *owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
        QRect centreArea = owner ? owner->geometry() : QRect();
        if (!centreArea.isValid() && QGuiApplication::primaryScreen())
            centreArea = QGuiApplication::primaryScreen()->availableGeometry();
        const std::optional<QPoint> position =
            hasPosition && PlatformPlacesWindows() ? std::optional<QPoint>(stored.topLeft()) : std::nullopt;
        window.setGeometry(PlaceWindow(position, stored.size(), screens, centreArea));
        if (store.ReadBool(kSection, name + u"_Max"_s, false))
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
    WalkTagged(window, [&](QWidget &control) {
        if (IsSplitterPane(control)) {
            if (control.isVisible())
                control.setProperty(kShownMark, true);
            else
                new TShownMarker(control);
        }
        const QString key = name + u'_' + control.objectName();
        if (store.ValueExists(kSection, key + u"_W"_s) || store.ValueExists(kSection, key + u"_H"_s))
            ApplyControlBounds(control, ReadBounds(store, key, control.geometry()));
    });
}

void SaveFormPositions(const QWidget &window, TSettingsStore &store)
{
    const QString name = window.objectName();
    // The normal bounds, and whether the window was maximised over them.
    WriteBounds(store, name,
                window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry());
    store.WriteBool(kSection, name + u"_Max"_s, window.isMaximized());
    WalkTagged(const_cast<QWidget &>(window), [&](QWidget &control) {
        if (IsSplitterPane(control) && !control.isVisible() && !control.property(kShownMark).toBool())
            return; // never laid out: what was stored stays
        WriteBounds(store, name + u'_' + control.objectName(), control.geometry());
    });
}
