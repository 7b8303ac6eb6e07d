/*
 * Finds a resource by id in one of the Resources tables, each with the same linear scan.
 */
#include "platform/window/resources.h"

namespace win {

namespace {
// Returns the first match, so of two entries with one id the earlier one in the table wins.
template <class T>
const T* FindById(const std::vector<T>& table, int id) {
    for (const T& entry : table) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}
}  // namespace

const DialogTemplate* Resources::FindDialogTemplate(int id) const { return FindById(dialogs, id); }

const MenuTemplate* Resources::FindMenuTemplate(int id) const { return FindById(menus, id); }

// Leaves *text unchanged when no string has the id.
bool Resources::FindString(int id, std::string* text) const {
    const StringResource* found = FindById(strings, id);
    if (found == nullptr) return false;
    *text = found->text;
    return true;
}

const IconResource* Resources::FindIcon(int id) const { return FindById(icons, id); }

}  // namespace win
