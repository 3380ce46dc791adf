// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/FileNames.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxStartDigits = 9;

bool IsDotName(QStringView name)
{
    return name == u"." || name == u"..";
}

} // namespace

bool CheckFileName(QStringView name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !IsDotName(name) && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

bool CheckFolderName(QStringView name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(0)))
        return false;
    for (const QStringView part : name.split(u'/')) {
        if (IsDotName(part))
            return false;
    }
    return true;
}

bool CheckSeriesPattern(QStringView pattern)
{
    return pattern.contains(u"%n") && !pattern.contains(u'/') && !pattern.startsWith(u'.') &&
           !pattern.contains(QChar(0));
}

std::optional<TSeriesStart> ParseStartNumber(QStringView text)
{
    if (text.size() > kMaxStartDigits)
        return std::nullopt;
    TSeriesStart start;
    start.Width = int(text.size());
    if (text.isEmpty())
        return start;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    start.Counter = value;
    return start;
}

QString SeriesName(const QString &pattern, qint64 counter, int &width, const QString &extension)
{
    const QString digits = QString::number(counter);
    width = std::max(width, int(digits.size()));
    QString name = pattern;
    name.replace(u"%n"_s, digits.rightJustified(width, u'0'));
    return name + extension;
}

QString FileNamePart(const QString &typed)
{
    return typed.mid(typed.lastIndexOf(u'/') + 1);
}

QString ExtensionWithDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot < fileName.lastIndexOf(u'/'))
        return {};
    return fileName.mid(dot);
}

bool SameNameIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

TRenamePlan PlanRename(const QString &oldName, const QString &typed)
{
    TRenamePlan plan;
    plan.OldExtension = ExtensionWithDot(oldName);
    plan.NewName = FileNamePart(typed);
    if (!CheckFileName(plan.NewName)) {
        plan.Step = TRenameStep::BadName;
        return plan;
    }
    if (ExtensionWithDot(plan.NewName).isEmpty())
        plan.NewName += plan.OldExtension;
    if (SameNameIgnoringCase(plan.NewName, oldName))
        plan.Step = TRenameStep::Unchanged;
    else if (!SameNameIgnoringCase(ExtensionWithDot(plan.NewName), plan.OldExtension))
        plan.Step = TRenameStep::NoChangeExt;
    else
        plan.Step = TRenameStep::Rename;
    return plan;
}
