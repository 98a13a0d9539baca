#pragma once
#include "design/controls/QNButton.h"
#include "design/tokens/QNType.h"

// A small quiet button that reads as a link, with its title as tooltip. The text-size role is
// accepted for callers that name one; every link button is the same small size.
QNButton* linkButton(const QString& title, QNType::Role size = QNType::Role::footnote, QWidget* parent = nullptr);
