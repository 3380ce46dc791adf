// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class IPrompter;

// An information box with an OK button, captioned with the text of "Hint".
void ShowHintMessage(IPrompter &prompter, const QString &text);
