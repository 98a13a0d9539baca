#pragma once
// What the main window's list can show: a fixed view of the vault (everything, favourites, the
// Security check, the Trash…) or a view derived from the items themselves (a kind, a brand, a
// project, an app's space, a category, a smart list). Compared by case and payload; never stored.
#include "core/records/VaultRecord.h"

#include <QString>

struct Shelf {
    enum class Case {
        provider, // an API-key provider's name
        brand,
        kind,
        place,
        project,
        app, // the tag of a connected app, which is also its space's name
        category, // a VaultCategory raw value
        smart, // a VaultSmartList key
        overview,
        everything,
        favourites,
        family,
        shared,
        links,
        requests,
        health,
        trash,
        macTrash,
    };

    Case which = Case::everything;
    QString text; // the payload of provider, brand, project, app, category and smart
    VaultRecord::Kind kind = VaultRecord::Kind::login; // the payload of kind
    VaultRecord::Place place = VaultRecord::Place::home; // the payload of place

    static Shelf provider(const QString& name) { return {Case::provider, name}; }
    static Shelf brand(const QString& name) { return {Case::brand, name}; }
    static Shelf ofKind(VaultRecord::Kind k)
    {
        Shelf s {Case::kind};
        s.kind = k;
        return s;
    }
    static Shelf ofPlace(VaultRecord::Place p)
    {
        Shelf s {Case::place};
        s.place = p;
        return s;
    }
    static Shelf project(const QString& name) { return {Case::project, name}; }
    static Shelf app(const QString& tag) { return {Case::app, tag}; }
    static Shelf category(const QString& raw) { return {Case::category, raw}; }
    static Shelf smart(const QString& key) { return {Case::smart, key}; }
    static Shelf fixed(Case which) { return {which}; }

    // True for the cases without a payload (overview … macTrash).
    bool isFixed() const { return which >= Case::overview; }
    // The shelves on which the kind segments apply.
    bool isChipShelf() const;

    QString title() const;
    QString symbol() const;

    bool operator==(const Shelf& other) const;
};
