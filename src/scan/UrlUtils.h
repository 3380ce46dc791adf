// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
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
    void *Node = nullptr; // the page's row in the crawler's page tree (not owned)
};

// Ordered list of links that owns its records (their addresses never move) and
// keeps the lower-cased URLs in a hash beside it, so the "add once, letter case
// ignored" test does not have to walk the list. Records are created only by
// AddUniqueLink; do not change a record's Url after it was added.
class TLinkList {
    using TStorage = std::vector<std::unique_ptr<TLinkRec>>;

public:
    // Iterates the records themselves (TLinkRec &), not the owning pointers.
    template <typename TRec, typename TBase>
    class TIter {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TLinkRec;
        using difference_type = std::ptrdiff_t;
        using pointer = TRec *;
        using reference = TRec &;

        TIter() = default;
        explicit TIter(TBase it) : FIt(it) {}
        reference operator*() const { return **FIt; }
        pointer operator->() const { return FIt->get(); }
        TIter &operator++() { ++FIt; return *this; }
        TIter operator++(int) { TIter old = *this; ++FIt; return old; }
        TIter &operator--() { --FIt; return *this; }
        TIter operator--(int) { TIter old = *this; --FIt; return old; }
        TIter &operator+=(difference_type n) { FIt += n; return *this; }
        TIter &operator-=(difference_type n) { FIt -= n; return *this; }
        TIter operator+(difference_type n) const { return TIter(FIt + n); }
        TIter operator-(difference_type n) const { return TIter(FIt - n); }
        difference_type operator-(const TIter &other) const { return FIt - other.FIt; }
        reference operator[](difference_type n) const { return *FIt[n]; }
        bool operator==(const TIter &other) const = default;
        auto operator<=>(const TIter &other) const = default;

    private:
        TBase FIt{};
    };
    using iterator = TIter<TLinkRec, TStorage::iterator>;
    using const_iterator = TIter<const TLinkRec, TStorage::const_iterator>;

    TLinkList() = default;
    TLinkList(TLinkList &&) noexcept = default;
    TLinkList &operator=(TLinkList &&) noexcept = default;
    TLinkList(const TLinkList &) = delete;
    TLinkList &operator=(const TLinkList &) = delete;

    std::size_t size() const { return FItems.size(); }
    bool empty() const { return FItems.empty(); }
    TLinkRec &operator[](std::size_t i) { return *FItems[i]; }
    const TLinkRec &operator[](std::size_t i) const { return *FItems[i]; }
    TLinkRec &at(std::size_t i) { return *FItems.at(i); }
    const TLinkRec &at(std::size_t i) const { return *FItems.at(i); }
    iterator begin() { return iterator(FItems.begin()); }
    iterator end() { return iterator(FItems.end()); }
    const_iterator begin() const { return const_iterator(FItems.begin()); }
    const_iterator end() const { return const_iterator(FItems.end()); }

    // True when a record's URL equals url, ASCII letter case ignored.
    bool Contains(QByteArrayView url) const;
    void clear();
    void reserve(std::size_t n);

private:
    friend TLinkRec *AddUniqueLink(TLinkList *list, const QByteArray &url, int level);
    TStorage FItems;
    QSet<QByteArray> FKeys; // lower-cased URLs of FItems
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
