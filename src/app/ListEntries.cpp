// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ListEntries.h"

#include "app/Prompter.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

QStringList ExtListToLines(const QString &list)
{
    QStringList lines;
    const QString rest = list.startsWith(u';') ? list.mid(1) : list;
    for (const QString &token : rest.split(u';')) {
        if (token.isEmpty())
            break;
        lines.append(token);
    }
    return lines;
}

QString LinesToExtList(const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    QString list = u";"_s;
    for (const QString &line : lines)
        list += line + u';';
    return list;
}

TEntryProblem CheckListEntry(const QString &entry, const QStringList &entries, qsizetype ownRow)
{
    if (entry.isEmpty())
        return TEntryProblem::Empty;
    for (const QChar ch : entry) {
        if (ch.isSpace())
            return TEntryProblem::Whitespace;
    }
    if (entry.contains(u';'))
        return TEntryProblem::Semicolon;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i != ownRow && entries.at(i).compare(entry, Qt::CaseInsensitive) == 0)
            return TEntryProblem::Duplicate;
    }
    return TEntryProblem::None;
}

QString EntryProblemText(TEntryProblem problem, const QString &entry)
{
    switch (problem) {
    case TEntryProblem::None:
        break;
    case TEntryProblem::Empty:
        return GetText(u"EntryEmpty"_s, u"Ein leerer Eintrag ist nicht möglich."_s);
    case TEntryProblem::Whitespace:
        return GetText(u"EntryBlank"_s, u"Ein Eintrag darf keine Leerzeichen enthalten."_s);
    case TEntryProblem::Semicolon:
        return GetText(u"EntrySemicolon"_s, u"Ein Eintrag darf kein \";\" enthalten."_s);
    case TEntryProblem::Duplicate:
        return GetText(u"EntryExists"_s, u"\"%s\" steht bereits in der Liste."_s).replace(u"%s"_s, entry);
    }
    return {};
}

bool AskListEntry(IPrompter &prompter, const QString &caption, const QString &prompt, QString &value,
                  const QStringList &entries, qsizetype ownRow, TEntryCase letterCase)
{
    QString text = value;
    while (prompter.InputQuery(caption, prompt, text)) {
        if (letterCase == TEntryCase::Lower)
            text = text.toLower();
        const bool unchanged = ownRow >= 0 && ownRow < entries.size() && entries.at(ownRow) == text;
        const TEntryProblem problem = unchanged ? TEntryProblem::None : CheckListEntry(text, entries, ownRow);
        if (problem == TEntryProblem::None) {
            value = text;
            return true;
        }
        prompter.Message(GetText(u"Hint"_s, u"Hinweis"_s), EntryProblemText(problem, text), IPrompter::Icon::Warning,
                         IPrompter::Buttons::Ok);
    }
    return false;
}
