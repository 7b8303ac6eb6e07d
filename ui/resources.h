// The viewer's resources: the two dialog templates, the menu bar, the window-menu string and the
// two icon groups, as the table the window platform is given at construction.
#pragma once

#include "platform/window/resources.h"

const win::Resources& ViewerResources();
