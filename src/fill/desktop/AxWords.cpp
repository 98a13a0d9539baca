/*
 * Decides what kind of element an AxInfo describes from its role and, for text, its single-line
 * state. The functions keep no state and judge just the snapshot they are handed. Some build on
 * others, so a change to isTextField also changes what isClickable accepts.
 */
#include "fill/desktop/AxWords.h"

#include <QStringList>

namespace AxWords {

bool isTextField(const AxInfo& info)
{
    return info.role == AxRole::entry || (info.role == AxRole::text && info.states.testFlag(AxState::singleLine));
}

bool isPasswordBox(const AxInfo& info)
{
    return info.role == AxRole::passwordText;
}

bool isComboBox(const AxInfo& info)
{
    return info.role == AxRole::comboBox;
}

bool isFieldRole(const AxInfo& info)
{
    // TEXT passes here whether or not it is single-line, so a focused text area is a field
    // although isTextField refuses it.
    return info.role == AxRole::entry || info.role == AxRole::text || isPasswordBox(info) || isComboBox(info);
}

bool isWebArea(const AxInfo& info)
{
    return info.role == AxRole::documentWeb;
}

bool isToolbar(const AxInfo& info)
{
    return info.role == AxRole::toolBar;
}

bool isPageText(const AxInfo& info)
{
    switch (info.role) {
    case AxRole::staticText:
    case AxRole::label:
    case AxRole::pushButton:
    case AxRole::toggleButton:
    case AxRole::link:
        return true;
    default:
        return false;
    }
}

bool isClickable(const AxInfo& info)
{
    switch (info.role) {
    case AxRole::pushButton:
    case AxRole::toggleButton:
    case AxRole::pushButtonMenu:
    case AxRole::link:
    case AxRole::checkBox:
    case AxRole::radioButton:
    case AxRole::comboBox:
    case AxRole::passwordText:
    case AxRole::slider:
    case AxRole::spinButton:
    case AxRole::pageTabList:
        return true;
    default:
        return isTextField(info);
    }
}

bool isWindow(const AxInfo& info)
{
    return info.role == AxRole::frame || info.role == AxRole::window || info.role == AxRole::dialog;
}

QStringList fieldWords(const AxInfo& info)
{
    // The last entry holds the place of the help text, so the list has five entries whatever is
    // missing.
    return {info.description, info.name, info.attributes.value(QStringLiteral("placeholder-text")),
        info.attributes.value(QStringLiteral("id")), QString()};
}

} // namespace AxWords
