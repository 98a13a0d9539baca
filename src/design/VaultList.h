#pragma once
// The Rariv's own small pieces on top of the kit, one to a file; this header gathers them for
// callers that use several: hover that stays right while content scrolls, the quick-find list's
// row, the bar across the top of the main window and the door, a coloured tag, a one-point
// hairline, a link-styled button and the count-up of a score ring.
#include "design/controls/LinkButton.h"
#include "design/controls/VaultLitTile.h"
#include "design/controls/VaultRowView.h"
#include "design/display/VaultChip.h"
#include "design/motion/VaultCountUp.h"
#include "design/surfaces/Hairline.h"
#include "design/surfaces/ScrollHover.h"
#include "design/windows/VaultToolbar.h"
