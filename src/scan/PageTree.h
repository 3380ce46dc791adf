// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

struct TLinkRec;

// How the crawler shows its pages. The window's tree view and the command
// line's report implement it; the crawler stores the returned row handle in
// TLinkRec::Node and hands it back for every later change of that row.
class IPageTree
{
public:
    using TRow = void *;

    virtual ~IPageTree() = default;

    virtual void Clear() = 0;
    // Appends a row for `link` under `parent` (nullptr: top level).
    virtual TRow AddRow(TRow parent, TLinkRec &link) = 0;
    // The link's Done or Title changed: redraw the row's texts.
    virtual void RepaintRow(TRow row) = 0;
    virtual void Expand(TRow row) = 0;
    virtual void Collapse(TRow row) = 0;
    virtual void Select(TRow row) = 0;
    virtual void ScrollIntoView(TRow row) = 0; // centred
    virtual TRow SelectedRow() const = 0;
    // A text drawn over the tree area until its next repaint ("Error 500").
    virtual void ShowTransientText(const QString &text) = 0;
};

// Row texts of the three columns "Url", "Page Title" and "Status".
QString PageTreeUrlText(const QByteArray &url);
QString PageTreeTitleText(const TLinkRec &link);
QString PageTreeStatusText(const TLinkRec &link);

// A page tree without a view: keeps the rows and their parents. Used by the
// command-line tool for its report and by tests.
class TPageTreeModel final : public IPageTree
{
public:
    struct TRowRec {
        TLinkRec *Link = nullptr;
        TRowRec *Parent = nullptr;
        bool Expanded = false;
    };

    void Clear() override;
    TRow AddRow(TRow parent, TLinkRec &link) override;
    void RepaintRow(TRow) override {}
    void Expand(TRow row) override;
    void Collapse(TRow row) override;
    void Select(TRow row) override { FSelected = static_cast<TRowRec *>(row); }
    void ScrollIntoView(TRow) override {}
    TRow SelectedRow() const override { return FSelected; }
    void ShowTransientText(const QString &text) override { FTransientText = text; }

    // Rows in the order they were added.
    const std::vector<std::unique_ptr<TRowRec>> &Rows() const { return FRows; }
    static const TRowRec *Row(TRow row) { return static_cast<const TRowRec *>(row); }
    const QString &TransientText() const { return FTransientText; }

private:
    std::vector<std::unique_ptr<TRowRec>> FRows;
    TRowRec *FSelected = nullptr;
    QString FTransientText;
};
