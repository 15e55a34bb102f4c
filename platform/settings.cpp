/*
 * Reads "key = value" lines into the string members of Settings, overwriting defaults one line at
 * a time. A table maps each key to the member it sets, so a line is trimmed, split and stored as
 * plain text. A line without '=' stops the load, but values stored before it stay.
 */
#include "platform/settings.h"

#include <fstream>
#include <map>

namespace zv {

namespace {
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    // All blank: substr from npos would throw.
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
} // namespace

bool Settings::load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) return true; // no file: the defaults stand
    std::map<std::string, std::string*> fields = {
        {"adUnitBanner", &adUnitBanner},
        {"adUnitInterstitial", &adUnitInterstitial},
        {"adUnitRewarded", &adUnitRewarded},
        {"adAppId", &adAppId},
        {"adFillRate", &adFillRate},
        {"adFailure", &adFailure},
        {"backendUrl", &backendUrl},
        {"backendTitleId", &backendTitleId},
        {"recoveryTitleId", &recoveryTitleId},
        {"connectivityProbeUrl", &connectivityProbeUrl},
        {"storePageUrl", &storePageUrl},
        {"makerPageUrl", &makerPageUrl},
        {"otherGameUrl", &otherGameUrl},
        {"privacyPolicyUrl", &privacyPolicyUrl},
    };
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        // The first '=' splits, so later ones stay in the value: "storePageUrl = a?id=b" gives
        // "a?id=b".
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            if (error) *error = path + ":" + std::to_string(number) + ": expected 'key = value'";
            return false;
        }
        auto it = fields.find(trim(t.substr(0, eq)));
        // An empty value replaces the default too.
        if (it != fields.end()) *it->second = trim(t.substr(eq + 1));
    }
    return true;
}

} // namespace zv
