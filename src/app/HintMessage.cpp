// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HintMessage.h"

#include "app/Prompter.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

void ShowHintMessage(IPrompter &prompter, const QString &text)
{
    prompter.Message(GetText(u"Hint"_s, u"Hinweis"_s), text, IPrompter::Icon::Information, IPrompter::Buttons::Ok);
}
