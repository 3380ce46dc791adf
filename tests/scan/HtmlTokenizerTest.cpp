// SPDX-License-Identifier: GPL-3.0-or-later
// The html5lib tokenizer suite, read from ../shared/html5lib-tests beside the
// source tree (or LUMIGRAB_HTML5LIB_TESTS), run against THtmlTokenizer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include "scan/HtmlTokenizer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Like QString::fromUtf8, but a leading byte order mark stays.
QString Utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// Tokens in the suite's form; neighbouring characters joined, doctypes kept
// only as their place in the stream.
class TTokenRecorder final : public THtmlSink
{
public:
    THtmlContent StartTag(const THtmlTag &tag) override
    {
        Flush();
        QJsonObject attributes;
        for (const THtmlAttribute &a : *tag.Attributes)
            attributes.insert(Utf8(a.Name), Utf8(a.Value));
        QJsonArray token{u"StartTag"_s, Utf8(tag.Name), attributes};
        if (tag.SelfClosing)
            token.append(true);
        FTokens.append(token);
        return {};
    }
    void EndTag(QByteArrayView name) override
    {
        Flush();
        FTokens.append(QJsonArray{u"EndTag"_s, Utf8(name)});
    }
    void Text(QByteArrayView text) override { FChars.append(text); }
    void Comment(QByteArrayView data) override
    {
        Flush();
        FTokens.append(QJsonArray{u"Comment"_s, Utf8(data)});
    }
    void Doctype() override
    {
        Flush();
        FTokens.append(QJsonArray{u"DOCTYPE"_s});
    }
    QJsonArray Tokens()
    {
        Flush();
        return FTokens;
    }

private:
    void Flush()
    {
        if (FChars.isEmpty())
            return;
        FTokens.append(QJsonArray{u"Character"_s, Utf8(FChars)});
        FChars.clear();
    }

    QJsonArray FTokens;
    QByteArray FChars;
};

QString Unescape(const QString &s)
{
    static const QRegularExpression kEscape(u"\\\\u([0-9A-Fa-f]{4})"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = kEscape.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + s.mid(last);
}

bool HasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

QJsonValue UnescapeAll(const QJsonValue &v)
{
    if (v.isString())
        return Unescape(v.toString());
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(UnescapeAll(e));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(Unescape(it.key()), UnescapeAll(it.value()));
        return out;
    }
    return v;
}

QString SuiteDir()
{
    const QString beside = QStringLiteral(LUMIGRAB_HTML5LIB_TESTS) + u"/tokenizer"_s;
    if (QDir(beside).exists())
        return beside;
    const QString env = qEnvironmentVariable("LUMIGRAB_HTML5LIB_TESTS");
    return env.isEmpty() ? QString() : env + u"/tokenizer"_s;
}

// Out of scope: xmlViolation.test (its tokens follow the rules for coercing
// into an XML infoset, not the tokenizer's), the CDATA section state (only
// inside svg and math, which the scan reads as HTML) and inputs holding lone
// surrogates (no byte stream can carry them). Parse errors are not reported.
const char *const kFiles[] = {
    "test1.test",
    "test2.test",
    "test3.test",
    "test4.test",
    "entities.test",
    "namedEntities.test",
    "numericEntities.test",
    "unicodeChars.test",
    "unicodeCharsProblematic.test",
    "contentModelFlags.test",
    "escapeFlag.test",
    "domjs.test",
    "pendingSpecChanges.test",
};

THtmlState StateOf(const QString &name, bool &known)
{
    known = true;
    if (name == u"Data state"_s)
        return THtmlState::Data;
    if (name == u"RCDATA state"_s)
        return THtmlState::RcData;
    if (name == u"RAWTEXT state"_s)
        return THtmlState::RawText;
    if (name == u"Script data state"_s)
        return THtmlState::ScriptData;
    if (name == u"PLAINTEXT state"_s)
        return THtmlState::PlainText;
    known = false;
    return THtmlState::Data;
}

class Html5libTokenizer : public testing::TestWithParam<const char *>
{
};

TEST_P(Html5libTokenizer, CasesInScopePass)
{
    const QString dir = SuiteDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "html5lib-tests not found beside the source tree; set LUMIGRAB_HTML5LIB_TESTS";
    QFile file(dir + u'/' + QString::fromLatin1(GetParam()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QJsonArray tests = QJsonDocument::fromJson(file.readAll())[u"tests"_s].toArray();
    ASSERT_FALSE(tests.isEmpty());

    int run = 0;
    for (const QJsonValue &test : tests) {
        const bool doubleEscaped = test[u"doubleEscaped"_s].toBool();
        QString input = test[u"input"_s].toString();
        QJsonValue expectedValue = test[u"output"_s];
        if (doubleEscaped) {
            input = Unescape(input);
            expectedValue = UnescapeAll(expectedValue);
        }
        if (HasLoneSurrogate(input))
            continue;
        // The input stream's preprocessing: every CR LF and CR becomes LF.
        input.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        const QByteArray bytes = input.toUtf8();

        QJsonArray expected;
        for (const QJsonValue &token : expectedValue.toArray()) {
            if (token[0].toString() == u"DOCTYPE"_s)
                expected.append(QJsonArray{u"DOCTYPE"_s});
            else
                expected.append(token);
        }
        QJsonArray states = test[u"initialStates"_s].toArray();
        if (states.isEmpty())
            states.append(u"Data state"_s);
        for (const QJsonValue &stateName : states) {
            bool known = false;
            const THtmlState state = StateOf(stateName.toString(), known);
            if (!known)
                continue;
            TTokenRecorder recorder;
            THtmlTokenizer tokenizer(recorder);
            tokenizer.SetDataText(true);
            tokenizer.Run(bytes, state, test[u"lastStartTag"_s].toString().toUtf8());
            const QJsonArray got = recorder.Tokens();
            ++run;
            EXPECT_EQ(got, expected) << test[u"description"_s].toString().toStdString() << " ["
                                     << stateName.toString().toStdString() << "]\n  input: " << bytes.toStdString()
                                     << "\n  want: "
                                     << QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString()
                                     << "\n  got:  " << QJsonDocument(got).toJson(QJsonDocument::Compact).toStdString();
        }
    }
    EXPECT_GT(run, 0);
}

INSTANTIATE_TEST_SUITE_P(Suite, Html5libTokenizer, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<const char *> &param) {
                             return QString::fromLatin1(param.param).section(u'.', 0, 0).toStdString();
                         });

} // namespace
