// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/HtmlTokenizer.h"

#include <cstring>

#include "scan/HtmlCharRef.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
// Past this many attributes in one tag the duplicate test uses a hash set.
constexpr std::size_t kLinearNameTest = 16;

constexpr bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}

constexpr bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool EqualsLower(const char *s, qsizetype n, const char *lower)
{
    for (qsizetype k = 0; k < n; ++k) {
        if (lower[k] == 0 || Lower(s[k]) != lower[k])
            return false;
    }
    return lower[n] == 0;
}

} // namespace

const THtmlAttribute *THtmlTag::Find(QByteArrayView name) const
{
    for (const THtmlAttribute &a : *Attributes) {
        if (a.Name == name)
            return &a;
    }
    return nullptr;
}

QByteArrayView THtmlTag::Value(QByteArrayView name) const
{
    const THtmlAttribute *a = Find(name);
    return a ? a->Value : QByteArrayView();
}

void THtmlTokenizer::Run(QByteArrayView input, THtmlState state, QByteArrayView lastStartTag)
{
    FIn = input.data();
    FSize = input.size();
    FState = state;
    FWantText = FDataText;
    FLastStartTag = lastStartTag.toByteArray();
    qsizetype i = 0;
    while (i < FSize) {
        switch (FState) {
        case THtmlState::Data:
            i = DataState(i);
            break;
        case THtmlState::RcData:
        case THtmlState::RawText:
            i = RawTextState(i);
            break;
        case THtmlState::ScriptData:
            i = ScriptDataState(i);
            break;
        case THtmlState::PlainText:
            EmitText(i, FSize, true);
            i = FSize;
            break;
        }
    }
}

qsizetype THtmlTokenizer::DataState(qsizetype i)
{
    for (;;) {
        if (!FWantText) {
            const void *lt = std::memchr(FIn + i, '<', size_t(FSize - i));
            return lt ? TagOpen(static_cast<const char *>(lt) - FIn) : FSize;
        }
        qsizetype j = i;
        while (j < FSize && FIn[j] != '<' && FIn[j] != '&')
            ++j;
        EmitText(i, j, false);
        if (j == FSize)
            return FSize;
        if (FIn[j] == '<')
            return TagOpen(j);
        FTextBuffer.clear();
        i = DecodeCharRef(QByteArrayView(FIn, FSize), j, false, FTextBuffer);
        FSink.Text(FTextBuffer);
    }
}

qsizetype THtmlTokenizer::TagOpen(qsizetype lt)
{
    qsizetype i = lt + 1;
    if (i == FSize) {
        EmitText(lt, FSize, false);
        return FSize;
    }
    const char c = FIn[i];
    if (IsAlpha(c))
        return Tag(i, false);
    if (c == '!')
        return MarkupDeclaration(i + 1);
    if (c == '/') {
        ++i;
        if (i == FSize) {
            EmitText(lt, FSize, false);
            return FSize;
        }
        if (IsAlpha(FIn[i]))
            return Tag(i, true);
        if (FIn[i] == '>')
            return i + 1;
        return BogusComment(i);
    }
    if (c == '?')
        return BogusComment(i);
    EmitText(lt, i, false);
    return i;
}

qsizetype THtmlTokenizer::MarkupDeclaration(qsizetype i)
{
    if (FSize - i >= 2 && FIn[i] == '-' && FIn[i + 1] == '-')
        return CommentState(i + 2);
    if (FSize - i >= 7 && EqualsLower(FIn + i, 7, "doctype")) {
        // Every doctype state ends at the first ">".
        const void *gt = std::memchr(FIn + i + 7, '>', size_t(FSize - i - 7));
        FSink.Doctype();
        return gt ? static_cast<const char *>(gt) - FIn + 1 : FSize;
    }
    // "<![CDATA[" too: outside foreign content it is a bogus comment.
    return BogusComment(i);
}

qsizetype THtmlTokenizer::BogusComment(qsizetype i)
{
    const void *gt = std::memchr(FIn + i, '>', size_t(FSize - i));
    const qsizetype end = gt ? static_cast<const char *>(gt) - FIn : FSize;
    EmitComment(i, end);
    return gt ? end + 1 : FSize;
}

