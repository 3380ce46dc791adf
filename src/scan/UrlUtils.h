// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>

// URLs stay 8-bit byte strings as found in pages: never decoded, never encoded.

// One found link; page links and file links share the record.
struct TLinkRec {
    QByteArray Url;     // absolute, letter case as found in the page
    bool Done = false;  // page: fetch attempted; file: taken by a downloader
    QByteArray Title;   // page title once the page has been fetched and parsed
    int Level = 0;      // level of the page it was found on, plus one
    int Node = -1;        // the page's row in the crawler's page tree; -1: none
    bool RobotsSkipped = false; // page: not fetched, robots.txt disallows it
};

// Ordered list of links that owns its records (their addresses never move)
// and keeps a hash index of the URLs with ASCII letter case folded beside it,
// so the "add once, letter case ignored" test does not have to walk the list.
// Records are created only by AddUniqueLink; do not change a record's Url
// after it was added.
class TLinkList {
    using TStorage = std::deque<TLinkRec>; // push_back never moves elements

public:
    using iterator = TStorage::iterator;
    using const_iterator = TStorage::const_iterator;

    TLinkList() = default;
    TLinkList(TLinkList &&) noexcept = default;
    TLinkList &operator=(TLinkList &&) noexcept = default;
    TLinkList(const TLinkList &) = delete;
    TLinkList &operator=(const TLinkList &) = delete;

    std::size_t size() const { return FItems.size(); }
    bool empty() const { return FItems.empty(); }
    TLinkRec &operator[](std::size_t i) { return FItems[i]; }
    const TLinkRec &operator[](std::size_t i) const { return FItems[i]; }
    TLinkRec &at(std::size_t i) { return FItems.at(i); }
    const TLinkRec &at(std::size_t i) const { return FItems.at(i); }
    iterator begin() { return FItems.begin(); }
    iterator end() { return FItems.end(); }
    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

    // True when a record's URL equals url, ASCII letter case ignored.
    bool Contains(QByteArrayView url) const;
    void clear();
    // Sizes the index for n links.
    void reserve(std::size_t n);

private:
    friend TLinkRec *AddUniqueLink(TLinkList *list, const QByteArray &url, int level);

    // Open addressing with linear probing; a slot holds the low half of the
    // URL's hash as a cheap pre-check and the record's index + 1 (0: empty).
    struct TSlot {
        quint32 Check = 0;
        quint32 Index = 0;
    };
    // Slot of url, or of the empty slot where it would go.
    std::size_t Find(QByteArrayView url, quint64 hash) const;
    void Grow(std::size_t minSlots);

    TStorage FItems;
    std::vector<quint64> FHashes; // hash of each record's folded URL, by index
    std::vector<TSlot> FSlots;    // power-of-two size, at most half full
    int FShift = 64;              // slot of a hash: hash >> FShift
};

// Appends a record for url (Level = level + 1) unless list is null, url is
// empty or the list holds url already (whole text, ASCII case ignored).
// Returns the new record, else nullptr.
TLinkRec *AddUniqueLink(TLinkList *list, const QByteArray &url, int level);

// ext with or without a leading dot; list in the ";jpg;png;" form, lower case.
bool IsAcceptedExt(QByteArrayView ext, QByteArrayView list);

// Pieces of a URL as the crawler and the download queue see them.
struct TUrlParts {
    QByteArray Protocol;  // "http"; empty without "://"
    QByteArray Host;      // without user information and port
    QByteArray Document;  // last path segment, no query (nor fragment when there is a protocol)
    QByteArray Extension; // ".JPG" (dot included, case kept) or empty
};

TUrlParts SplitUrl(QByteArrayView url);

// Makes link absolute against the page it was found on. Absolute http(s)
// links come back unchanged; other schemes (mailto:, javascript:) are treated
// as relative paths, which the link rules then sort out.
QByteArray ResolveUrl(QByteArrayView pageUrl, QByteArrayView link);

// url without a leading "http://" or "https://" (scheme case ignored).
QByteArray StripScheme(QByteArrayView url);

// The host text of the same-site test: StripScheme(url) up to the first "/".
// Unlike SplitUrl's Host it keeps a port and user information.
QByteArray UrlHost(QByteArrayView url);
