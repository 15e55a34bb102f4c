#pragma once
// The link buttons: quitting (after asking), and the maker's page, the game's own store page and
// the privacy policy, whose addresses are settings.

#include "platform/component.h"

#include <string>

namespace zv {

class Backfun final : public ComponentOf<Backfun> {
public:
    std::string makerPageUrl;     ///< the maker's page of games in the store
    std::string storePageUrl;     ///< the game's own page in the store, where it is rated
    std::string privacyPolicyUrl; ///< the privacy policy
    Ref<GameObject> quitQuestion; ///< asks before quitting; without it the game quits at once

    /// Asks whether to quit (or quits, without a question to ask).
    void exitgame();
    /// The maker's page of games in the store.
    void moregames();
    /// The game's own store page.
    void rategames();
    /// The privacy policy.
    void privacy();
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("makerPageUrl", makerPageUrl)("storePageUrl", storePageUrl)("privacyPolicyUrl", privacyPolicyUrl);
        v("quitQuestion", quitQuestion);
    }

private:
    void open(const std::string& address);
};

} // namespace zv
