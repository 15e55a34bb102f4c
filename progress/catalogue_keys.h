#pragma once
// The store side of a cosmetics catalogue: which item is selected and which are unlocked. Both
// catalogues use this with their own key names, so they never share a key.

#include <string>
#include <string_view>

namespace zv {

class Preferences;

class CatalogueKeys {
public:
    /// `prefix` starts every unlock flag's key; `selectedKey` holds the selected index.
    CatalogueKeys(std::string_view prefix, std::string_view selectedKey)
        : prefix_(prefix), selectedKey_(selectedKey) {}

    /// Stores `index` as the selection; no range or unlock test.
    void select(Preferences& store, int index) const;
    /// The stored selection, 0 when none is stored.
    int selected(const Preferences& store) const;
    /// Stores the unlock flag of `index` as 1.
    void unlock(Preferences& store, int index) const;
    /// Whether the flag of `index` is stored as exactly 1.
    bool isUnlocked(const Preferences& store, int index) const;
    /// The key of the unlock flag of `index`: the prefix and the index in plain decimal.
    std::string unlockKey(int index) const;
    /// The key of the selected index.
    const std::string& selectedKey() const { return selectedKey_; }

private:
    std::string prefix_;
    std::string selectedKey_; ///< kept as a string: read every frame, so no copy is made
};

} // namespace zv
