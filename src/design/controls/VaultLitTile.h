#pragma once

// A tile that lights up inside a selected row (the initial tiles of the list).
class VaultLitTile {
public:
    virtual ~VaultLitTile() = default;
    virtual bool isLit() const = 0;
    virtual void setLit(bool lit) = 0;
};
