// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for user name and password when a page is protected. It names the
// server that asks, and starts with both fields empty each time it is shown.
class TPasswordForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPasswordForm)

public:
    explicit TPasswordForm(QWidget *parent = nullptr);
    ~TPasswordForm() override;

    // Shows the prompt for the server of `url` (an address or a bare host).
    // `user` and `password` take the two fields; true when confirmed with OK.
    bool Ask(const QString &url, QString &user, QString &password);

    // The server shown: host and port of an address, without any user part.
    static QString HostOf(const QString &url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *FHost;
    QLabel *FHint;
    QString FLastConfirmedUrl;
    QLineEdit *FUsername;
    QLineEdit *FPassword;
};
