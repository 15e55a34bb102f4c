#pragma once
// The link buttons: quitting, and the maker's page, another game's page and the privacy policy,
// whose addresses are settings.

#include "platform/component.h"

#include <string>

namespace zv {

class Backfun final : public ComponentOf<Backfun> {
public:
    void exitgame();
    /// The maker's page of games in the store.
    void moregames();
    /// The store page of another of the maker's games.
    void rategames();
    /// The privacy policy.
    void privacy();
    Operations operations() const override;

private:
    void open(const std::string& address);
};

} // namespace zv
