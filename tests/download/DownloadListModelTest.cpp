// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "download/DownloadListModel.h"

using namespace Qt::Literals::StringLiterals;

TEST(DownloadList, IconTextHintAndBarRules)
{
    struct Case {
        TDownloadState state;
        TFailure failure;
        int httpStatus;
        TTransferError error;
        int icon;
        QString status;
        QString hint;
    };
    const TTransferError none = TTransferError::None;
    const TTransferError write = TTransferError::Write;
    // The reasons are the window's words, whatever the server's reason phrase was.
    const Case cases[] = {
        {dsListed, TFailure::None, 0, none, -1, {}, {}},
        {dsLoadOK, TFailure::None, 0, none, 0, u"OK"_s, {}},
        {dsLoadFail, TFailure::Server, 404, none, 1, {}, u"Fehler: nicht gefunden (404)"_s},
        {dsLoadFail, TFailure::Server, 503, none, 1, {}, u"Fehler: Fehler des Servers (503)"_s},
        {dsLoadFail, TFailure::Network, 0, TTransferError::Refused, 1, {}, u"Fehler: Verbindung abgelehnt"_s},
        {dsLoadFail, TFailure::Local, 0, write, 1, {}, u"Fehler: Datei konnte nicht gespeichert werden"_s},
        {dsLoadFail, TFailure::None, 0, none, 1, {}, {}}, // no reason, no hint
        {dsSkipped, TFailure::NotKept, 0, none, 5, {}, u"übersprungen: kleiner als die Mindestgröße"_s},
        {dsWaiting, TFailure::None, 0, none, 2, {}, {}},
        {dsLoading, TFailure::None, 0, none, 3, {}, {}},
        {dsImmediate, TFailure::None, 0, none, 4, {}, {}},
    };
    for (const Case &c : cases) {
        TFileListRec rec;
        rec.State = c.state;
        rec.Failure = c.failure;
        rec.HttpStatus = c.httpStatus;
        rec.TransferError = c.error;
        rec.ErrorText = u"404 File not found"_s; // the English log text never shows
        EXPECT_EQ(StateIconIndex(c.state), c.icon) << int(c.state);
        EXPECT_EQ(StatusColumnText(c.state), c.status) << int(c.state);
        EXPECT_EQ(ErrorHintText(rec), c.hint) << int(c.state);
    }

    struct Bar {
        int inner, progress, fill;
    };
    const Bar bars[] = {{94, 50, 47},  {95, 50, 48},  {94, 0, 0}, {94, -1, 0},
                        {94, 100, 94}, {94, 130, 94}, {0, 50, 0}, {94, 1, 1}};
    for (const Bar &b : bars)
        EXPECT_EQ(ProgressFillWidth(b.inner, b.progress), b.fill) << b.inner << " " << b.progress;
}

TEST(DownloadList, RowsFollowTheQueue)
{
    TDownloadQueue queue;
    TDownloadListModel model(queue);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    queue.FrUrlScanNewImageLink("http://host/dir/a.jpg?x=1", "http://host/p.html", "Page <b>title</b>");
    queue.FrUrlScanNewImageLink("http://HOST/dir/A.JPG?x=1", "http://host/q.html", "other"); // known
    queue.FrUrlScanNewImageLink("http://host/clip.mp3", "http://host/p.html", "Page");
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, TDownloadListModel::ColName)), u"a.jpg"_s);
    EXPECT_EQ(model.data(model.index(0, TDownloadListModel::ColSource)), u"Page <b>title</b>"_s);
    EXPECT_EQ(model.data(model.index(0, TDownloadListModel::ColUrl)), u"http://host/dir/a.jpg?x=1"_s);
    EXPECT_EQ(model.data(model.index(0, 0), TDownloadListModel::StateRole).toInt(), int(dsWaiting));
    EXPECT_EQ(model.data(model.index(1, 0), TDownloadListModel::StateRole).toInt(), int(dsListed));

    queue.VTListDblClick(1);
    EXPECT_EQ(model.data(model.index(1, 0), TDownloadListModel::StateRole).toInt(), int(dsImmediate));

    EXPECT_TRUE(model.data(model.index(0, TDownloadListModel::ColReason)).toString().isEmpty());

    queue.ClearFileList();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal), u"Fortschritt"_s);
}
