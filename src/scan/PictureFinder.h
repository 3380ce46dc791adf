// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "scan/HtmlTokenizer.h"
#include "scan/UrlUtils.h"

// Links taken from one page at most; a hostile page cannot fill the memory
// with millions of them.
inline constexpr std::size_t kMaxLinksPerPage = 100'000;
// Longest title kept, in bytes.
inline constexpr qsizetype kMaxTitleLength = 4096;

struct TExtractOptions {
    // Every size of a picture (all srcset candidates, src, lazy-loading
    // attributes, the sources of a picture element) instead of the largest.
    bool AllSizes = false;

    bool operator==(const TExtractOptions &) const = default;
};

struct TExtractResult {
    QByteArray Title;
    TLinkList FileLinks;
    TLinkList PageLinks;
};

// A document extension (dot included) that makes a link a page: .html, .htm,
// .shtm, .shtml, .php, .asp, .php3, .xml, letter case exact.
bool IsPageExtension(QByteArrayView ext);

// Turns the tags of a page into its title, page links and file links; fed by
// the tokenizer (or any other parser that delivers tags in page order).
class TPictureFinder final : public THtmlSink
{
public:
    // exts: accepted extensions in the ";jpg;png;" form (empty: the default
    // list); level: the records get level + 1.
    TPictureFinder(QByteArrayView pageUrl, QByteArrayView exts, int level, const TExtractOptions &options);

    THtmlContent StartTag(const THtmlTag &tag) override;
    void EndTag(QByteArrayView name) override;
    void Text(QByteArrayView text) override;

    // Ends what the page left open and hands out the result.
    TExtractResult Finish();

private:
    // The sizes of one picture found so far; the largest is kept.
    struct TPicture {
        bool Open = false; // inside a picture element
        QByteArray WidthUrl;
        qint64 Width = 0;
        QByteArray DensityUrl;
        double Density = -1;
        QByteArray SrcUrl;
        int SrcRank = -1;
    };
    enum class TCollect : quint8 { None, Title, Style };

    // The absolute http(s) address of a link value, else empty.
    QByteArray Absolute(QByteArrayView value) const;
    bool IsAcceptedFile(const QByteArray &url) const;
    void AddPage(const QByteArray &url);
    void AddFile(const QByteArray &url);
    void AnchorLink(QByteArrayView value);
    void FrameLink(QByteArrayView value);
    void FileLink(QByteArrayView value);
    // rank orders the single-address attributes: src < lazy < high-resolution.
    void PictureSrc(QByteArrayView value, int rank);
    void PictureSrcset(QByteArrayView value);
    void ClosePicture();
    void Image(const THtmlTag &tag);
    void Source(const THtmlTag &tag);
    void Link(const THtmlTag &tag);
    void Meta(const THtmlTag &tag);
    void CssUrls(QByteArrayView css);
    bool Full() const;

    QByteArray FPageUrl;
    QByteArray FBase;
    bool FBaseSeen = false;
    QByteArray FExts;
    int FLevel;
    TExtractOptions FOptions;
    TPicture FPicture;
    TCollect FCollect = TCollect::None;
    bool FTitleSeen = false;
    bool FTitleSpace = false; // whitespace waits to be written before the next word
    QByteArray FStyle;
    TExtractResult FOut;
};
