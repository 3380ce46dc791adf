// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class IPrompter;
class QLabel;
class QPixmap;
class QToolButton;

// The about box: the product picture (a click opens the web site), the
// version and the vendor's notice. Its texts are not translated.
class TInfoForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TInfoForm)

public:
    static inline const QString kVersion = QStringLiteral("1.20");

    // The prompter opens the web site; it must outlive the form.
    TInfoForm(QWidget *parent, IPrompter &prompter, const QString &webSiteUrl = {});
    ~TInfoForm() override;

    // The address the picture opens (the English or German site).
    void SetWebSiteUrl(const QString &url) { FWebSiteUrl = url; }
    QString WebSiteUrl() const { return FWebSiteUrl; }
    void SetPicture(const QPixmap &picture);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ImageClick();

    IPrompter &FPrompter;
    QString FWebSiteUrl;
    QToolButton *FImage;
    QLabel *FLVersion;
};
