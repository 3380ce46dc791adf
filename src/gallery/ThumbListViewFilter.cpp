// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's name filter: which entries are shown, and what the grid shows
// when none passes.
#include "gallery/ThumbListView.h"

#include <algorithm>

#include <QPainter>
#include <QScrollBar>

#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

void TThumbListView::SetNameFilter(const QString &text)
{
    TThumbNameFilter filter(text);
    if (filter.Text() == FNameFilter.Text())
        return;
    const TThumb *current = ThumbAt(CurrentIndex());
    const TThumb *anchor = ThumbAt(AnchorIndex());
    const int oldCurrent = CurrentIndex();
    FNameFilter = std::move(filter);
    FNameMatches.clear();
    ShownChanged();
    // Commands act on what the user sees: an entry hidden by the filter is
    // never deleted or copied along with the shown ones.
    for (int i = 0, n = FList ? FList->Count() : 0; i < n; ++i)
        if (TThumb *t = FList->Items(i); t->Selected && !IsShownEntry(*t))
            t->Selected = false;
    FSelection.Recount();
    FSelection.CurrentIndex = IndexOfEntry(current);
    FSelection.AnchorIndex = std::max(0, IndexOfEntry(anchor));
    UpdateLayout();
    if (CurrentIndex() >= 0)
        MakeVisible(CurrentIndex());
    else
        verticalScrollBar()->setValue(0);
    ReleaseHiddenPictures();
    ForgetHidden();
    viewport()->update();
    // The current entry's display index moves with the filter, also when it
    // stays the same entry: whoever follows it by index must hear of it.
    if (CurrentIndex() != oldCurrent)
        Q_EMIT OnThumbChange();
}

bool TThumbListView::IsShownEntry(const TThumb &thumb) const
{
    return (FShowAllFiles || thumb.Added) && PassesNameFilter(thumb);
}

bool TThumbListView::PassesNameFilter(const TThumb &thumb) const
{
    if (FNameFilter.IsEmpty())
        return true;
    TNameMatch &match = FNameMatches[&thumb];
    // A renamed entry, or another one at the address of a deleted one, is
    // matched afresh.
    if (match.Name != thumb.FileName || match.Name.isNull()) {
        match.Name = thumb.FileName;
        match.Passes = FNameFilter.Matches(thumb.FileName);
    }
    return match.Passes;
}

int TThumbListView::IndexOfEntry(const TThumb *thumb) const
{
    if (!thumb)
        return -1;
    if (!Narrowed())
        return FList ? FList->IndexOfThumb(thumb) : -1;
    const std::vector<TThumb *> &shown = Shown();
    const auto it = std::find(shown.begin(), shown.end(), thumb);
    return it == shown.end() ? -1 : int(it - shown.begin());
}

void TThumbListView::PaintNoMatch(QPainter &painter)
{
    // Said in the grid itself, where the user looks for the pictures.
    const QString text =
        FillPlaceholders(GetText(u"FilterNoMatch"_s, u"Keine Namen passen zu „%s“"_s), u"%s", {FNameFilter.Text()});
    const int margin = fontMetrics().height();
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWrapAnywhere, text);
}
