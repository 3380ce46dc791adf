// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

// The tokenizer's text states: markup, escapable raw text (title, textarea),
// raw text (style, xmp, iframe, ...), script data and plain text.
enum class THtmlState : quint8 { Data, RcData, RawText, ScriptData, PlainText };

struct THtmlAttribute {
    QByteArrayView Name;  // ASCII lower case
    QByteArrayView Value; // character references decoded
};

// A start tag as the sink sees it; the views live until the handler returns.
struct THtmlTag {
    QByteArrayView Name; // ASCII lower case
    bool SelfClosing = false;
    const std::vector<THtmlAttribute> *Attributes = nullptr;

    // The attribute of exactly that (lower-case) name, else nullptr.
    const THtmlAttribute *Find(QByteArrayView name) const;
    // Its value; empty when absent.
    QByteArrayView Value(QByteArrayView name) const;
};

// What follows a start tag: markup, or the element's raw text up to its end
// tag, reported through Text only when WantText.
struct THtmlContent {
    THtmlState State = THtmlState::Data;
    bool WantText = false;
};

class THtmlSink
{
public:
    virtual ~THtmlSink() = default;
    virtual THtmlContent StartTag(const THtmlTag &tag) = 0;
    virtual void EndTag(QByteArrayView name) = 0;
    // Text in pieces; a sink joins neighbouring pieces itself.
    virtual void Text(QByteArrayView) {}
    virtual void Comment(QByteArrayView) {}
    virtual void Doctype() {}
};

// One pass over an HTML byte string by the HTML tokenization rules, without a
// tree: the tree builder's only part here is the switch to raw text after
// script, style, title and the like, which the sink decides. Bytes are taken
// as they are (UTF-8 or any ASCII-compatible encoding); references decode to
// UTF-8. Carriage returns count as line feeds where it matters for tokens and
// are passed on unchanged in text and values.
class THtmlTokenizer
{
public:
    explicit THtmlTokenizer(THtmlSink &sink) : FSink(sink) {}

    // Text and comments of the markup state reach the sink (off: skipped unread).
    void SetDataText(bool on) { FDataText = on; }

    // state and lastStartTag start the tokenizer inside an element's text.
    void Run(QByteArrayView input, THtmlState state = THtmlState::Data, QByteArrayView lastStartTag = {});

private:
    struct TSpan {
        bool InBuffer = false;
        qsizetype Offset = 0;
        qsizetype Length = 0;
    };
    struct TPendingAttribute {
        TSpan Name;
        TSpan Value;
    };

    qsizetype DataState(qsizetype i);
    qsizetype RawTextState(qsizetype i);
    qsizetype ScriptDataState(qsizetype i);
    qsizetype TagOpen(qsizetype lt);
    qsizetype MarkupDeclaration(qsizetype i);
    qsizetype CommentState(qsizetype i);
    qsizetype BogusComment(qsizetype i);
    // Name starts at i (an ASCII letter); returns the index after the tag.
    qsizetype Tag(qsizetype i, bool endTag);
    TSpan Name(qsizetype from, qsizetype to);
    TSpan Value(qsizetype from, qsizetype to);
    QByteArrayView View(const TSpan &span) const;
    bool AddAttribute(const TSpan &name);
    void EmitTag(const TSpan &name, bool endTag, bool selfClosing);
    // An end tag of the element whose text is read starts at i (after "</").
    bool AppropriateEndTag(qsizetype i) const;
    void EmitText(qsizetype from, qsizetype to, bool replaceNul);
    void EmitComment(qsizetype from, qsizetype to);

    THtmlSink &FSink;
    bool FDataText = false;
    const char *FIn = nullptr;
    qsizetype FSize = 0;
    THtmlState FState = THtmlState::Data;
    bool FWantText = false;
    QByteArray FLastStartTag;
    QByteArray FBuffer; // names and values that are not plain slices of the input
    QByteArray FTextBuffer;
    std::vector<TPendingAttribute> FPending;
    std::vector<THtmlAttribute> FAttributes;
    std::unordered_set<std::string> FNames; // duplicate test of tags with many attributes
};
