/*
 * Turns catalogue indexes into integers in the store: one key holds the selection, and each item
 * has its own flag key. Nothing is cached here, and the setters leave saving to the caller.
 */
#include "progress/catalogue_keys.h"

#include "platform/prefs.h"
#include "progress/prefs_keys.h"

namespace zv {

void CatalogueKeys::select(Preferences& store, int index) const { store.setInt(selectedKey_, index); }

int CatalogueKeys::selected(const Preferences& store) const { return store.getInt(selectedKey_, 0); }

void CatalogueKeys::unlock(Preferences& store, int index) const { store.setInt(unlockKey(index), 1); }

bool CatalogueKeys::isUnlocked(const Preferences& store, int index) const {
    return store.getInt(unlockKey(index), keys::UnlockFallback) == 1;
}

std::string CatalogueKeys::unlockKey(int index) const { return keys::unlockKey(prefix_, index); }

} // namespace zv