qsizetype THtmlTokenizer::CommentState(const qsizetype start)
{
    // The comment's text is always a slice from start; the states only decide
    // where it ends and how many dashes before that end are not part of it.
    enum class TSub { Comment, EndDash, End, EndBang };
    TSub sub = TSub::Comment;
    qsizetype i = start;
    if (i == FSize || FIn[i] == '>') {
        EmitComment(start, start);
        return i == FSize ? FSize : i + 1;
    }
    if (FIn[i] == '-') {
        if (i + 1 == FSize || FIn[i + 1] == '>') {
            EmitComment(start, start);
            return i + 1 == FSize ? FSize : i + 2;
        }
        // "<!----": the two dashes are the end's, not the text's.
        if (FIn[i + 1] == '-') {
            i += 2;
            sub = TSub::End;
        } else {
            i += 1;
        }
    }
    for (;;) {
        switch (sub) {
        case TSub::Comment: {
            const void *dash = std::memchr(FIn + i, '-', size_t(FSize - i));
            if (!dash) {
                EmitComment(start, FSize);
                return FSize;
            }
            i = static_cast<const char *>(dash) - FIn + 1;
            sub = TSub::EndDash;
            break;
        }
        case TSub::EndDash:
            if (i == FSize) {
                EmitComment(start, i - 1);
                return FSize;
            }
            if (FIn[i] == '-') {
                ++i;
                sub = TSub::End;
            } else {
                sub = TSub::Comment;
            }
            break;
        case TSub::End:
            if (i == FSize) {
                EmitComment(start, i - 2);
                return FSize;
            }
            if (FIn[i] == '>') {
                EmitComment(start, i - 2);
                return i + 1;
            }
            if (FIn[i] == '!') {
                ++i;
                sub = TSub::EndBang;
            } else if (FIn[i] == '-') {
                ++i;
            } else {
                sub = TSub::Comment;
            }
            break;
        case TSub::EndBang:
            if (i == FSize) {
                EmitComment(start, i - 3);
                return FSize;
            }
            if (FIn[i] == '>') {
                EmitComment(start, i - 3);
                return i + 1;
            }
            if (FIn[i] == '-') {
                ++i;
                sub = TSub::EndDash;
            } else {
                sub = TSub::Comment;
            }
            break;
        }
    }
}

THtmlTokenizer::TSpan THtmlTokenizer::Name(qsizetype from, qsizetype to)
{
    bool plain = true;
    for (qsizetype k = from; k < to && plain; ++k)
        plain = FIn[k] != 0 && !(FIn[k] >= 'A' && FIn[k] <= 'Z');
    if (plain)
        return {false, from, to - from};
    const qsizetype offset = FBuffer.size();
    for (qsizetype k = from; k < to; ++k) {
        if (FIn[k] == 0)
            FBuffer.append(kReplacement);
        else
            FBuffer.append(Lower(FIn[k]));
    }
    return {true, offset, FBuffer.size() - offset};
}

THtmlTokenizer::TSpan THtmlTokenizer::Value(qsizetype from, qsizetype to)
{
    const size_t n = size_t(to - from);
    if (!std::memchr(FIn + from, '&', n) && !std::memchr(FIn + from, 0, n))
        return {false, from, to - from};
    const qsizetype offset = FBuffer.size();
    // The value's end bounds the references: what follows it is a quote, a
    // space or ">", none of which a reference could take.
    const QByteArrayView text(FIn, to);
    qsizetype k = from;
    while (k < to) {
        const char c = FIn[k];
        if (c == '&') {
            k = DecodeCharRef(text, k, true, FBuffer);
        } else {
            if (c == 0)
                FBuffer.append(kReplacement);
            else
                FBuffer.append(c);
            ++k;
        }
    }
    return {true, offset, FBuffer.size() - offset};
}

QByteArrayView THtmlTokenizer::View(const TSpan &span) const
{
    return QByteArrayView((span.InBuffer ? FBuffer.constData() : FIn) + span.Offset, span.Length);
}

bool THtmlTokenizer::AddAttribute(const TSpan &name)
{
    // The first of several attributes of one name wins.
    const QByteArrayView view = View(name);
    if (FPending.size() < kLinearNameTest) {
        for (const TPendingAttribute &a : FPending) {
            if (View(a.Name) == view)
                return false;
        }
    } else {
        if (FNames.empty()) {
            for (const TPendingAttribute &a : FPending) {
                const QByteArrayView v = View(a.Name);
                FNames.emplace(v.data(), size_t(v.size()));
            }
        }
        if (!FNames.emplace(view.data(), size_t(view.size())).second)
            return false;
    }
    FPending.push_back({name, {}});
    return true;
}

