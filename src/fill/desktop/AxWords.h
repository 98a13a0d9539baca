#pragma once
// The one table between filling's words for other programs' elements and what AT-SPI calls them.
// Filling's rules speak of text fields, password boxes, web areas, toolbars and clickable controls;
// this is where each of those is decided from an element's role and states.
//
//   text field      ENTRY, or TEXT that is single-line
//   password box    PASSWORD_TEXT
//   text area       TEXT that is not single-line (never a box to fill)
//   combo box       COMBO_BOX
//   web area        DOCUMENT_WEB (a frame's document is one too)
//   toolbar         TOOL_BAR
//   page text       STATIC, LABEL, PUSH_BUTTON, TOGGLE_BUTTON, LINK
//   clickable       buttons (PUSH_BUTTON, TOGGLE_BUTTON, PUSH_BUTTON_MENU), LINK, CHECK_BOX,
//                   RADIO_BUTTON, COMBO_BOX, the text fields and password boxes, SLIDER,
//                   SPIN_BUTTON, PAGE_TAB_LIST
//   field words     description, name, the attributes "placeholder-text" and "id" (a help text
//                   has no counterpart)
//   page address    the document attribute "DocURL" (Firefox, WebKit), else "URI" (Chromium)
#include "platform_gui/fill/Accessibility.h"

#include <QString>
#include <QStringList>

namespace AxWords {

inline constexpr const char16_t* pageAddress[] = {u"DocURL", u"URI"};

// One of the four roles a focused field may have: text field, password box, text area, combo box.
bool isFieldRole(const AxInfo& info);
bool isTextField(const AxInfo& info);
bool isPasswordBox(const AxInfo& info);
bool isComboBox(const AxInfo& info);
bool isWebArea(const AxInfo& info);
bool isToolbar(const AxInfo& info);
// Elements whose words count as text shown on a page.
bool isPageText(const AxInfo& info);
bool isClickable(const AxInfo& info);
bool isWindow(const AxInfo& info);

// The field words in their order, an unreadable one as the empty text: description, name,
// placeholder, id, help.
QStringList fieldWords(const AxInfo& info);

} // namespace AxWords
