// SPDX-License-Identifier: GPL-3.0-or-later
// lumigrab-cli cache: what a folder's Thumbs.Lib holds, read without changing it.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliCommand.h"
#include "cli/ThumbJson.h"
#include "thumbs/FileSystem.h"
#include "thumbs/ThumbList.h"
#include "thumbs/ThumbRecord.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kName = u"cache"_s;

QJsonObject RecordJson(int recordNo, const TThumb &t, const TThumbRecordInfo &info)
{
    QSize thumbSize;
    if (!info.Picture.isEmpty())
        thumbSize = DecodeThumbPicture(info.Picture).size();
    QJsonObject json = ThumbEntryJson(t);
    json.insert(u"recordNo"_s, recordNo);
    json.insert(u"version"_s, info.Version);
    json.insert(u"fileDate"_s, t.FileDate);
    json.insert(u"pictureLength"_s, info.PictureLength);
    json.insert(u"thumbWidth"_s, thumbSize.isValid() ? thumbSize.width() : 0);
    json.insert(u"thumbHeight"_s, thumbSize.isValid() ? thumbSize.height() : 0);
    json.insert(u"note"_s, t.Note);
    return json;
}

int RunCache(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Prints the live records of DIR/Thumbs.Lib in number order, without scanning the folder and\n"
        "without changing the file, as JSON: {\"recordCount\", \"deletedCount\", \"records\": [{\"recordNo\",\n"
        "\"version\", \"fileName\", \"fileSize\", \"fileDate\", \"kind\", \"origin\", \"headline\", \"picWidth\",\n"
        "\"picHeight\", \"noPicture\", \"pictureLength\", \"thumbWidth\", \"thumbHeight\", \"caption\",\n"
        "\"dateTaken\", \"country\", \"copyright\", \"orderIndex\", \"note\"}]}. fileDate counts days since\n"
        "1899-12-30 in local time. A damaged file is an error (exit code 1)."_s);
    parser.addPositionalArgument(u"DIR"_s, u"The folder."_s);

    if (const auto done = Cli::Parse(parser, kName, args))
        return *done;
    const QStringList dirs = parser.positionalArguments();
    if (dirs.size() != 1)
        return Cli::UsageError(kName, dirs.isEmpty() ? u"missing DIR"_s : u"only one DIR may be given"_s);
    const QString path = QDir(dirs.first()).filePath(u"Thumbs.Lib"_s);
    if (!QFileInfo(path).isFile()) {
        Cli::PrintError(u"%1 does not exist"_s.arg(path));
        return Cli::kExitRuntime;
    }

    QJsonObject out;
    try {
        TFileSystem store(path, true);
        out.insert(u"recordCount"_s, store.RecordCount());
        out.insert(u"deletedCount"_s, store.DeletedCount());
        QJsonArray records;
        TThumbRecordInfo info;
        std::unique_ptr<TThumb> thumb;
        store.LoadRecord = [&](TFileSystem &s, void *) {
            // A fresh entry per record, so that nothing of one shows in the next.
            thumb = std::make_unique<TThumb>(nullptr);
            info = TThumbRecordInfo();
            ReadThumbRecord(s, *thumb, TThumbReadMode::Raw, &info);
        };
        for (int n = store.FirstRecord(nullptr); n != -1; n = store.NextRecord(nullptr))
            records.append(RecordJson(n, *thumb, info));
        out.insert(u"records"_s, records);
    } catch (const TStoreError &e) {
        Cli::PrintError(u"%1 is damaged or no thumbnail cache: %2"_s.arg(path, QString::fromLocal8Bit(e.what())));
        return Cli::kExitRuntime;
    }
    return Cli::WriteJson(QJsonDocument(out), QString()) ? Cli::kExitOk : Cli::kExitRuntime;
}

const Cli::TCommandRegistrar kRegistrar({kName, u"show what a folder's thumbnail cache holds"_s, RunCache});

} // namespace
