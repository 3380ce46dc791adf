// SPDX-License-Identifier: GPL-3.0-or-later
// ExtractLinks and the HTML tokenizer under arbitrary input: the results must
// keep their promises (levels, no duplicates, the page and file rules, a clean
// title, the largest size one of all sizes), the hash index of the link list
// must agree with the URLs, and reporting text must not change the tags.
// Input: "<page url>\0<page text>", or the page text alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QSet>

#include "scan/HtmlTokenizer.h"
#include "scan/LinkExtract.h"
#include "scan/Srcset.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

QByteArray Framed(QByteArrayView exts)
{
    if (exts.isEmpty())
        return kDefaultAcceptedExts;
    QByteArray list = exts.toByteArray();
    if (!list.startsWith(';'))
        list.prepend(';');
    if (!list.endsWith(';'))
        list.append(';');
    return list;
}

QSet<QByteArray> CheckList(const TLinkList &list, int level)
{
    QSet<QByteArray> seen;
    for (const TLinkRec &rec : list) {
        Check(!rec.Url.isEmpty());
        Check(rec.Level == level + 1);
        const QByteArray folded = rec.Url.toLower();
        Check(!seen.contains(folded));
        seen.insert(folded);
        Check(list.Contains(rec.Url.toUpper()));
    }
    return seen;
}

void CheckResult(const TExtractResult &r, QByteArrayView exts, int level)
{
    Check(r.PageLinks.size() + r.FileLinks.size() <= kMaxLinksPerPage);
    CheckList(r.PageLinks, level);
    CheckList(r.FileLinks, level);
    const QByteArray list = Framed(exts);
    for (const TLinkRec &rec : r.PageLinks) {
        const QByteArray ext = SplitUrl(rec.Url).Extension;
        Check(ext.isEmpty() || IsPageExtension(ext));
    }
    for (const TLinkRec &rec : r.FileLinks)
        Check(IsAcceptedExt(SplitUrl(rec.Url).Extension, list));
    const QByteArray &t = r.Title;
    Check(t.size() <= kMaxTitleLength);
    Check(!t.startsWith(' ') && !t.endsWith(' ') && !t.contains("  "));
    for (const char c : {'\t', '\n', '\r', '\f'})
        Check(!t.contains(c));
}

// The tags only, as one string per token.
class TTagRecorder final : public THtmlSink
{
public:
    explicit TTagRecorder(bool switchStates) : FSwitch(switchStates) {}
    THtmlContent StartTag(const THtmlTag &tag) override
    {
        QByteArray token = "<" + tag.Name.toByteArray();
        QSet<QByteArray> names;
        for (const THtmlAttribute &a : *tag.Attributes) {
            Check(!names.contains(a.Name.toByteArray()));
            names.insert(a.Name.toByteArray());
            for (const char c : a.Name)
                Check(!(c >= 'A' && c <= 'Z'));
            token += " " + a.Name.toByteArray() + "=" + a.Value.toByteArray();
        }
        Tokens.push_back(token);
        if (FSwitch && tag.Name == "script")
            return {THtmlState::ScriptData, true};
        if (FSwitch && tag.Name == "title")
            return {THtmlState::RcData, true};
        if (FSwitch && tag.Name == "style")
            return {THtmlState::RawText, false};
        return {};
    }
    void EndTag(QByteArrayView name) override { Tokens.push_back("</" + name.toByteArray()); }

    std::vector<QByteArray> Tokens;

private:
    bool FSwitch;
};

std::vector<QByteArray> Tags(QByteArrayView page, bool text, bool switchStates)
{
    TTagRecorder recorder(switchStates);
    THtmlTokenizer tokenizer(recorder);
    tokenizer.SetDataText(text);
    tokenizer.Run(page);
    return recorder.Tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray pageUrl = "http://www.example.org:8080/gallery/index.html";
    QByteArray page = input;
    const qsizetype nul = input.indexOf('\0');
    if (nul >= 0) {
        pageUrl = input.left(nul);
        page = input.mid(nul + 1);
    }
    const int level = int(size % 3);
    const char *const lists[] = {kDefaultAcceptedExts, "", "png;htm"};
    {
        const char *exts = lists[size % 3];
        const TExtractResult largest = ExtractLinks(page, pageUrl, exts, level);
        const TExtractResult all = ExtractLinks(page, pageUrl, exts, level, {true});
        CheckResult(largest, exts, level);
        CheckResult(all, exts, level);
        Check(largest.Title == all.Title);
        if (all.PageLinks.size() + all.FileLinks.size() < kMaxLinksPerPage) {
            Check(largest.PageLinks.size() == all.PageLinks.size());
            const QSet<QByteArray> every = CheckList(all.FileLinks, level);
            for (const TLinkRec &rec : largest.FileLinks)
                Check(every.contains(rec.Url.toLower()));
        }
    }
    const bool switchStates = (size & 4) != 0;
    Check(Tags(page, false, switchStates) == Tags(page, true, switchStates));
    for (const TSrcsetCandidate &c : ParseSrcset(page)) {
        Check(!c.Url.isEmpty() && !c.Url.endsWith(','));
        for (const char s : {' ', '\t', '\n', '\r', '\f'})
            Check(!c.Url.contains(s));
        Check(c.Width >= 0 && c.Density >= 0);
    }
    return 0;
}
