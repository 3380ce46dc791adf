// SPDX-License-Identifier: GPL-3.0-or-later
// The list's change notices: a view that applies them mirrors the list, and
// slots that call back into the list (closing it, finishing its scan) are safe.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include "thumbs/ThumbList.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// What a grid keeps of the list: one text per entry, kept only from notices.
class TMirror
{
public:
    explicit TMirror(TThumbList &list) : FList(list)
    {
        QObject::connect(&list, &TThumbList::OnThumbInserted, &list, [this](int i) { Rows.insert(i, Text(i)); });
        QObject::connect(&list, &TThumbList::OnThumbRemoved, &list, [this](int i) { Rows.removeAt(i); });
        QObject::connect(&list, &TThumbList::OnThumbsChanged, &list, [this](int first, int last) {
            for (int i = first; i <= last; ++i)
                Rows[i] = Text(i);
        });
        QObject::connect(&list, &TThumbList::OnThumbsReordered, &list, [this] { Reload(); });
        QObject::connect(&list, &TThumbList::OnThumbsReset, &list, [this] { Reload(); });
    }
    // Name, size and custom position: what a cell shows that can change.
    QString Text(int i) const
    {
        const TThumb *t = FList.Items(i);
        return u"%1 %2 #%3"_s.arg(t->FileName).arg(t->FileSize).arg(t->OrderIndex);
    }
    QStringList Truth() const
    {
        QStringList rows;
        for (int i = 0; i < FList.Count(); ++i)
            rows << Text(i);
        return rows;
    }
    void Reload() { Rows = Truth(); }

    QStringList Rows;

private:
    TThumbList &FList;
};

class ThumbListNoticeTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    TThumbList List{false};

    QString D() const { return Dir.path() + u'/'; }
    void Picture(const QString &name, int w, int h, QColor color = Qt::darkRed)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(D() + name, "JPG"));
    }
    void File(const QString &name, const QByteArray &bytes)
    {
        QFile f(D() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void Open(TSortOrder order)
    {
        List.SetSortOrder(order);
        List.OpenDirectory(D(), true, nullptr, true);
        ASSERT_TRUE(EventWait::Until([this] { return !List.Scanning(); }, 60000));
    }
};

} // namespace

TEST_F(ThumbListNoticeTest, EveryChangeReachesAMirror)
{
    TMirror mirror(List);
    Picture(u"a.jpg"_s, 90, 60);
    Picture(u"b.jpg"_s, 60, 90);
    Picture(u"c.jpg"_s, 70, 70);
    File(u"s.mp3"_s, "sound");
    Open(soFileName);
    EXPECT_EQ(mirror.Rows, mirror.Truth());
    List.Close();
    EXPECT_TRUE(mirror.Rows.isEmpty());

    // A refresh that turns an entry broken (no longer a readable picture)
    // and a new file found by the scan.
    File(u"b.jpg"_s, "no picture any more");
    Picture(u"d.jpg"_s, 50, 50);
    Open(soFileName);
    ASSERT_GE(List.IndexOf(u"b.jpg"_s), 0);
    EXPECT_TRUE(List.Items(List.IndexOf(u"b.jpg"_s))->IsBroken());
    EXPECT_EQ(mirror.Rows, mirror.Truth());

    Picture(u"e.jpg"_s, 40, 40);
    EXPECT_EQ(List.AddFile(D() + u"e.jpg"_s, u"web"_s, QString(), 0, 0), 4);
    List.Delete(0);
    EXPECT_EQ(mirror.Rows, mirror.Truth());

    // Custom order: deleting renumbers the positions behind it.
    List.SetSortOrder(soFileSize);
    List.SetSortOrder(soNone);
    EXPECT_EQ(mirror.Rows, mirror.Truth());
    List.Delete(1);
    EXPECT_EQ(mirror.Rows, mirror.Truth());
    ASSERT_TRUE(QFile::rename(D() + u"c.jpg"_s, D() + u"z.jpg"_s));
    List.Items(List.IndexOf(u"c.jpg"_s))->Rename(D() + u"z.jpg"_s);
    EXPECT_EQ(mirror.Rows, mirror.Truth());

    // The cache-recovery path: a damaged file is replaced while filling.
    List.Close();
    QFile cache(D() + u"Thumbs.Lib"_s);
    ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
    QByteArray bytes = cache.readAll();
    qToLittleEndian<qint32>(100, bytes.data() + 8 + 2 * 8); // slot of record 2 points into the index
    cache.seek(0);
    cache.write(bytes);
    cache.close();
    Open(soFileName);
    EXPECT_EQ(mirror.Rows, mirror.Truth());
}

