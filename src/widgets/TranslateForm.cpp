// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TranslateForm.h"

#include <functional>
#include <vector>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "widgets/NavBar.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char kFrameProperty[] = "lgFrame";

// One translated property of one control.
struct TText {
    QString Key;
    std::function<QString()> Get;
    std::function<void(const QString &)> Set;
};
using TTexts = std::vector<TText>;

int Tag(const QObject &object)
{
    return object.property("tag").toInt();
}

bool IsFrame(const QObject &object)
{
    return object.property(kFrameProperty).toBool();
}

// An action or menu reached from the menu bar: an item of the toolbar-style
// main menu, translated as a "caption".
bool InMenuBar(const QAction *action, int depth = 0)
{
    if (!action || depth > 16)
        return false;
    for (QObject *user : action->associatedObjects()) {
        if (qobject_cast<QMenuBar *>(user))
            return true;
        if (auto *menu = qobject_cast<QMenu *>(user); menu && InMenuBar(menu->menuAction(), depth + 1))
            return true;
    }
    return false;
}

template <typename Widget> void AddHint(TTexts &texts, const QString &name, Widget *widget)
{
    texts.push_back({name + u"_Hint"_s, [widget] { return widget->toolTip(); },
                     [widget](const QString &text) { widget->setToolTip(text); }});
}

template <typename Widget> void AddText(TTexts &texts, const QString &key, Widget *widget)
{
    texts.push_back(
        {key, [widget] { return widget->text(); }, [widget](const QString &text) { widget->setText(text); }});
}

void AddHeaders(TTexts &texts, const QString &name, QAbstractItemModel *model, int columns)
{
    for (int n = 0; n < columns; ++n) {
        texts.push_back({name + u"_Header"_s + QString::number(n),
                         [model, n] { return model->headerData(n, Qt::Horizontal).toString(); },
                         [model, n](const QString &text) { model->setHeaderData(n, Qt::Horizontal, text); }});
    }
}

// The first kind that matches decides what of the control is translated.
void Collect(QObject &object, TTexts &texts)
{
    const QString name = object.objectName();
    const int tag = Tag(object);
    if (auto *label = qobject_cast<QLabel *>(&object); label && tag == 0) {
        AddText(texts, name + u"_Text"_s, label);
        AddHint(texts, name, label);
    } else if (auto *tree = qobject_cast<QTreeView *>(&object)) {
        // A tree without a visible header (the folder trees) shows no column texts.
        if (tree->model() && !tree->isHeaderHidden())
            AddHeaders(texts, name, tree->model(), tree->model()->columnCount());
    } else if (auto *action = qobject_cast<QAction *>(&object)) {
        if (action->isSeparator())
            return;
        if (InMenuBar(action)) {
            if (tag == 0)
                AddText(texts, name + u"_Caption"_s, action);
        } else {
            AddText(texts, name + u"_Text"_s, action);
            AddHint(texts, name, action);
        }
    } else if (auto *menu = qobject_cast<QMenu *>(&object)) {
        if (tag == 0 && InMenuBar(menu->menuAction()))
            texts.push_back({name + u"_Caption"_s, [menu] { return menu->title(); },
                             [menu](const QString &text) { menu->setTitle(text); }});
    } else if (auto *group = qobject_cast<TNavBarGroup *>(&object)) {
        texts.push_back({name + u"_Caption"_s, [group] { return group->Caption(); },
                         [group](const QString &text) { group->SetCaption(text); }});
    } else if (auto *item = qobject_cast<TNavBarItem *>(&object)) {
        texts.push_back({name + u"_Caption"_s, [item] { return item->Caption(); },
                         [item](const QString &text) { item->SetCaption(text); }});
    } else if (auto *edit = qobject_cast<QLineEdit *>(&object)) {
        AddHint(texts, name, edit);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(&object)) {
        AddHint(texts, name, spin);
    } else if (auto *memo = qobject_cast<QTextEdit *>(&object)) {
        AddHint(texts, name, memo);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(&object)) {
        AddHint(texts, name, plain);
    } else if (auto *tool = qobject_cast<QToolButton *>(&object)) {
        if (tag == 0)
            AddText(texts, name + u"_Caption"_s, tool);
        AddHint(texts, name, tool);
    } else if (qobject_cast<QPushButton *>(&object) || qobject_cast<QCheckBox *>(&object) ||
               qobject_cast<QRadioButton *>(&object)) {
        auto *button = static_cast<QAbstractButton *>(&object);
        AddText(texts, name + u"_Text"_s, button);
        AddHint(texts, name, button);
    } else if (auto *box = qobject_cast<QGroupBox *>(&object)) {
        texts.push_back(
            {name + u"_Text"_s, [box] { return box->title(); }, [box](const QString &text) { box->setTitle(text); }});
        AddHint(texts, name, box);
    } else if (auto *combo = qobject_cast<QComboBox *>(&object)) {
        AddHint(texts, name, combo);
        for (int n = 0; n < combo->count(); ++n)
            texts.push_back({name + u"_Item"_s + QString::number(n), [combo, n] { return combo->itemText(n); },
                             [combo, n](const QString &text) { combo->setItemText(n, text); }});
    } else if (auto *list = qobject_cast<QListWidget *>(&object); list && tag == 0) {
        AddHint(texts, name, list);
        for (int n = 0; n < list->count(); ++n)
            texts.push_back({name + u"_Item"_s + QString::number(n), [list, n] { return list->item(n)->text(); },
                             [list, n](const QString &text) { list->item(n)->setText(text); }});
    } else if (auto *slider = qobject_cast<QSlider *>(&object)) {
        AddHint(texts, name, slider);
    } else if (auto *pages = qobject_cast<QTabWidget *>(&object)) {
        for (int n = 0; n < pages->count(); ++n) {
            const QString page = pages->widget(n)->objectName();
            if (page.isEmpty())
                continue;
            texts.push_back({name + u'_' + page, [pages, n] { return pages->tabText(n); },
                             [pages, n](const QString &text) { pages->setTabText(n, text); }});
        }
    }
}

