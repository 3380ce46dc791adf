// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include "download/DownloadQueue.h"

// The state icon of a record: an index into the six state pictures (loaded,
// failed, waiting, loading, immediate, skipped), or -1 for a record only listed.
int StateIconIndex(TDownloadState state);
// Text of the status column: "OK" (looked up) for a loaded file, else empty.
QString StatusColumnText(TDownloadState state);
// Why a record failed or was skipped, in the window's language ("nicht
// gefunden (404)", "Verbindung abgelehnt", "übersprungen: kleiner als die
// Mindestgröße"); empty for every other record.
QString ReasonText(const TFileListRec &rec);
// The hint over the status cell: for a failed record "Fehler:" (looked up), a
// blank and the reason; for a skipped one the reason; else empty.
QString ErrorHintText(const TFileListRec &rec);
// Width of the filled part of a progress bar whose inner width is `innerWidth`;
// 0 for no progress (or an unknown length), never wider than the bar.
int ProgressFillWidth(int innerWidth, int progress);

// The download queue as a flat table for the list view: one row per record,
// in queue order, with the columns Status, Name, Fortschritt, Herkunft, URL, Grund.
// Texts from the web come as plain text; the view draws the progress bar and
// the state icon from StateRole and ProgressRole.
class TDownloadListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadListModel)

public:
    enum TColumn { ColStatus = 0, ColName, ColProgress, ColSource, ColUrl, ColReason, ColumnCount };
    // ReasonRole: ReasonText of the record.
    enum TRole { StateRole = Qt::UserRole + 1, ProgressRole, ReasonRole };

    explicit TDownloadListModel(TDownloadQueue &queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Header captions are translated with the window.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    void RowAdded(int index);
    void RowChanged(int index);
    void ListCleared();

    TDownloadQueue &FQueue;
    int FRows = 0; // records announced to views so far
    QStringList FHeaders;
};
