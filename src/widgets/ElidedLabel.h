// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A one-line plain-text label that shortens a long text with an ellipsis in
// the middle (where a path keeps its start and its end) and shows the whole
// text as its hint.
class TElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TElidedLabel)

public:
    explicit TElidedLabel(QWidget *parent = nullptr);

    void SetFullText(const QString &text);
    const QString &FullText() const { return FFull; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Elide();

    QString FFull;
};
