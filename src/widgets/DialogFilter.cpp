// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/DialogFilter.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QString DialogFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1).trimmed();
        // "*.*" meant every file; here a file without a dot would not match.
        patterns.replace(u"*.*"_s, u"*"_s);
        patterns.replace(u';', u' ');
        if (patterns.isEmpty())
            continue;
        filters.append(parts.at(i).trimmed() + u" ("_s + patterns + u')');
    }
    return filters.isEmpty() ? u"*"_s : filters.join(u";;"_s);
}
