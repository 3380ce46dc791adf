// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTranslator;

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Translates a window (a dialog, the main window or a frame) through the
// language file: the section is the window's object name, each key a
// control's object name plus a suffix by the control's kind (BtnStart_Text,
// VTList_Header2, NavItemBatch_Caption, PageControl_TabScan, ...). The
// current text is the default. Controls of frames placed on the window and
// other windows it owns are left out; frames translate themselves. With
// `remember` the window is translated again when the language changes.
void TranslateForm(QWidget &window, bool remember);

// Every key (without the language letter) that TranslateForm looks up for
// the window, in the order it does.
QStringList TranslationKeys(QWidget &window);
// The same keys, each with the window's current text (the built-in one until
// the window is translated).
QList<std::pair<QString, QString>> TranslationDefaults(QWidget &window);

// Gives a control its name, the key of its texts, and a tag where the
// translation should pass it by (see TranslateForm).
template <typename T> T *Named(T *object, const QString &name, int tag = 0)
{
    object->setObjectName(name);
    if (tag)
        object->setProperty("tag", tag);
    return object;
}

// Marks a widget as a frame: the windows that hold it skip its controls.
void MarkAsFrame(QWidget &frame);

// Lets the text lookup translate remembered windows again on SetLanguage.
void InstallFormTranslator();

// Qt's own dialogs and buttons (file dialogs, message box buttons) in the
// window's language: Debian's German Qt translations unless the English
// language file is in use. Returns the installed translator (owned by the
// application), null when English or when the translations are missing.
QTranslator *InstallQtTranslations();
