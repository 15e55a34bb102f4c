#pragma once
// The link buttons: quitting, and the maker's page, another game's page and the privacy policy,
// whose addresses are settings.

#include "platform/component.h"

#include <string>

namespace zv {

class Backfun final : public ComponentOf<Backfun> {
public:
    std::string makerPageUrl;     ///< the maker's page of games in the store
    std::string otherGameUrl;     ///< another of the maker's games
    std::string privacyPolicyUrl; ///< the privacy policy

    /// Quits the application.
    void exitgame();
    /// The maker's page of games in the store.
    void moregames();
    /// The store page of another of the maker's games.
    void rategames();
    /// The privacy policy.
    void privacy();
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("makerPageUrl", makerPageUrl)("otherGameUrl", otherGameUrl)("privacyPolicyUrl", privacyPolicyUrl);
    }

private:
    void open(const std::string& address);
};

} // namespace zv
