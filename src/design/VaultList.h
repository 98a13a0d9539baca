#pragma once
// The Rariv's own small pieces on top of the kit, one to a file; this header gathers them for
// callers that use several: hover that stays right while content scrolls, the quick-find list's
// row, the bar across the top of the main window and the door, a coloured tag, a one-point
// hairline, a link-styled button and the count-up of a score ring.
#include "design/Hairline.h"
#include "design/LinkButton.h"
#include "design/ScrollHover.h"
#include "design/VaultChip.h"
#include "design/VaultCountUp.h"
#include "design/VaultLitTile.h"
#include "design/VaultRowView.h"
#include "design/VaultToolbar.h"
