// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "scan/HttpTransfer.h"

// Why a transfer gave no complete answer, in the window's language (German
// built in). The English wording of HttpTransfer stays for logs and reports.
QString TransferFailureText(TTransferError error);

// An HTTP error answer in the window's language, e.g. "not found (404)";
// the server's own reason phrase is not shown, it may be in any language.
QString HttpStatusText(int status);
