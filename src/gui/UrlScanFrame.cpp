// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/UrlScanFrame.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "widgets/TranslateForm.h"
#include "scan/UrlScan.h"
#include "widgets/FocusFrame.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Enter on a row opens it as a double-click does.
class TPageTreeView final : public QTreeView
{
public:
    using QTreeView::QTreeView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            Q_EMIT doubleClicked(currentIndex());
            return;
        }
        QTreeView::keyPressEvent(event);
    }
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTreeView::drawRow(painter, option, index);
        PaintRowFocus(*this, *painter, option.rect, index);
    }
};

} // namespace

TUrlScanFrame::TUrlScanFrame(TFrUrlScan &scan, QWidget *parent)
    : QWidget(parent), FScan(scan), FTree(new TPageTreeView(this)), FPopup(new QMenu(this)),
      FMenPopExcludeLink(new QAction(u"Diese Adresse künftig nicht  mehr berücksichtigen..."_s, this)),
      FTransient(new QLabel(FTree->viewport()))
{
    setObjectName(u"FrUrlScan"_s);
    MarkAsFrame(*this);
    FTree->setObjectName(u"VT"_s);
    FPopup->setObjectName(u"Popup"_s);
    FMenPopExcludeLink->setObjectName(u"MenPopExcludeLink"_s);
    FPopup->addAction(FMenPopExcludeLink);

    TPageTreeModel &model = FScan.PageTree();
    FTree->setModel(&model);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setAllColumnsShowFocus(true);
    FTree->setUniformRowHeights(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    FTree->setAccessibleName(u"VT"_s);
    QHeaderView *header = FTree->header();
    header->setStretchLastSection(false);
    header->resizeSection(TPageTreeModel::ColUrl, 200);
    header->resizeSection(TPageTreeModel::ColStatus, 50);
    // Only the tree is shown: the title takes up the spare width.
    header->setSectionResizeMode(TPageTreeModel::ColTitle, QHeaderView::Stretch);
    header->setMinimumSectionSize(30);

    FTransient->setTextFormat(Qt::PlainText);
    FTransient->move(10, 10);
    FTransient->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);

    connect(&model, &TPageTreeModel::ExpandRequested, FTree, &QTreeView::expand);
    connect(&model, &TPageTreeModel::CollapseRequested, FTree, &QTreeView::collapse);
    connect(&model, &TPageTreeModel::SelectRequested, FTree, &QTreeView::setCurrentIndex);
    connect(&model, &TPageTreeModel::ScrollToRequested, FTree,
            [this](const QModelIndex &index) { FTree->scrollTo(index, QAbstractItemView::PositionAtCenter); });
    connect(&model, &TPageTreeModel::TransientTextChanged, this, [this](const QString &text) {
        FTransient->setText(text);
        FTransient->adjustSize();
        FTransient->setVisible(!text.isEmpty());
    });
    connect(FTree, &QWidget::customContextMenuRequested, this, &TUrlScanFrame::VTContextMenu);
    connect(FTree, &QAbstractItemView::doubleClicked, this, &TUrlScanFrame::VTDblClick);
    connect(FMenPopExcludeLink, &QAction::triggered, this, [this] {
        const int node = CurrentNode();
        if (node != TPageTreeModel::kNoNode)
            Q_EMIT ExcludeRequested(node);
    });
}

QString TUrlScanFrame::TransientText() const
{
    return FTransient->isVisibleTo(FTree) ? FTransient->text() : QString();
}

int TUrlScanFrame::CurrentNode() const
{
    return FScan.PageTree().NodeOf(FTree->currentIndex());
}

void TUrlScanFrame::VTContextMenu(const QPoint &pos)
{
    // A right click selects the row under the mouse first.
    const QModelIndex index = FTree->indexAt(pos);
    if (index.isValid())
        FTree->setCurrentIndex(index);
    if (!FScan.ExcludeCommandVisible() || CurrentNode() == TPageTreeModel::kNoNode)
        return;
    const QPoint at = index.isValid() ? pos : FTree->visualRect(FTree->currentIndex()).center();
    FPopup->popup(FTree->viewport()->mapToGlobal(at));
}

void TUrlScanFrame::VTDblClick(const QModelIndex &index)
{
    const int node = FScan.PageTree().NodeOf(index.siblingAtColumn(0));
    if (node != TPageTreeModel::kNoNode)
        Q_EMIT OpenRequested(node);
}
