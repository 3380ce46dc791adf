// SPDX-License-Identifier: GPL-3.0-or-later
// The Gallery page's filter box: narrows the grid to the names typed.
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "gallery/ThumbListView.h"
#include "gallery/ViewerFrame.h"
#include "gui/GalleryPage.h"
#include "lang/Babylon.h"
#include "widgets/TranslateForm.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Typing on waits this long for the next key before the grid is narrowed:
// a word typed into a folder of thousands filters once, not per letter.
constexpr int kFilterDelayMs = 150;

} // namespace

void TGalleryPage::BuildFilterBox(QHBoxLayout &row)
{
    EdFilter = Named(new QLineEdit(this), u"EdFilter"_s);
    EdFilter->setClearButtonEnabled(true);
    EdFilter->setToolTip(u"Nur Dateien zeigen, deren Name dies enthält (Strg+F); * und ? als Platzhalter"_s);
    EdFilter->setMinimumWidth(120);
    EdFilter->setMaximumWidth(260);
    EdFilter->installEventFilter(this);
    // The label names the box for screen readers too.
    auto *label = Named(new QLabel(u"Fi&lter:"_s, this), u"LFilter"_s);
    label->setBuddy(EdFilter);
    LFilterCount = Named(new QLabel(this), u"LFilterCount"_s);
    LFilterCount->setTextFormat(Qt::PlainText);
    LFilterCount->hide();
    row.addWidget(label);
    row.addWidget(EdFilter, 1);
    row.addWidget(LFilterCount);

    FFilterTimer = new QTimer(this);
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(kFilterDelayMs);
    connect(FFilterTimer, &QTimer::timeout, this, &TGalleryPage::ApplyFilter);
    connect(EdFilter, &QLineEdit::textChanged, this, &TGalleryPage::EdFilterEdited);
    connect(ThumbView, &TThumbListView::OnCountChanged, this, &TGalleryPage::UpdateFilterCount);

    AcFilter = new QAction(u"Filtern"_s, this);
    AcFilter->setObjectName(u"AcFilter"_s);
    AcFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Anywhere on the page, the viewer included; not in the full-screen window.
    AcFilter->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AcFilter);
    connect(AcFilter, &QAction::triggered, this, [this] {
        EdFilter->setFocus(Qt::ShortcutFocusReason);
        EdFilter->selectAll();
    });
}

void TGalleryPage::EdFilterEdited()
{
    // Looking for a picture by name means looking at the grid.
    if (ViewerOpen())
        CloseViewer();
    if (EdFilter->text().trimmed().isEmpty())
        ApplyFilter(); // everything back at once
    else
        FFilterTimer->start();
}

void TGalleryPage::ApplyFilter()
{
    FFilterTimer->stop();
    ThumbView->SetNameFilter(EdFilter->text());
    UpdateFilterCount();
}

void TGalleryPage::ClearFilter()
{
    if (!EdFilter)
        return;
    const QSignalBlocker quiet(EdFilter);
    EdFilter->clear();
    ApplyFilter();
}

void TGalleryPage::UpdateFilterCount()
{
    if (!LFilterCount)
        return;
    const bool filtering = !ThumbView->NameFilter().isEmpty();
    if (filtering)
        LFilterCount->setText(
            FormatCounts(GetText(u"FilterCount"_s, u"%d von %d"_s), ThumbView->Count(), ThumbView->TotalCount()));
    LFilterCount->setVisible(filtering);
}

bool TGalleryPage::FilterKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        ClearFilter();
        break;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On to the names found, the first one chosen unless one is already.
        ApplyFilter();
        if (ThumbView->CurrentIndex() < 0 && ThumbView->Count() > 0)
            ThumbView->SelectOnly(0);
        break;
    default:
        return false;
    }
    if (ViewerOpen())
        FrViewer->setFocus(Qt::OtherFocusReason);
    else
        ThumbView->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TGalleryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdFilter && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            if (FilterKey(key->key()))
                return true;
    }
    return QWidget::eventFilter(watched, event);
}