qsizetype THtmlTokenizer::Tag(qsizetype i, bool endTag)
{
    FPending.clear();
    FNames.clear();
    FBuffer.clear();
    qsizetype j = i;
    while (j < FSize && !IsSpace(FIn[j]) && FIn[j] != '/' && FIn[j] != '>')
        ++j;
    if (j == FSize)
        return FSize; // a tag cut off by the end of the page is dropped
    const TSpan name = Name(i, j);
    for (;;) {
        while (j < FSize && IsSpace(FIn[j]))
            ++j;
        if (j == FSize)
            return FSize;
        if (FIn[j] == '>') {
            EmitTag(name, endTag, false);
            return j + 1;
        }
        if (FIn[j] == '/') {
            ++j;
            if (j == FSize)
                return FSize;
            if (FIn[j] == '>') {
                EmitTag(name, endTag, true);
                return j + 1;
            }
            continue;
        }
        // An attribute name takes any first character, "=" included.
        const qsizetype nameStart = j++;
        while (j < FSize && !IsSpace(FIn[j]) && FIn[j] != '/' && FIn[j] != '>' && FIn[j] != '=')
            ++j;
        if (j == FSize)
            return FSize;
        const bool added = AddAttribute(Name(nameStart, j));
        while (j < FSize && IsSpace(FIn[j]))
            ++j;
        if (j == FSize)
            return FSize;
        if (FIn[j] != '=')
            continue;
        ++j;
        while (j < FSize && IsSpace(FIn[j]))
            ++j;
        if (j == FSize)
            return FSize;
        const char c = FIn[j];
        TSpan value;
        if (c == '"' || c == '\'') {
            const void *quote = std::memchr(FIn + j + 1, c, size_t(FSize - j - 1));
            if (!quote)
                return FSize;
            const qsizetype close = static_cast<const char *>(quote) - FIn;
            value = Value(j + 1, close);
            j = close + 1;
        } else if (c == '>') {
            EmitTag(name, endTag, false);
            return j + 1;
        } else {
            const qsizetype start = j;
            while (j < FSize && !IsSpace(FIn[j]) && FIn[j] != '>')
                ++j;
            if (j == FSize)
                return FSize;
            value = Value(start, j);
        }
        if (added)
            FPending.back().Value = value;
    }
}

void THtmlTokenizer::EmitTag(const TSpan &name, bool endTag, bool selfClosing)
{
    if (endTag) {
        FSink.EndTag(View(name));
        FState = THtmlState::Data;
        FWantText = FDataText;
        return;
    }
    FAttributes.clear();
    for (const TPendingAttribute &a : FPending)
        FAttributes.push_back({View(a.Name), View(a.Value)});
    const THtmlTag tag{View(name), selfClosing, &FAttributes};
    const THtmlContent content = FSink.StartTag(tag);
    FState = content.State;
    if (FState == THtmlState::Data) {
        FWantText = FDataText;
    } else {
        FWantText = content.WantText;
        FLastStartTag = tag.Name.toByteArray();
    }
}

bool THtmlTokenizer::AppropriateEndTag(qsizetype i) const
{
    const qsizetype n = FLastStartTag.size();
    if (n == 0 || FSize - i <= n)
        return false;
    for (qsizetype k = 0; k < n; ++k) {
        if (!IsAlpha(FIn[i + k]) || Lower(FIn[i + k]) != FLastStartTag[k])
            return false;
    }
    const char c = FIn[i + n];
    return IsSpace(c) || c == '/' || c == '>';
}

qsizetype THtmlTokenizer::RawTextState(qsizetype i)
{
    const bool references = FState == THtmlState::RcData && FWantText;
    qsizetype textStart = i;
    for (;;) {
        qsizetype j = i;
        if (references) {
            while (j < FSize && FIn[j] != '<' && FIn[j] != '&')
                ++j;
        } else {
            const void *lt = std::memchr(FIn + i, '<', size_t(FSize - i));
            j = lt ? static_cast<const char *>(lt) - FIn : FSize;
        }
        if (j == FSize) {
            EmitText(textStart, FSize, true);
            return FSize;
        }
        if (FIn[j] == '&') {
            EmitText(textStart, j, true);
            FTextBuffer.clear();
            i = textStart = DecodeCharRef(QByteArrayView(FIn, FSize), j, false, FTextBuffer);
            FSink.Text(FTextBuffer);
            continue;
        }
        if (j + 1 < FSize && FIn[j + 1] == '/' && AppropriateEndTag(j + 2)) {
            EmitText(textStart, j, true);
            return Tag(j + 2, true);
        }
        i = j + 1;
    }
}

