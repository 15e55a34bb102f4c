// The link buttons and the quit button of the settings.
#include "menus/backfun.h"

#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"

#include <string>

namespace zv {

void Backfun::exitgame() {
    if (quitQuestion)
        quitQuestion->setActive(true);
    else
        device().quit();
}
void Backfun::moregames() { open(makerPageUrl); }
void Backfun::rategames() { open(storePageUrl); }
void Backfun::privacy() { open(privacyPolicyUrl); }

void Backfun::open(const std::string& address) {
    log().debug("Opening " + address);
    device().openUrl(address);
}

Operations Backfun::operations() const {
    static const Operation ops[] = {ZV_OP(Backfun, exitgame), ZV_OP(Backfun, moregames),
                                    ZV_OP(Backfun, rategames), ZV_OP(Backfun, privacy)};
    return ops;
}

} // namespace zv
