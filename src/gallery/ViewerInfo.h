// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

struct TViewerPicture;
class QFormLayout;

// The information panel's lines for a picture: label and value, only those
// the file (or the harvest, for the origin) has something for.
using TViewerInfoRows = QList<QPair<QString, QString>>;
TViewerInfoRows ViewerInfoRows(const QString &path, const TViewerPicture &picture, const QString &origin);

// "Info": the lines beside the picture, as selectable plain text.
class TViewerInfoPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TViewerInfoPanel)

public:
    explicit TViewerInfoPanel(QWidget *parent = nullptr);
    void SetRows(const TViewerInfoRows &rows);
    const TViewerInfoRows &Rows() const { return FRows; }

private:
    QFormLayout *FForm;
    TViewerInfoRows FRows;
};
