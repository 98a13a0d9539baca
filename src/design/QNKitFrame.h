#pragma once
// The standard frame the kit gives the maker's apps: the whole menu bar, a toolbar band at the
// top of a window, and the overline header of a group, one class to a file; this header gathers
// them for callers that use the whole frame.
#include "design/controls/QNSectionHeader.h"
#include "design/windows/QNMainMenu.h"
#include "design/windows/QNToolbar.h"
