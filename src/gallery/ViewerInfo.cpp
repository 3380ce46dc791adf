// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ViewerInfo.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>

#include "gallery/ThumbCellText.h"
#include "gallery/ViewerLoad.h"
#include "lang/Babylon.h"
#include "thumbs/ThumbCreate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The panel's fixed width; long values wrap within it.
constexpr int kPanelWidth = 240;

// Looks up `key` with GetText, using the German wording as its default.
QString Label(const char *key, const char16_t *german)
{
    return GetText(QString::fromLatin1(key), QString::fromUtf16(german));
}

} // namespace

TViewerInfoRows ViewerInfoRows(const QString &path, const TViewerPicture &picture, const QString &origin)
{
    TViewerInfoRows rows;
    // Blank or whitespace-only values leave out their row, so the panel lists only what is known,
    // in this fixed order.
    const auto add = [&rows](const QString &label, const QString &value) {
        if (!value.trimmed().isEmpty())
            rows.append({label, value});
    };
    add(Label("ViewerInfoFile", u"Datei"), QFileInfo(path).fileName());
    // Bytes stays -1 when no file size was recorded; the size row is then skipped.
    if (picture.Bytes >= 0)
        add(Label("ViewerInfoSize", u"Größe"), FileSizeText(picture.Bytes));
    if (!picture.FullSize.isEmpty())
        add(Label("ViewerInfoDimensions", u"Abmessungen"),
            ImageSizeText(picture.FullSize.width(), picture.FullSize.height()));
    const TPictureDetails &d = picture.Details;
    add(Label("ViewerInfoTaken", u"Aufgenommen"), FormatExifDate(d.DateTaken));
    add(Label("ViewerInfoCamera", u"Kamera"), d.Camera);
    add(Label("ViewerInfoExposure", u"Belichtung"), d.Exposure);
    add(Label("ViewerInfoGps", u"GPS"), d.Gps);
    add(Label("ViewerInfoCaption", u"Beschreibung"), d.Caption);
    add(Label("ViewerInfoOrigin", u"Herkunft"), origin);
    return rows;
}

TViewerInfoPanel::TViewerInfoPanel(QWidget *parent) : QFrame(parent), FForm(new QFormLayout(this))
{
    setObjectName(u"InfoPanel"_s);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(kPanelWidth);
    // WrapAllRows puts each label above its value, which suits the narrow panel.
    FForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    FForm->setLabelAlignment(Qt::AlignLeft);
}

void TViewerInfoPanel::SetRows(const TViewerInfoRows &rows)
{
    // Identical rows keep the existing labels, so a selection made in them survives repeated
    // updates.
    if (rows == FRows)
        return;
    FRows = rows;
    // removeRow deletes the row's widgets as well, so no stale labels remain as children.
    while (FForm->rowCount() > 0)
        FForm->removeRow(0);
    for (const auto &[label, value] : rows) {
        auto *caption = new QLabel(label, this);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        // Texts from files and the web: never rich text.
        auto *text = new QLabel(value, this);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Labels are parented to the panel and owned through the layout; the next SetRows removes
        // them.
        FForm->addRow(caption, text);
    }
}