void Walk(QObject &parent, TTexts &texts)
{
    for (QObject *child : parent.children()) {
        // Other windows and frames translate themselves.
        if (qobject_cast<QDialog *>(child) || qobject_cast<QMainWindow *>(child) || IsFrame(*child))
            continue;
        if (!child->objectName().isEmpty())
            Collect(*child, texts);
        Walk(*child, texts);
    }
}

TTexts Texts(QWidget &window)
{
    TTexts texts;
    const QString name = window.objectName();
    if (window.isWindow())
        texts.push_back({name + u"_Text"_s, [&window] { return window.windowTitle(); },
                         [&window](const QString &text) { window.setWindowTitle(text); }});
    AddHint(texts, name, &window);
    Walk(window, texts);
    return texts;
}

} // namespace

void TranslateForm(QWidget &window, bool remember)
{
    const QString section = window.objectName();
    TBabylon *babylon = Babylon();
    if (!babylon)
        return;
    for (const TText &text : Texts(window)) {
        const QString current = text.Get();
        const QString translated = babylon->Translate(section, text.Key, current);
        // Setting an unchanged text would freeze texts Qt derives (an
        // action's tool tip follows its text until one is set).
        if (translated != current)
            text.Set(translated);
    }
    if (remember)
        babylon->RememberForm(section, &window);
}

QStringList TranslationKeys(QWidget &window)
{
    QStringList keys;
    for (const TText &text : Texts(window))
        keys.append(text.Key);
    return keys;
}

QList<std::pair<QString, QString>> TranslationDefaults(QWidget &window)
{
    QList<std::pair<QString, QString>> texts;
    for (const TText &text : Texts(window))
        texts.append({text.Key, text.Get()});
    return texts;
}

void MarkAsFrame(QWidget &frame)
{
    frame.setProperty(kFrameProperty, true);
}

void InstallFormTranslator()
{
    if (TBabylon *babylon = Babylon()) {
        babylon->SetFormTranslator([](TBabylon &, QObject &form) {
            if (auto *window = qobject_cast<QWidget *>(&form))
                TranslateForm(*window, false);
        });
    }
}

QTranslator *InstallQtTranslations()
{
    if (EnglishLanguage())
        return nullptr;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(u"qtbase_de"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
