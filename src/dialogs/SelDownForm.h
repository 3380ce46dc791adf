// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;
class TFolderTree;
class TSettingsStore;

// Chooses the download folder: a folder of the tree, or (check box set) none,
// which means the folder the gallery shows. Its bounds are restored when it is
// made and saved each time it closes.
class TSelDownForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSelDownForm)

public:
    // The store must outlive the form.
    TSelDownForm(QWidget *parent, TSettingsStore &store);
    ~TSelDownForm() override;

    // The gallery's current folder, selected when no download folder is set.
    void SetGalleryPath(const QString &path);
    // Empty: use the gallery's folder.
    void SetDownloadDir(const QString &dir);
    QString DownloadDir() const { return FDownloadDir; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BtnOKClick();
    void UpdateOkButton();

    TSettingsStore &FStore;
    QString FGalleryPath;
    QString FDownloadDir;
    TFolderTree *FSysTree;
    QCheckBox *FChkUseGalleryPath;
    QPushButton *FBtnOK;
};