// Slots may do anything to the list; what the list does after a notice must
// not touch what the slot changed.
TEST_F(ThumbListNoticeTest, SlotsThatCloseOrDeleteAreSafe)
{
    Picture(u"a.jpg"_s, 90, 60);
    Picture(u"b.jpg"_s, 60, 90);
    List.OpenDirectory(D(), false, nullptr, false);

    struct Case {
        const char *what;
        std::function<void()> slot;
    } cases[] = {
        {"close", [this] { List.Close(); }},
        {"delete the new entry", [this] { List.Delete(0); }},
        {"reopen",
         [this] {
             List.Close();
             List.OpenDirectory(D(), false, nullptr, false);
         }},
    };
    for (const Case &c : cases) {
        List.Close();
        List.OpenDirectory(D(), false, nullptr, false);
        List.SetSortOrder(soNone);
        const QMetaObject::Connection once =
            QObject::connect(&List, &TThumbList::OnThumbInserted, &List, [&c] { c.slot(); });
        EXPECT_EQ(List.AddFile(D() + u"a.jpg"_s, QString(), QString(), 0, 0), 0) << c.what;
        QObject::disconnect(once);
        EXPECT_EQ(List.Count(), 0) << c.what;
    }

    // A slot that closes the list while Delete renumbers the rest.
    List.Close();
    List.OpenDirectory(D(), false, nullptr, false);
    List.AddFile(D() + u"a.jpg"_s, QString(), QString(), 0, 0);
    List.AddFile(D() + u"b.jpg"_s, QString(), QString(), 0, 0);
    QObject::connect(&List, &TThumbList::OnThumbRemoved, &List, [this] { List.Close(); });
    List.Delete(0);
    EXPECT_EQ(List.Count(), 0);
}

// Finishing a scan from the user-interface thread, even from a slot that a
// hand-over of that very scan runs, ends its thread without deadlock.
TEST_F(ThumbListNoticeTest, FinishScanEndsTheThreadAlsoFromASlot)
{
    for (int i = 0; i < 3000; ++i)
        File(u"s%1.wav"_s.arg(i), "x");
    int ended = 0;
    QObject::connect(&List, &TThumbList::OnScanEnded, &List, [&] { ++ended; });

    bool finished = false;
    QObject::connect(&List, &TThumbList::OnThumbInserted, &List, [&] {
        if (!finished) {
            finished = true;
            List.FinishScan();
        }
    });
    List.OpenDirectory(D(), true, nullptr, false);
    ASSERT_TRUE(EventWait::Until([&] { return finished; }, 60000));
    EXPECT_FALSE(List.Scanning());
    EXPECT_LT(List.Count(), 3000);
    EXPECT_EQ(ended, 1);
    // Nothing of the finished scan arrives later.
    const int count = List.Count();
    EventWait::Until([] { return false; }, 100);
    EXPECT_EQ(List.Count(), count);
    EXPECT_EQ(ended, 1);

    // A list destroyed while its scan runs ends the thread too.
    {
        TThumbList other(false);
        other.OpenDirectory(D(), true, nullptr, false);
        EXPECT_TRUE(other.Scanning());
    }
}
