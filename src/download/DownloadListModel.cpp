// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/DownloadListModel.h"

#include <cmath>

#include "lang/Babylon.h"
#include "scan/TransferText.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

int StateIconIndex(TDownloadState state)
{
    switch (state) {
    case dsLoadOK:
    case dsAlready:
        return 0;
    case dsLoadFail:
        return 1;
    case dsWaiting:
        return 2;
    case dsLoading:
        return 3;
    case dsImmediate:
        return 4;
    case dsSkipped:
        return 5;
    case dsListed:
        break;
    }
    return -1;
}

QString StatusColumnText(TDownloadState state)
{
    if (state == dsAlready)
        return GetText(u"AlreadyThere"_s, u"bereits vorhanden"_s);
    return state == dsLoadOK ? GetText(u"LoadOK"_s, u"OK"_s) : QString();
}

QString ReasonText(const TFileListRec &rec)
{
    if (rec.State == dsSkipped) {
        if (rec.Failure == TFailure::Robots)
            return GetText(u"SkippedRobots"_s, u"übersprungen: robots.txt verbietet es"_s);
        return GetText(u"SkippedSmall"_s, u"übersprungen: kleiner als die Mindestgröße"_s);
    }
    // A record waiting for another attempt shows why the last one failed.
    const bool retrying = rec.Attempts > 0 && (rec.State == dsWaiting || rec.State == dsImmediate);
    if (rec.State != dsLoadFail && !retrying)
        return {};
    QString reason;
    switch (rec.Failure) {
    case TFailure::Server:
        reason = HttpStatusText(rec.HttpStatus);
        break;
    case TFailure::Network:
        reason = TransferFailureText(rec.TransferError);
        break;
    case TFailure::Local:
        reason = GetText(u"SaveFailed"_s, u"Datei konnte nicht gespeichert werden"_s);
        break;
    case TFailure::None:
    case TFailure::NotKept:
    case TFailure::Robots:
        break;
    }
    if (reason.isEmpty())
        return reason;
    if (retrying)
        return GetText(u"RetryAfterAttempt"_s, u"Versuch %1 gescheitert, ein weiterer folgt: %2"_s)
            .arg(rec.Attempts)
            .arg(reason);
    if (rec.Attempts > 1)
        return GetText(u"FailedAfterAttempts"_s, u"%1 (nach %2 Versuchen)"_s).arg(reason).arg(rec.Attempts);
    return reason;
}

QString ErrorHintText(const TFileListRec &rec)
{
    const QString reason = ReasonText(rec);
    if (reason.isEmpty() || rec.State != dsLoadFail)
        return reason;
    return GetText(u"HTTPError"_s, u"Fehler:"_s) + u' ' + reason;
}

int ProgressFillWidth(int innerWidth, int progress)
{
    if (progress <= 0 || innerWidth <= 0)
        return 0;
    return std::min(innerWidth, int(std::lround(double(innerWidth) * progress / 100.0)));
}

TDownloadListModel::TDownloadListModel(TDownloadQueue &queue, QObject *parent)
    : QAbstractTableModel(parent),
      FQueue(queue), FHeaders{u"Status"_s, u"Name"_s, u"Fortschritt"_s, u"Herkunft"_s, u"URL"_s, u"Grund"_s}
{
    FRows = FQueue.Count();
    connect(&FQueue, &TDownloadQueue::RowAdded, this, &TDownloadListModel::RowAdded);
    connect(&FQueue, &TDownloadQueue::RowChanged, this, &TDownloadListModel::RowChanged);
    connect(&FQueue, &TDownloadQueue::ListCleared, this, &TDownloadListModel::ListCleared);
}

void TDownloadListModel::RowAdded(int index)
{
    // The queue appends before it tells; rows up to `index` become visible now.
    if (index < FRows)
        return;
    beginInsertRows({}, FRows, index);
    FRows = index + 1;
    endInsertRows();
}

void TDownloadListModel::RowChanged(int index)
{
    if (index >= 0 && index < FRows)
        Q_EMIT dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

void TDownloadListModel::ListCleared()
{
    beginResetModel();
    FRows = 0;
    endResetModel();
}

int TDownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::min(FRows, FQueue.Count());
}

int TDownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TFileListRec &rec = FQueue.Record(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColStatus:
            return StatusColumnText(rec.State);
        case ColName:
            return DecodeUtf8OrCp1252(rec.FileName);
        case ColSource:
            return DecodeUtf8OrCp1252(rec.SrcTitle);
        case ColUrl:
            return DecodeUtf8OrCp1252(rec.URL);
        case ColReason:
            return ReasonText(rec);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return index.column() == ColStatus ? QVariant(ErrorHintText(rec)) : QVariant();
    case StateRole:
        return int(rec.State);
    case ProgressRole:
        return rec.Progress;
    case ReasonRole:
        return ReasonText(rec);
    default:
        return {};
    }
}

QVariant TDownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return FHeaders.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == ColProgress ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool TDownloadListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    FHeaders[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}
