// SPDX-License-Identifier: GPL-3.0-or-later
// Parses arbitrary bytes as a language file and looks up every key it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The search must find every entry the file holds: the value it returns has to
// belong to an entry with the same key (duplicate keys may give either).
void CheckFound(const TBabylon &babylon, const QString &entry)
{
    const qsizetype eq = entry.indexOf(u'=');
    const QString key = entry.left(eq);
    const QString value = babylon.FindValue(QString(), key);
    for (const QString &other : babylon.Entries()) {
        const qsizetype otherEq = other.indexOf(u'=');
        if (QStringView(other).left(otherEq).compare(key, Qt::CaseInsensitive) == 0 &&
            QStringView(other).mid(otherEq + 1) == value)
            return;
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto babylon = TBabylon::FromBytes(content);
    babylon->SetLanguage(1);

    const QStringList &entries = babylon->Entries();
    for (const QString &entry : entries) {
        if (entries.size() <= 256)
            CheckFound(*babylon, entry);

        // Split "[Section]Key_X=..." back into what a caller would pass.
        const QString key = entry.left(entry.indexOf(u'='));
        const qsizetype close = key.indexOf(u']');
        if (!key.startsWith(u'[') || close < 0)
            continue;
        QString name = key.mid(close + 1);
        if (name.endsWith(u"_X"_s, Qt::CaseInsensitive))
            name.chop(2);
        const QString text = babylon->Translate(key.mid(1, close - 1), name, u"Vorgabe\\n\\t!"_s);
        if (text.size() > TBabylon::kMaxTextLength)
            std::abort();
    }
    babylon->GetText(u"StatFiles"_s, u"Dateien: %d von %d"_s);
    babylon->Translate(u"MainForm_1"_s, u"BtnStart_Text"_s, u"Start"_s);
    babylon->SetLanguage(0);
    babylon->GetText(u"Hint"_s, u"Hinweis"_s);
    return 0;
}