qsizetype THtmlTokenizer::ScriptDataState(qsizetype i)
{
    // Inside "<!--" a "<script" opens a nested script whose "</script" does
    // not end the outer one; the text itself passes through unchanged.
    enum class TSub { Plain, Escaped, EscapedDash, EscapedDashDash, Double, DoubleDash, DoubleDashDash };
    TSub sub = TSub::Plain;
    const qsizetype textStart = i;
    const auto endTagAt = [&](qsizetype lt) {
        return lt + 1 < FSize && FIn[lt + 1] == '/' && AppropriateEndTag(lt + 2);
    };
    const auto isTagEnd = [](char c) { return IsSpace(c) || c == '/' || c == '>'; };
    while (i < FSize) {
        switch (sub) {
        case TSub::Plain: {
            const void *lt = std::memchr(FIn + i, '<', size_t(FSize - i));
            if (!lt) {
                i = FSize;
                break;
            }
            const qsizetype j = static_cast<const char *>(lt) - FIn;
            if (endTagAt(j)) {
                EmitText(textStart, j, true);
                return Tag(j + 2, true);
            }
            i = j + 1;
            if (FSize - i >= 3 && FIn[i] == '!' && FIn[i + 1] == '-' && FIn[i + 2] == '-') {
                i += 3;
                sub = TSub::EscapedDashDash;
            }
            break;
        }
        case TSub::Escaped:
        case TSub::Double: {
            const bool escaped = sub == TSub::Escaped;
            qsizetype j = i;
            while (j < FSize && FIn[j] != '-' && FIn[j] != '<')
                ++j;
            if (j == FSize) {
                i = FSize;
                break;
            }
            if (FIn[j] == '-') {
                i = j + 1;
                sub = escaped ? TSub::EscapedDash : TSub::DoubleDash;
                break;
            }
            if (escaped && endTagAt(j)) {
                EmitText(textStart, j, true);
                return Tag(j + 2, true);
            }
            // "<script" opens, "</script" closes the nested script.
            const qsizetype k = escaped ? j + 1 : j + 2;
            if (escaped ? (k < FSize && IsAlpha(FIn[k])) : (j + 1 < FSize && FIn[j + 1] == '/')) {
                qsizetype m = k;
                while (m < FSize && IsAlpha(FIn[m]))
                    ++m;
                if (m == FSize) {
                    i = FSize;
                    break;
                }
                if (isTagEnd(FIn[m])) {
                    const bool script = EqualsLower(FIn + k, m - k, "script");
                    sub = script == escaped ? TSub::Double : TSub::Escaped;
                    i = m + 1;
                } else {
                    i = m;
                }
            } else {
                i = j + 1;
            }
            break;
        }
        case TSub::EscapedDash:
        case TSub::DoubleDash: {
            const bool escaped = sub == TSub::EscapedDash;
            const char c = FIn[i];
            if (c == '-') {
                ++i;
                sub = escaped ? TSub::EscapedDashDash : TSub::DoubleDashDash;
            } else {
                if (c != '<')
                    ++i;
                sub = escaped ? TSub::Escaped : TSub::Double;
            }
            break;
        }
        case TSub::EscapedDashDash:
        case TSub::DoubleDashDash: {
            const bool escaped = sub == TSub::EscapedDashDash;
            const char c = FIn[i];
            if (c == '-') {
                ++i;
            } else if (c == '>') {
                ++i;
                sub = TSub::Plain;
            } else {
                if (c != '<')
                    ++i;
                sub = escaped ? TSub::Escaped : TSub::Double;
            }
            break;
        }
        }
    }
    EmitText(textStart, FSize, true);
    return FSize;
}

void THtmlTokenizer::EmitText(qsizetype from, qsizetype to, bool replaceNul)
{
    if (!FWantText || from >= to)
        return;
    if (!replaceNul) {
        FSink.Text(QByteArrayView(FIn + from, to - from));
        return;
    }
    while (from < to) {
        const void *nul = std::memchr(FIn + from, 0, size_t(to - from));
        const qsizetype end = nul ? static_cast<const char *>(nul) - FIn : to;
        if (end > from)
            FSink.Text(QByteArrayView(FIn + from, end - from));
        if (!nul)
            return;
        FSink.Text(QByteArrayView(kReplacement));
        from = end + 1;
    }
}

void THtmlTokenizer::EmitComment(qsizetype from, qsizetype to)
{
    if (!FDataText)
        return;
    FTextBuffer.clear();
    for (qsizetype k = from; k < to; ++k) {
        if (FIn[k] == 0)
            FTextBuffer.append(kReplacement);
        else
            FTextBuffer.append(FIn[k]);
    }
    FSink.Comment(FTextBuffer);
}
