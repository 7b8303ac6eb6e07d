// The viewer's file filters as the name filters of Qt's file dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/window/file_filter.h"

namespace win {

// Qt wildcards that together match exactly the names MatchesFilterPattern accepts for
// `pattern`, also where Qt compares case-sensitively: letters become sets of both cases, and a
// trailing ".*" adds the pattern without it. Characters Qt's filter syntax cannot carry become
// "?".
QStringList QtWildcards(const std::string& pattern);

// One Qt name filter a filter entry: "description (wildcards)". With the dialog's
// HideNameFilterDetails option the user sees the description alone.
QStringList QtNameFilters(const std::vector<FileFilterEntry>& entries);

}  // namespace win
