/*
 * Keeps two process-wide lists: the structs that declared their slots, by owner name, and the
 * installed instances, each with a function that builds its shape on demand. Entries are added
 * through declare and install, and withdraw takes an instance out by its id. Readers get copies.
 */
#include "platform/SeamSlots.h"

#include <algorithm>

namespace SeamSlots {

namespace {

// Filled during static initialisation, from many translation units: made on first use.
std::vector<Declared>& declaredList()
{
    static std::vector<Declared> list;
    return list;
}

struct Entry {
    int id;
    Installed installed;
};

std::vector<Entry>& installedList()
{
    static std::vector<Entry> list;
    return list;
}

} // namespace

std::string ownerOf(const char* signature)
{
    // "static const char* FillHelper::Seams::slotSignature()": the words between the return type
    // and the function's own name.
    const std::string_view text(signature);
    const std::size_t name = text.rfind("::slotSignature");
    if (name == std::string_view::npos)
        return std::string(text);
    const std::size_t space = text.rfind(' ', name);
    // With no space before the name, the owner starts at 0.
    const std::size_t from = space == std::string_view::npos ? 0 : space + 1;
    return std::string(text.substr(from, name - from));
}

bool declare(const char* signature, const char* file)
{
    std::vector<Declared>& list = declaredList();
    std::string owner = ownerOf(signature);
    // A repeated owner is dropped, so the first file recorded stays.
    const bool known
        = std::any_of(list.begin(), list.end(), [&owner](const Declared& declared) { return declared.owner == owner; });
    if (!known)
        list.push_back({std::move(owner), file});
    return true;
}

std::vector<Declared> declared()
{
    return declaredList();
}

int install(std::string where, std::function<Shape()> shape)
{
    // Ids count up from 1 and are not reused, so a stale id can't withdraw a later entry.
    static int last = 0;
    installedList().push_back({++last, {std::move(where), std::move(shape)}});
    return last;
}

void withdraw(int id)
{
    std::vector<Entry>& list = installedList();
    list.erase(
        std::remove_if(list.begin(), list.end(), [id](const Entry& entry) { return entry.id == id; }), list.end());
}

std::vector<Installed> installed()
{
    // No shape is called here; a shape that installs more entries while the caller walks this copy
    // can't invalidate its loop.
    std::vector<Installed> out;
    for (const Entry& entry : installedList())
        out.push_back(entry.installed);
    return out;
}

} // namespace SeamSlots
