// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTimer>
#include <QTreeView>

class QFileSystemModel;

// The folders of the file system as a tree below "/": folders only, hidden
// ones left out, nothing renamed or moved from here. Folders are read as they
// are expanded; SetPath follows a path down while its folders load.
class TFolderTree final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFolderTree)

public:
    explicit TFolderTree(QWidget *parent = nullptr);
    ~TFolderTree() override;

    // Selects the folder and scrolls it into view, expanding its parents.
    // False (and nothing selected) when it is not a folder the tree shows.
    bool SetPath(const QString &path);
    // The selected folder without a trailing "/" ("/" for the root); empty
    // when none is selected.
    QString CurrentPath() const;

    QFileSystemModel &Model() const { return *FModel; }

Q_SIGNALS:
    // The selected folder changed, by the user or by SetPath; empty for none.
    void CurrentPathChanged(const QString &path);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ScrollToPending();

    QFileSystemModel *FModel;
    // The folder SetPath chose, kept in view while folders are read in and
    // sorted around it, until the user moves the view or the selection.
    QString FPendingPath;
    QTimer FScrollTimer;
};
