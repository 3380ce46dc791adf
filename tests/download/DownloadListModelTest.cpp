// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "download/DownloadListModel.h"

using namespace Qt::Literals::StringLiterals;

TEST(DownloadList, IconTextHintAndBarRules)
{
    struct Case {
        TDownloadState state;
        QString error;
        int icon;
        QString status;
        QString hint;
    };
    const Case cases[] = {
        {dsListed, {}, -1, {}, {}},
        {dsLoadOK, {}, 0, u"OK"_s, {}},
        {dsLoadFail, u"404 Not Found"_s, 1, {}, u"Fehler: 404 Not Found"_s},
        {dsLoadFail, {}, 1, {}, {}}, // no reason, no hint
        {dsWaiting, {}, 2, {}, {}},
        {dsLoading, {}, 3, {}, {}},
        {dsImmediate, {}, 4, {}, {}},
    };
    for (const Case &c : cases) {
        TFileListRec rec;
        rec.State = c.state;
        rec.ErrorText = c.error;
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

    queue.ClearFileList();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal), u"Fortschritt"_s);
}
